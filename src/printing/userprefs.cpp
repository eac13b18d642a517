#include "userprefs.h"

#include "cupsprintbackend.h"

#include <QSettings>

// Why the flush uses a QSettings object of its own: QSettings is reentrant, not thread-safe, so one object
// must not be used by the main thread (reads, writes, and Qt's own deferred sync from its event loop) and by
// the queue at the same time, and a mutex of ours could not cover Qt's deferred sync. Distinct QSettings
// objects on different threads are safe, also for the same file. Within one process every QSettings object of
// a file shares that file's pending changes (under Qt's own lock), so sync() on the queue's object writes
// what the main thread has set, merging it with the file as it is on disk.

UserPrefs::UserPrefs(
    std::shared_ptr<PrintBackend> backend, const QString &organization, const QString &application)
    : m_backend(backend ? std::move(backend) : std::make_shared<CupsPrintBackend>())
    , m_organization(organization)
    , m_application(application)
    , m_userDefaults(std::make_unique<QSettings>(
          QSettings::NativeFormat, QSettings::UserScope, organization, application))
{ }

UserPrefs::~UserPrefs()
{
    m_syncQueue.waitForDone();
}

QString UserPrefs::serverName() const
{
    const QVariant value = m_userDefaults->value(QString::fromLatin1(kServerNameKey));
    if (value.typeId() != QMetaType::QString) {
        return QString::fromLatin1(kDefaultServerName);
    }
    return value.toString();
}

void UserPrefs::setServerName(const QString &serverName)
{
    m_userDefaults->setValue(QString::fromLatin1(kServerNameKey), serverName);
    flush();
}

QString UserPrefs::printInfoKey(PrintType type)
{
    return QStringLiteral("print_info.") + wireString(type);
}

QString UserPrefs::printerKey(PrintType type)
{
    return printInfoKey(type) + QStringLiteral(".printer");
}

void UserPrefs::savePrintInfo(const PrintInfo &printInfo, PrintType type)
{
    m_userDefaults->setValue(printInfoKey(type), printInfo.toJson());
    m_userDefaults->setValue(printerKey(type), printInfo.printerName());
    flush();
}

std::optional<PrintInfo> UserPrefs::loadPrintInfo(PrintType type) const
{
    const QVariant archive = m_userDefaults->value(printInfoKey(type));
    if (archive.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    auto info = PrintInfo::fromJson(archive.toByteArray());
    if (!info) {
        return std::nullopt;
    }
    const QVariant printer = m_userDefaults->value(printerKey(type));
    if (printer.typeId() == QMetaType::QString) {
        const QString name = printer.toString();
        if (!name.isEmpty() && m_backend->printerExists(name)) {
            info->setPrinterName(name);
        }
    }
    return info;
}

void UserPrefs::flush()
{
    m_syncQueue.executor().execute([organization = m_organization, application = m_application] {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, organization, application).sync();
    });
}

void UserPrefs::waitUntilFlushed()
{
    m_syncQueue.waitForDone();
}
