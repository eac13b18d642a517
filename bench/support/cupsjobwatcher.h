#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

/// The jobs of one CUPS queue as the scheduler (CUPS_SERVER) reports them, through a connection of its own:
/// which jobs came after a given one, and when they have all ended. The benchmarks time the relay and `lp`
/// with the same watcher, so that neither is favoured by the way its jobs are followed.
///
/// Threads: one at a time.
class CupsJobWatcher
{
public:
    using Clock = std::chrono::steady_clock;

    /// How often waitUntilEnded asks: fine enough for jobs of a second or less, light for the scheduler.
    static constexpr std::chrono::milliseconds kPollInterval { 3 };

    /// The IPP job-state of a job that ended well (7 is canceled, 8 aborted; below 7 it has not ended).
    static constexpr int kCompleted = 9;

    /// A job and its IPP job-state.
    struct Job
    {
        int id = 0;
        int state = 0;
    };

    explicit CupsJobWatcher(QString queue);
    ~CupsJobWatcher();
    CupsJobWatcher(const CupsJobWatcher &) = delete;
    CupsJobWatcher &operator=(const CupsJobWatcher &) = delete;

    const QString &queue() const { return m_queue; }

    /// The highest job id on the queue, 0 when it has had none; nothing when the scheduler cannot tell.
    std::optional<int> lastJobId();
    /// The queue's jobs with ids above `afterId`, in every state, oldest first; nothing when the scheduler
    /// cannot tell (`error` says why).
    std::optional<std::vector<Job>> jobsAfter(int afterId, QString &error);
    /// Asks every kPollInterval until at least `count` jobs above `afterId` exist and all have ended, and
    /// returns the milliseconds from `start` to the answer that showed it. Nothing, with the reason in
    /// `error`, when a job ended other than completed, the scheduler cannot be asked, or `timeout` passed.
    std::optional<double> waitUntilEnded(int afterId, int count, Clock::time_point start, QString &error,
        std::chrono::seconds timeout = std::chrono::seconds(600));

    /// The values of one of the queue's attributes (such as "document-format-supported"); empty when it has
    /// none or the scheduler cannot tell.
    QStringList printerAttribute(const char *name);

private:
    struct Connection;

    QString m_queue;
    std::unique_ptr<Connection> m_connection;
};
