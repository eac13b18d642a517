#pragma once

#include <QObject>
#include <QVariantMap>

/// The desktop's way of bringing a running application forward: the relay with a window owns the name
/// org.framelight.PrintRelay (its desktop file's name) on the session bus and answers
/// org.freedesktop.Application.Activate at /org/framelight/PrintRelay; a second launch asks it to come to the
/// front instead of running beside it. Without a session bus nothing is registered and activate() fails, and
/// the lock file alone keeps the second relay out (SingleInstance). Main thread.
class DesktopActivation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char *kServiceName = "org.framelight.PrintRelay";
    static constexpr const char *kObjectPath = "/org/framelight/PrintRelay";

    explicit DesktopActivation(QObject *parent = nullptr);
    ~DesktopActivation() override;

    /// Takes the name on the session bus and answers Activate from now on; false without a session bus or
    /// when the name is taken.
    bool registerOnSessionBus();

    /// Asks the relay that owns the name to come to the front; true when it answered.
    static bool activateRunningRelay();

public Q_SLOTS:
    /// org.freedesktop.Application.Activate(a{sv} platform_data): signals activationRequested.
    void Activate(const QVariantMap &platformData);
    /// The other two methods of the interface: the relay opens no files and has no actions, so both only
    /// bring it forward.
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(
        const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

Q_SIGNALS:
    /// Another launch (or the desktop) asked for the relay's window.
    void activationRequested();

private:
    bool m_registered = false;
};
