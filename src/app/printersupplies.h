#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <vector>

/// What is left in one printer of the paper and ribbon the operator loaded, counted in sheets.
struct PrinterSupply
{
    /// Sheets in what was loaded (a 700-print roll, an 18-sheet pack); 0 when the operator counts nothing.
    int loaded = 0;
    /// Sheets of the relay's jobs that completed since it was loaded.
    int used = 0;

    bool isCounted() const { return loaded > 0; }
    int left() const { return loaded > used ? loaded - used : 0; }
    /// A tenth or less is left.
    bool isLow() const { return isCounted() && left() * 10 <= loaded; }

    friend bool operator==(const PrinterSupply &, const PrinterSupply &) = default;
};

/// Counts, per print queue, the sheets of the relay's own jobs that really completed against what the
/// operator says is loaded. A job counts once, when the scheduler lists it completed; one cancelled or
/// aborted never does. The whole state (also the jobs still waiting to complete) is kept as JSON text, so a
/// restart loses nothing.
///
/// One thread (the main thread in the application).
class PrinterSupplies
{
public:
    /// At most this many jobs wait to be counted per queue; the oldest go first (they were cancelled, or
    /// left the scheduler's history unseen).
    static constexpr int kMaxPendingJobs = 1000;

    /// Reads what `saved` (from toJson) holds; anything unreadable starts empty.
    explicit PrinterSupplies(const QByteArray &saved = QByteArray());

    PrinterSupply supply(const QString &queue) const { return m_queues.value(queue).supply; }

    /// The operator loaded `sheets` (0: count nothing): the count starts again.
    void setLoaded(const QString &queue, int sheets);

    /// A job of `sheets` sheets was spooled as `jobId`. Returns whether that changed the counts (only when
    /// the job is already among `completedIds`).
    bool jobSpooled(const QString &queue, int jobId, int sheets, const std::vector<int> &completedIds);

    /// The scheduler lists these jobs of `queue` as completed (ascending). Returns whether a count changed.
    bool jobsCompleted(const QString &queue, const std::vector<int> &completedIds);

    QByteArray toJson() const;

private:
    struct Queue
    {
        PrinterSupply supply;
        /// Job id → sheets, for jobs not seen completed yet.
        QMap<int, int> pending;
    };
    QHash<QString, Queue> m_queues;
};
