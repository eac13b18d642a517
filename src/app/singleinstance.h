#pragma once

#include <QString>

#include <memory>
#include <optional>

class QLockFile;

/// Keeps one relay per desktop session: the first relay holds a lock file in the user's runtime folder
/// ($XDG_RUNTIME_DIR) for as long as it runs; a relay started beside it finds the lock held and must end
/// before it opens any port or USB channel, since two relays would both serve every USB device and print
/// from both. A lock left behind by a relay that was killed names a process that no longer runs (or runs
/// another program) and is taken over. Main thread, before the relay's services are built.
class SingleInstance
{
public:
    /// The exit status of a relay that found another one running on its desktop.
    static constexpr int kAlreadyRunningStatus = 3;
    static constexpr const char *kLockFileName = "org.framelight.PrintRelay.lock";

    enum class Outcome
    {
        /// This is the only relay: the lock is held until this object goes.
        acquired,
        /// Another relay holds the lock.
        alreadyRunning,
        /// The lock file cannot be made (no runtime folder, no rights): nothing guards the start.
        unavailable,
    };

    /// `lockPath` empty: defaultLockPath(). Without a path acquire() gives `unavailable`.
    explicit SingleInstance(QString lockPath = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    /// Takes the lock unless a running relay holds it; does not wait for it.
    Outcome acquire();
    /// The process of the relay that holds the lock (after alreadyRunning), when the lock file says.
    std::optional<qint64> holderPid() const;
    const QString &lockPath() const { return m_lockPath; }

    /// The lock file in the user's runtime folder; empty when there is no runtime folder.
    static QString defaultLockPath();
    /// What the operator is told when another relay runs: one sentence, with its process id when known.
    static QString alreadyRunningText(std::optional<qint64> holderPid);
    /// What the window's alert adds: what to do instead.
    static QString alreadyRunningAdvice();

private:
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
};
