#include "singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(QString lockPath)
    : m_lockPath(lockPath.isEmpty() ? defaultLockPath() : std::move(lockPath))
{
    if (m_lockPath.isEmpty()) {
        return;
    }
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Held for the whole run: only a lock whose process is gone, or is another program (a reused process
    // id), counts as stale, never one that is merely old.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::acquire()
{
    if (!m_lock) {
        return Outcome::unavailable;
    }
    if (m_lock->isLocked() || m_lock->tryLock(0)) {
        return Outcome::acquired;
    }
    return m_lock->error() == QLockFile::LockFailedError ? Outcome::alreadyRunning : Outcome::unavailable;
}

std::optional<qint64> SingleInstance::holderPid() const
{
    qint64 pid = 0;
    QString hostName;
    QString application;
    if (!m_lock || !m_lock->getLockInfo(&pid, &hostName, &application) || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

QString SingleInstance::defaultLockPath()
{
    // Empty when Qt finds no runtime folder it can use: never a lock in whatever the working folder is.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QString::fromLatin1(kLockFileName));
}

QString SingleInstance::alreadyRunningText(std::optional<qint64> holderPid)
{
    if (holderPid) {
        //: Said when a second relay is started; %1 is the process id of the relay that runs.
        return QCoreApplication::translate(
            "SingleInstance", "The print relay is already running on this desktop (process %1).")
            .arg(*holderPid);
    }
    //: Said when a second relay is started.
    return QCoreApplication::translate(
        "SingleInstance", "The print relay is already running on this desktop.");
}

QString SingleInstance::alreadyRunningAdvice()
{
    //: Below "The print relay is already running…" in the alert of a second relay.
    return QCoreApplication::translate("SingleInstance",
        "Only one relay can print for this desktop. Use the window of the relay that is running; this one "
        "closes without serving any capture app.");
}
