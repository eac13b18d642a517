#include "desktopactivation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

// How long a second launch waits for the first to answer: a relay that hangs must not keep it from saying so.
constexpr int kActivateTimeoutMs = 5000;

} // namespace

DesktopActivation::DesktopActivation(QObject *parent)
    : QObject(parent)
{ }

DesktopActivation::~DesktopActivation()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        bus.unregisterService(QString::fromLatin1(kServiceName));
    }
}

bool DesktopActivation::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (m_registered || !bus.isConnected()) {
        return m_registered;
    }
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAllSlots)) {
        return false;
    }
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    m_registered = true;
    return true;
}

bool DesktopActivation::activateRunningRelay()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
            QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << QVariantMap();
    // No activation by the bus: only a relay that runs may answer, never a new one started for the call.
    call.setAutoStartService(false);
    return bus.call(call, QDBus::Block, kActivateTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

void DesktopActivation::Activate(const QVariantMap &)
{
    Q_EMIT activationRequested();
}

void DesktopActivation::Open(const QStringList &, const QVariantMap &)
{
    Q_EMIT activationRequested();
}

void DesktopActivation::ActivateAction(const QString &, const QVariantList &, const QVariantMap &)
{
    Q_EMIT activationRequested();
}
