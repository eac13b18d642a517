#pragma once

#include "historyentry.h"
#include "task.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

/// The relay's print history: one SQLite database (`history.sqlite`, through Qt SQL) and the kept photos
/// (`photos/`) in one folder, the relay's data folder unless a test gives its own.
///
/// Threads: the store lives on the thread that made it (the main thread in the relay) and emits its signals
/// there. Every other call may come from any thread and returns at once: it hands the work to the store's own
/// thread, which alone owns the database connection and the photo files, and runs the work in the order it
/// was handed over. The returned tasks end on that thread. The destructor finishes every piece of work handed
/// over so far (no record is lost on an orderly end), then stops and joins the thread.
///
/// A database file that cannot be read or migrated is set aside as `history.sqlite.damaged-<time>` (with the
/// photos of its rows, `photos.damaged-<time>`), a new one is started and damagedFileSetAside() is signalled;
/// a folder that cannot be written, or a file another process holds locked, is left alone and this run's
/// history is kept in memory (keptInMemoryOnly()). Neither stops the relay.
///
/// A database or photo folder that stops taking writes while the relay runs (a full disk, a read-only file,
/// another process holding the file locked, a file where the photo folder belongs) loses nothing: what could
/// not be written is held in memory (photos up to kMostHeldPhotoBytes) and written once it can be, tried
/// again every kRetryInterval and with each new print; writingFailed() and writingRecovered() tell the
/// operator. Only rows the database holds are ever signalled or listed.
///
/// Photos are removed oldest first once they take more than maxPhotoBytes or are older than maxPhotoAge,
/// and by clear(); a photo of a print still queued or printing is never removed.
class HistoryStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int kThumbnailSize = 160;
    static constexpr qint64 kDefaultMaxPhotoBytes = qint64(2) << 30;
    static constexpr std::chrono::hours kDefaultMaxPhotoAge { 30 * 24 };
    static constexpr std::chrono::seconds kRetryInterval { 3 };
    /// Photos held in memory while they cannot be written, at most; the oldest are let go beyond it.
    static constexpr qint64 kMostHeldPhotoBytes = qint64(256) << 20;
    static const QString kDatabaseFileName;
    static const QString kPhotoFolderName;
    /// The domain of the store's errors; their descriptions are for the operator.
    static const QString kErrorDomain;
    enum class ErrorCode
    {
        noSuchPrint = 1,
        photoNotKept = 2,
        writeFailed = 3,
    };
    /// What of the history could not be written.
    enum class Storage
    {
        database,
        photos,
    };
    Q_ENUM(Storage)

    /// The relay's data folder (QStandardPaths::AppDataLocation).
    static QString defaultFolder();

    /// Opens (or starts) the history in `folder`, creating the folder; the opening itself runs on the store's
    /// thread, so this returns at once.
    explicit HistoryStore(const QString &folder, QObject *parent = nullptr);
    ~HistoryStore() override;

    const QString &folder() const { return m_folder; }
    QString databasePath() const;

    /// Adds one print. Costs the caller a queue hand-over only: the row, its thumbnail and its photo file are
    /// written on the store's thread. The task gives the row's id; entryAdded follows on the store's thread.
    /// While the database cannot be written the record is held (see the class comment) and the task fails
    /// with writeFailed.
    Task<qint64> record(PrintRecord record);

    /// Records a print before its job is created, so that a relay that ends abruptly leaves a row the next
    /// start can settle: `record` (with its submissionId set, no photo needed) is committed in state
    /// submitting. The task ends once the row is committed (true), or once the record is held in memory
    /// because the database cannot be written (false); entryAdded follows a committed row. One SQLite
    /// commit in WAL mode: the caller may wait for it.
    Task<bool> recordSubmitting(PrintRecord record);
    /// How the print recordSubmitting began went: the whole record again (same submissionId), with its
    /// jobs, state, error and photo; it replaces the row's fields (entryChanged follows) or the held
    /// record. Returns at once.
    void recordSubmitted(PrintRecord record);
    /// The prints an earlier run left submitting (found when the store opened); this run's never are.
    Task<QList<UnsettledSubmission>> unsettledSubmissions();
    /// Gives those prints their job and state as the scheduler knows them; entryChanged follows for each.
    Task<Nothing> settleSubmissions(QList<SettledSubmission> settled);

    /// The stored prints, newest first: up to `limit` rows older than the row `olderThan` (all rows when
    /// nothing).
    Task<QList<HistoryEntry>> entries(std::optional<qint64> olderThan, int limit);
    Task<HistoryEntry> entry(qint64 id);
    /// The kept photo of a print, exactly as it was received; fails with photoNotKept once it was removed.
    Task<QByteArray> photo(qint64 id);

    /// How many photos are kept, at most (bytes; oldest removed first), and for how long. Applied at once.
    void setPhotoRetention(qint64 maxPhotoBytes, std::chrono::seconds maxPhotoAge);
    /// Removes every print that is not queued or printing, with its photo (those of unfinished prints stay
    /// until they are finished and cleared). historyCleared follows.
    Task<Nothing> clear();

    /// Starts a new event now: totals() count from here; the history stays. Kept across launches.
    Task<QDateTime> startNewEvent();
    /// The start of the current event; an invalid date when no event was started (totals count everything).
    Task<QDateTime> eventStart();
    /// Prints and sheets since the event's start (or `since`), by printer and by kind.
    Task<HistoryTotals> totals();
    Task<HistoryTotals> totals(const QDateTime &since);

    /// Writes the whole history to `path` as CSV (RFC 4180: a header row, CRLF line ends, fields with a
    /// comma, quote or line break in double quotes), oldest first, times in the computer's local time in
    /// ISO 8601 with their UTC offset (2026-12-18T10:33:22+01:00). The task gives how many prints it wrote.
    Task<quint64> exportCsv(const QString &path);

    /// The scheduler's jobs of every print still queued or printing, for the job tracker.
    Task<QList<TrackedJob>> unfinishedJobs();
    /// The jobs of one print.
    Task<QList<TrackedJob>> jobsOf(qint64 printId);
    /// States read from the scheduler: each print with one of these jobs gets the state of all its jobs
    /// together (printing while one prints, queued while one waits, then failed, cancelled or completed) and
    /// a failed job's message; entryChanged follows for each print that changed.
    Task<Nothing> updateJobStates(QList<JobStateUpdate> updates);

    /// The file the store set aside at its opening, once it did; empty otherwise. Store's thread.
    const QString &setAsideFile() const { return m_setAsideFile; }
    /// Whether the history of this run is kept in memory only, once the store found it could not use its
    /// folder. Store's thread.
    bool isInMemoryOnly() const { return m_inMemoryOnly; }

Q_SIGNALS:
    void entryAdded(const HistoryEntry &entry);
    /// A print's state, error or kept photo changed.
    void entryChanged(const HistoryEntry &entry);
    /// clear() removed the finished prints.
    void historyCleared();
    /// The database could not be used and was moved to `setAsidePath`; `reason` is SQLite's word for it.
    void damagedFileSetAside(const QString &setAsidePath, const QString &reason);
    /// The database could not be opened nor started (a folder that cannot be written, a file another process
    /// holds locked): this run's history is kept in memory only and its photos are not kept.
    void keptInMemoryOnly(const QString &reason);
    /// The database or the photo folder stopped taking writes: what it could not take is held in memory and
    /// tried again. Signalled once until writingRecovered; `reason` is the system's word for it.
    void writingFailed(HistoryStore::Storage storage, const QString &reason);
    /// Everything held for `storage` has been written, and it takes writes again.
    void writingRecovered(HistoryStore::Storage storage);

private:
    class Worker;
    friend class Worker;

    QString m_folder;
    QString m_setAsideFile;
    bool m_inMemoryOnly = false;
    std::unique_ptr<Worker> m_worker;
};
