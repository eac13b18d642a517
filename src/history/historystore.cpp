/*
 * Keeps the print history in an SQLite file, with the photos as files beside it. Calls that need
 * the database are queued as pieces of work for one thread, which alone touches it and runs them
 * in the order they were made, the opening first. Records and photos that cannot be written are
 * held in memory and tried again once the queue is empty. Results return through tasks; changes
 * are announced by signals posted to the store's thread. Destroying the store finishes the queued
 * work, tries the held records a last time and joins the thread.
 */
#include "historystore.h"

#include "historylog.h"
#include "historyschema.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <variant>

const QString HistoryStore::kDatabaseFileName = QStringLiteral("history.sqlite");
const QString HistoryStore::kPhotoFolderName = QStringLiteral("photos");
const QString HistoryStore::kErrorDomain = QStringLiteral("HistoryStoreErrorDomain");

namespace {

constexpr auto kDriver = "QSQLITE";
// The key in the meta table under which the start of the event is kept, as milliseconds since the
// epoch in text form.
constexpr auto kEventStartKey = "event_start";
constexpr int kThumbnailQuality = 80;
// SQLite's primary result codes for a damaged file.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;
// SQLite's primary result code for a write refused by a file opened read-only: only a new connection sees
// the file writable again.
constexpr int kSqliteReadOnly = 8;
// How long a write waits for another process's lock on the file before it is held in memory instead.
constexpr auto kBusyTimeout = "QSQLITE_BUSY_TIMEOUT=1000";

// The columns every query that reads whole entries selects, in the order readEntry() takes them.
const QString kEntryColumns = QStringLiteral(
    "id, time, transport, kind, copies, sheets, user_id, app_version, device_id, printer, state, error,"
    " thumbnail, reprint_of, photo_size,"
    " (SELECT group_concat(job_id, ' ') FROM (SELECT job_id FROM jobs WHERE print_id = prints.id"
    " ORDER BY job_id))");
// Must name the same states as isUnfinished(): the queries here and the checks in code together
// decide which prints are followed, cleared and stripped of their photos.
const QString kUnfinishedStates = QStringLiteral("('queued', 'printing', 'submitting')");

// Qt keeps database connections in one list by name for the whole process, so each worker needs a
// name of its own; two stores with the same name would replace each other's connection.
std::atomic<quint64> connectionCounter { 0 };

// No text becomes a typed null, which is bound as SQL's NULL, so that "not given" can be told from
// an empty text when it is read back.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

std::optional<QString> optionalFrom(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// SQLite's integers are signed 64-bit, so a count above 9223372036854775807 is stored as that
// number instead of turning negative.
qint64 clampedCount(quint64 count)
{
    return qint64(std::min<quint64>(count, quint64(std::numeric_limits<qint64>::max())));
}

// Takes the columns by position, in the order of kEntryColumns; a column added there must be added
// here at the same place.
HistoryEntry readEntry(const QSqlQuery &query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    // A text this relay does not know must not lose the whole row, so it falls back to a value.
    entry.transport = transportFromStoredText(query.value(2).toString()).value_or(PrintTransport::wifi);
    entry.kind = query.value(3).toString();
    // A negative number in the file would become a huge unsigned one; it is read as 0.
    entry.copies = quint64(std::max<qint64>(0, query.value(4).toLongLong()));
    entry.sheets = quint64(std::max<qint64>(0, query.value(5).toLongLong()));
    entry.userID = optionalFrom(query.value(6));
    entry.appVersion = optionalFrom(query.value(7));
    entry.deviceID = optionalFrom(query.value(8));
    entry.printer = query.value(9).toString();
    // An unknown state counts as failed, which is a finished one, so the entry is not shown as
    // still waiting.
    entry.state = stateFromStoredText(query.value(10).toString()).value_or(PrintState::failed);
    entry.error = query.value(11).toString();
    entry.thumbnail = query.value(12).toByteArray();
    if (!query.value(13).isNull()) {
        entry.reprintOf = query.value(13).toLongLong();
    }
    // The size stands for the photo: writePhoto() sets it along with the file's name, and removing
    // the photo sets it back to 0.
    entry.hasPhoto = query.value(14).toLongLong() > 0;
    const QString jobs = query.value(15).toString();
    // group_concat gives the ids as "12 13", or NULL when the print has no jobs; NULL reads as an
    // empty text and leaves the list empty.
    for (const QString &job : jobs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        entry.jobIds.append(job.toInt());
    }
    return entry;
}

/// The state of a print from the states of its jobs.
PrintState combinedState(const QList<PrintState> &jobs)
{
    // The order of the checks is the rule: a job still at work outweighs any that ended, and a
    // failure outweighs a cancellation. Jobs completed, failed and printing make the print
    // printing; once the last one completes, it is failed. Only when none of the four states is
    // present is the print completed.
    const auto any = [&](PrintState state) { return jobs.contains(state); };
    if (any(PrintState::printing)) {
        return PrintState::printing;
    }
    if (any(PrintState::queued)) {
        return PrintState::queued;
    }
    if (any(PrintState::failed)) {
        return PrintState::failed;
    }
    if (any(PrintState::cancelled)) {
        return PrintState::cancelled;
    }
    return PrintState::completed;
}

// Gives a JPEG that fits the thumbnail box, or nothing when there is no picture or it cannot be
// decoded or encoded. Smaller pictures are not enlarged.
QByteArray thumbnailOf(const PrintRecord &record)
{
    const QSize box(HistoryStore::kThumbnailSize, HistoryStore::kThumbnailSize);
    QImage image = record.image;
    if (image.isNull() && !record.photo.isEmpty()) {
        // QBuffer wants an array it may change; the copy shares the photo's bytes.
        QByteArray photo = record.photo;
        QBuffer buffer(&photo);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Turns the picture as its orientation tag says, since the thumbnail is saved without that
        // tag.
        reader.setAutoTransform(true);
        // The size is the one before turning, which does not matter here because the box is
        // square.
        const QSize size = reader.size();
        // A JPEG is decoded at the reduced size straight away.
        if (size.isValid() && (size.width() > box.width() * 2 || size.height() > box.height() * 2)) {
            // Twice the box leaves enough pixels for the smooth scaling below. With a box of 100,
            // a 4000 x 3000 photo is decoded at 200 x 150 and ends as 100 x 75.
            reader.setScaledSize(size.scaled(box * 2, Qt::KeepAspectRatio));
        }
        image = reader.read();
    }
    if (image.isNull()) {
        return {};
    }
    // Smooth scaling costs in the source's pixels: a fast cut to a few times the thumbnail first.
    if (image.width() > box.width() * 4 || image.height() > box.height() * 4) {
        // This is for the picture the caller decoded, which comes at full size; one decoded above
        // is already within twice the box.
        image = image.scaled(box * 4, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the picture is brought to a plain RGB format before it is
    // saved.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&out, "JPEG", kThumbnailQuality)) {
        return {};
    }
    return jpeg;
}

// The suffix comes from the photo's bytes, not from anything the request said. Data of no
// recognised kind still gets a file name.
QString photoSuffix(const QByteArray &photo)
{
    const QString suffix = QMimeDatabase().mimeTypeForData(photo).preferredSuffix();
    return suffix.isEmpty() ? QStringLiteral("bin") : suffix;
}

/// A field as a spreadsheet shows it, never runs it: ids and errors come from guests' apps, and a text that
/// begins like a formula (=, +, -, @, or a tab or carriage return before one) is taken as one by the
/// spreadsheets an operator opens a billing export in. A leading apostrophe makes it text there.
QString spreadsheetText(const QString &text)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && kFormulaStarts.contains(text.front())) {
        return QLatin1Char('\'') + text;
    }
    return text;
}

// The apostrophe is added before quoting so that it ends up inside the quotes: =A1,B1 becomes
// "'=A1,B1". A quote within a field is doubled, so a"b becomes "a""b".
QString csvField(const QString &field)
{
    const QString text = spreadsheetText(field);
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

/// A print's time for the export: the computer's local time with its offset from UTC
/// (2026-12-18T10:33:22+01:00), so a file read elsewhere, or after a change of daylight saving time, names
/// the same moment. Qt's ISO text of a local time leaves the offset out, and writes "Z" for UTC itself.
QString exportedTime(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // The sign is written on its own and the rest made from the absolute value, since dividing a
    // negative offset would put a minus in both parts: -210 minutes becomes -03:30.
    const int offsetMinutes = local.offsetFromUtc() / 60;
    return local.toString(Qt::ISODate) + (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2")
              .arg(std::abs(offsetMinutes) / 60, 2, 10, QLatin1Char('0'))
              .arg(std::abs(offsetMinutes) % 60, 2, 10, QLatin1Char('0'));
}

// The one form in which submission ids are stored and looked up. The lookup compares text, so both
// sides have to go through here.
QString submissionText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

Error storeError(HistoryStore::ErrorCode code, const QString &description)
{
    return Error(HistoryStore::kErrorDomain, qint64(code), description);
}

// What a piece of work gives back: its value, or the error that call() turns into a failed task.
template<class T> using Outcome = std::variant<T, Error>;

} // namespace

// Owns the thread, the queue and everything that touches the database. post() and call() may be
// used from any thread; the other methods, apart from construction and destruction, belong to the
// worker's thread and need no lock among themselves.
class HistoryStore::Worker
{
public:
    Worker(HistoryStore *store, QString folder)
        : m_store(store)
        , m_folder(std::move(folder))
        , m_connection(QStringLiteral("framelight-history-%1").arg(connectionCounter.fetch_add(1)))
    {
        // The opening is the first piece of work, so everything handed over later finds the database open.
        post([this] { open(); });
        // Started in the body, not in the initialiser list, because run() uses the mutex, the
        // queue and other members declared after m_thread.
        m_thread = std::thread([this] { run(); });
    }

    // Waits until the queue is empty and the held records have had their last try, so it can take
    // as long as that work does.
    ~Worker()
    {
        {
            std::lock_guard guard(m_mutex);
            // Set under the lock: otherwise the thread could check it, find it false and go to
            // sleep just after the wake-up below was sent.
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Adds work at the end of the queue; one thread takes it from the front, so two calls made in
    // order are also carried out in order.
    void post(std::function<void()> work)
    {
        {
            std::lock_guard guard(m_mutex);
            m_queue.push_back(std::move(work));
        }
        // One waiter is enough, as only the worker's thread waits here.
        m_wake.notify_one();
    }

    /// Runs `f` on the worker; its value or error ends the returned task.
    template<class T, class F> Task<T> call(F f)
    {
        TaskCompletionSource<T> source;
        // The source is captured by value: the queued work and the task returned below refer to
        // the same completion.
        post([source, f = std::move(f)]() mutable {
            Outcome<T> outcome = f();
            if (auto *value = std::get_if<T>(&outcome)) {
                source.setResult(std::move(*value));
            } else {
                source.setError(std::get<Error>(std::move(outcome)));
            }
        });
        return source.task();
    }

    // Everything below runs on the worker's thread.

    /// Writes a record: a new row, or the fields of its submission's row when there is one. Nothing when it
    /// is held in memory because the database cannot take it.
    std::optional<qint64> take(PrintRecord record);
    // A copy of what open() found, less what settle() has dealt with since. The opening is ahead
    // of every call in the queue, so the list is always filled by then.
    Outcome<QList<UnsettledSubmission>> unsettled() { return m_unsettled; }
    Outcome<Nothing> settle(const QList<SettledSubmission> &settled);
    Outcome<QList<HistoryEntry>> entries(std::optional<qint64> olderThan, int limit);
    Outcome<HistoryEntry> entry(qint64 id);
    Outcome<QByteArray> photo(qint64 id);
    void setRetention(qint64 maxBytes, std::chrono::seconds maxAge)
    {
        // New limits act at once: photos beyond them are removed now, not at the next print.
        m_maxPhotoBytes = maxBytes;
        m_maxPhotoAge = maxAge;
        enforceRetention();
    }
    Outcome<Nothing> clear();
    Outcome<QDateTime> startNewEvent();
    Outcome<QDateTime> eventStart();
    Outcome<HistoryTotals> totals(const QDateTime &since);
    Outcome<quint64> exportCsv(const QString &path);
    Outcome<QList<TrackedJob>> jobs(std::optional<qint64> printId);
    Outcome<Nothing> updateJobStates(const QList<JobStateUpdate> &updates);

private:
    // The thread's loop: work from the queue goes first, and held records are retried only when
    // the queue is empty and the retry time has come.
    void run()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(m_mutex);
                // Checked again on each wake-up, so a wake-up without cause or one sent before the
                // wait began does no harm.
                const auto due = [this] { return m_stopping || !m_queue.empty(); };
                // Only this thread reads or changes what is held.
                if (isHolding()) {
                    // False means the time ran out with nothing queued and no stop asked for,
                    // which is the moment to try the held records.
                    if (!m_wake.wait_until(lock, m_nextRetry, due)) {
                        // The writing can take long; without letting go of the lock, every thread
                        // that calls post() would wait for it.
                        lock.unlock();
                        retryHeld();
                        continue;
                    }
                } else {
                    m_wake.wait(lock, due);
                }
                // What was handed over before the end is still done.
                if (m_queue.empty()) {
                    // Reached only on stopping, since both waits otherwise return with work in the
                    // queue.
                    break;
                }
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Run outside the lock, so callers can queue more while it works.
            work();
        }
        // The last chance for what is held, whatever the retry time says.
        if (isHolding()) {
            retryHeld();
        }
        if (!m_held.empty() || !m_heldPhotos.empty()) {
            qCWarning(lcHistory).noquote()
                << QStringLiteral("history: %1 print(s) and %2 photo(s) could not be written before the end")
                       .arg(m_held.size())
                       .arg(m_heldPhotos.size());
        }
        // Done here because a database connection may be used only by the thread that made it.
        close();
    }

    /// A record the database could not take yet, with its thumbnail made (the decoded image is let go).
    struct Held
    {
        PrintRecord record;
        QByteArray thumbnail;
    };
    // A photo whose row is already in the database, waiting for the folder or for the row to take
    // it.
    struct HeldPhoto
    {
        qint64 id = 0;
        QByteArray photo;
    };
    // The two failures are kept apart because they stop different things: without the folder rows
    // can still be written, while a refusing database ends the whole retry.
    enum class PhotoWrite
    {
        written,
        folderFailed,
        databaseFailed,
    };

    bool isHolding() const
    {
        // A noted problem counts even with nothing held, so that the retries go on and its end is
        // noticed and announced.
        return !m_held.empty() || !m_heldPhotos.empty() || m_databaseProblem || m_photoProblem;
    }
    std::optional<qint64> writeRow(const PrintRecord &record, const QByteArray &thumbnail, bool &added);
    /// Keeps the photo of row `id`, and signals the row added or changed.
    void finishWrite(qint64 id, bool added, const QByteArray &photo);
    PhotoWrite writePhoto(qint64 id, const QByteArray &photo);
    void hold(Held held);
    void holdPhoto(qint64 id, QByteArray photo);
    /// Lets the oldest held photos go while they take more than kMostHeldPhotoBytes.
    void trimHeldPhotos();
    void retryHeld();
    bool reopen();
    void noteProblem(Storage storage, const QString &reason);
    void noteRecovered(Storage storage);

    void open();
    enum class Opening
    {
        ok,
        damaged,
        unusable,
    };
    Opening openFile(const QString &path, QString &reason);
    // No query on the connection may be alive when this is called, or Qt warns that the connection
    // is still in use.
    void close()
    {
        if (m_db.isValid()) {
            m_db.close();
        }
        // removeDatabase() wants the last handle gone, and m_db is one.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    QString setAside(const QString &path);
    QString photoFolder() const { return m_folder + QLatin1Char('/') + kPhotoFolderName; }
    QString photoPath(const QString &file) const { return photoFolder() + QLatin1Char('/') + file; }

    // A statement that cannot be prepared is logged and its query returned all the same; running
    // it then fails, so callers check in one place. Forward-only reading keeps rows from being
    // cached.
    QSqlQuery prepared(const QString &statement)
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(statement)) {
            qCWarning(lcHistory) << "cannot prepare" << statement << query.lastError().text();
        }
        return query;
    }
    // For steps whose failure is logged and passed over; failure() is for those that end the task
    // with an error.
    bool exec(QSqlQuery &query, const char *what)
    {
        if (query.exec()) {
            return true;
        }
        qCWarning(lcHistory).noquote() << "history:" << what << "failed:" << query.lastError().text();
        return false;
    }
    // The database's own words go to the log; the caller gets a translated sentence fit for the
    // operator.
    Error failure(const char *what, const QSqlQuery &query)
    {
        qCWarning(lcHistory).noquote() << "history:" << what << "failed:" << query.lastError().text();
        return storeError(ErrorCode::writeFailed,
            QCoreApplication::translate("HistoryStore", "The print history could not be read or written."));
    }
    std::optional<HistoryEntry> readById(qint64 id);
    void enforceRetention();
    void recountPhotoBytes();

    /// Runs `emit` on the store's thread; dropped when the store is gone.
    template<class F> void notify(F emit)
    {
        QMetaObject::invokeMethod(m_store, std::move(emit), Qt::QueuedConnection);
    }

    // Used on this thread only as the target of notify(). Its members are read, written and its
    // signals emitted inside the posted functions, on the store's own thread.
    HistoryStore *m_store;
    const QString m_folder;
    const QString m_connection;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Shared between threads, like m_stopping: both are touched only under m_mutex.
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;

    // The worker thread's own.
    QSqlDatabase m_db;
    // This run's history is in an in-memory database, without photos.
    bool m_inMemory = false;
    // Records in the order they came. While there are any, m_databaseProblem is set, so a later
    // record cannot overtake them.
    std::deque<Held> m_held;
    std::deque<HeldPhoto> m_heldPhotos;
    // The bytes of photos in m_held and m_heldPhotos together. Every change to either must be
    // matched here, or trimHeldPhotos() works from a wrong sum.
    qint64 m_heldPhotoBytes = 0;
    // Set from the first failed write until everything held has been written. New records are held
    // without a try while it is set.
    std::optional<QString> m_databaseProblem;
    std::optional<QString> m_photoProblem;
    // The file turned out read-only, so the next retry starts with a new connection.
    bool m_reopen = false;
    std::chrono::steady_clock::time_point m_nextRetry;
    // Submissions found unfinished at the opening, before this run recorded any of its own.
    QList<UnsettledSubmission> m_unsettled;
    // A running sum of the kept photos' sizes, so that checking the limit needs no query over the
    // whole table.
    qint64 m_photoBytes = 0;
    qint64 m_maxPhotoBytes = kDefaultMaxPhotoBytes;
    std::chrono::seconds m_maxPhotoAge = kDefaultMaxPhotoAge;
};

// Ends with a usable database in nearly every case: the file as it is, a new file after a damaged
// one was moved away, or else one in memory for this run.
void HistoryStore::Worker::open()
{
    const QString path = m_folder + QLatin1Char('/') + kDatabaseFileName;
    if (!QDir().mkpath(m_folder)) {
        // Only logged: opening the file then fails as well and leads to the history in memory.
        qCWarning(lcHistory).noquote() << "history: cannot make the folder" << m_folder;
    }
    QString reason;
    Opening opening = openFile(path, reason);
    if (opening == Opening::damaged) {
        qCWarning(lcHistory).noquote() << "history: the database" << path << "is damaged:" << reason;
        // The file is closed before it is moved, so that the connection does not go on writing to
        // it under its new name.
        close();
        const QString setAsidePath = setAside(path);
        QString secondReason;
        // Without the damaged file out of the way a second try would meet it again, so the run
        // goes on in memory. The second try is the last one, whatever it finds.
        opening = setAsidePath.isEmpty() ? Opening::unusable : openFile(path, secondReason);
        if (opening == Opening::ok) {
            qCWarning(lcHistory).noquote() << "history: set aside as" << setAsidePath << "and started anew";
            // The store's field is set in the posted function, just before the signal, so it
            // changes only on the store's thread and a slot already sees the new value.
            notify([store = m_store, setAsidePath, reason] {
                store->m_setAsideFile = setAsidePath;
                Q_EMIT store->damagedFileSetAside(setAsidePath, reason);
            });
        } else {
            reason = secondReason;
        }
    }
    if (opening == Opening::ok) {
        if (!QDir().mkpath(photoFolder())) {
            // A missing photo folder does not stop the history: rows are written, and photos are
            // held until the folder can be made.
            noteProblem(Storage::photos,
                QCoreApplication::translate("HistoryStore", "%1 is not a folder that can be written")
                    .arg(photoFolder()));
        }
        QSqlQuery left(m_db);
        // Nothing of this run is recorded yet, so each row found was left by an earlier one. A
        // later reopen() does not repeat this, as it would find this run's own submissions.
        if (left.exec(QStringLiteral("SELECT id, submission FROM prints WHERE state = 'submitting'"))) {
            while (left.next()) {
                m_unsettled.append({ left.value(0).toLongLong(), QUuid(left.value(1).toString()) });
            }
        }
    } else {
        qCWarning(lcHistory).noquote() << "history: cannot use a database in" << m_folder << ":" << reason
                                       << "; the history of this run is kept in memory only";
        // Frees the connection's name, which the database in memory takes over.
        close();
        QString memoryReason;
        openFile(QStringLiteral(":memory:"), memoryReason);
        m_inMemory = true;
        notify([store = m_store, reason] {
            store->m_inMemoryOnly = true;
            Q_EMIT store->keptInMemoryOnly(reason);
        });
    }
    // The sum starts from what the file says, and the limits are applied to it, as photos may have
    // grown too old since the last run.
    recountPhotoBytes();
    enforceRetention();
}

// Opens the file, checks it, sets up the connection and brings the tables up to date. On any
// result but ok, `reason` says why; the connection may still be registered and has to be closed by
// the caller.
HistoryStore::Worker::Opening HistoryStore::Worker::openFile(const QString &path, QString &reason)
{
    // Only a file SQLite calls damaged is set aside: one that is locked (a second relay on the same folder),
    // unreadable or on a full disk is left alone for the operator.
    const auto failed = [&reason](const QSqlError &error) {
        reason = error.text();
        // SQLite puts details in the higher bits of an extended code; the lowest byte is the
        // primary one. 267 is 256 + 11, so it counts as 11, a damaged file.
        const int code = error.nativeErrorCode().toInt() & 0xff;
        return code == kSqliteCorrupt || code == kSqliteNotADatabase ? Opening::damaged : Opening::unusable;
    };
    m_db = QSqlDatabase::addDatabase(QLatin1String(kDriver), m_connection);
    m_db.setDatabaseName(path);
    // Options take effect when the connection is opened, so they have to be set before it.
    m_db.setConnectOptions(QLatin1String(kBusyTimeout));
    if (!m_db.open()) {
        return failed(m_db.lastError());
    }
    QSqlQuery query(m_db);
    // A file that is not a database fails on its first read; quick_check finds damaged pages and indexes.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()) {
        return failed(query.lastError());
    }
    // quick_check answers with the single row "ok", or with descriptions of what it found; the
    // first of them becomes the reason.
    if (query.value(0).toString() != QLatin1String("ok")) {
        reason = query.value(0).toString();
        return Opening::damaged;
    }
    // Ends the read, which would otherwise still hold the database while the journal mode is
    // changed.
    query.finish();
    // The write-ahead log with NORMAL syncing loses at most the last writes on a power cut, never the file.
    for (const char *pragma :
        { "PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON" }) {
        // Foreign keys are off in a new SQLite connection and are set for each one; without them,
        // deleting a print would leave its rows in the jobs table.
        if (!query.exec(QLatin1String(pragma))) {
            return failed(query.lastError());
        }
        query.finish();
    }
    // A file this relay cannot bring to its layout (a newer relay's, or one a step fails on) is kept aside,
    // not lost.
    return HistorySchema::migrate(m_db, reason) ? Opening::ok : Opening::damaged;
}

// Moves the database, its log files and the photo folder to names with one common suffix. Returns
// the new path, or an empty text when the database itself could not be moved.
QString HistoryStore::Worker::setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString suffix = QStringLiteral(".damaged-") + stamp;
    // Two damaged files within one second would get the same stamp; the second gets "-2" after it,
    // the next "-3".
    for (int n = 2; QFile::exists(path + suffix); ++n) {
        suffix = QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    }
    // Comes before the other moves: if it fails, the log files and photos stay with the database
    // they belong to.
    if (QFile::exists(path) && !QFile::rename(path, path + suffix)) {
        qCWarning(lcHistory).noquote() << "history: cannot move" << path << "aside";
        return {};
    }
    // The log files belong to the damaged file; a new database must not pick them up.
    for (const char *companion : { "-wal", "-shm" }) {
        const QString file = path + QLatin1String(companion);
        // The new name is the moved database's name plus "-wal" or "-shm", which is where SQLite
        // looks for them when that file is opened. One that cannot be moved is deleted.
        if (QFile::exists(file) && !QFile::rename(file, path + suffix + QLatin1String(companion))) {
            QFile::remove(file);
        }
    }
    // The photos are named by the rows of the damaged file; they go with it.
    if (QFileInfo::exists(photoFolder())) {
        QDir(m_folder).rename(kPhotoFolderName, kPhotoFolderName + suffix);
    }
    return path + suffix;
}

void HistoryStore::Worker::recountPhotoBytes()
{
    QSqlQuery query(m_db);
    // TOTAL gives 0.0 for an empty table where SUM would give NULL, and it is a floating-point
    // number, hence the conversion.
    m_photoBytes = query.exec(QStringLiteral("SELECT TOTAL(photo_size) FROM prints")) && query.next()
        ? qint64(query.value(0).toDouble())
        : 0;
}

// Gives the row's id once it is written. Nothing means the record is held and will be tried again,
// not that it is lost.
std::optional<qint64> HistoryStore::Worker::take(PrintRecord record)
{
    const auto held = std::find_if(m_held.begin(), m_held.end(), [&](const Held &held) {
        // Records without a submission id never match, as two of them are two different prints.
        return !record.submissionId.isNull() && held.record.submissionId == record.submissionId;
    });
    // Made once, before any try at writing, so that retries do not decode the photo again.
    const QByteArray thumbnail = thumbnailOf(record);
    Held taken { std::move(record), thumbnail };
    // A decoded picture is far larger than the photo's bytes, and a held record may wait for long.
    taken.record.image = QImage();
    if (held != m_held.end()) {
        // The print's first record is still waiting: this one takes its place.
        m_heldPhotoBytes += taken.record.photo.size() - held->record.photo.size();
        *held = std::move(taken);
        trimHeldPhotos();
        return std::nullopt;
    }
    // No try at writing here: each could wait out the lock's full time, and a success would put
    // this print ahead of older ones still held.
    if (m_databaseProblem) {
        hold(std::move(taken));
        // Each new print is a reason to try again soon, after the work at hand.
        m_nextRetry = std::chrono::steady_clock::now();
        return std::nullopt;
    }
    bool added = false;
    const std::optional<qint64> id = writeRow(taken.record, taken.thumbnail, added);
    if (!id) {
        // writeRow() has already noted the problem, so the records that follow are held too.
        hold(std::move(taken));
        return std::nullopt;
    }
    // Only after the row is committed, since the photo's file is named by its id.
    finishWrite(*id, added, taken.record.photo);
    return id;
}

// Writes the print and its jobs in one transaction, so there is never a row without its jobs.
// `added` is set only on success and tells a new row from an updated one. On failure all is rolled
// back, the problem is noted and nothing is returned.
std::optional<qint64> HistoryStore::Worker::writeRow(
    const PrintRecord &record, const QByteArray &thumbnail, bool &added)
{
    // Tells the function below whether there is something to roll back; failing to begin a
    // transaction leaves nothing.
    bool inTransaction = false;
    const auto failed = [&](const QSqlError &error) -> std::optional<qint64> {
        if (inTransaction) {
            m_db.rollback();
        }
        // As in openFile(), only the lowest byte counts: 264 is 256 + 8, still read-only.
        if ((error.nativeErrorCode().toInt() & 0xff) == kSqliteReadOnly) {
            m_reopen = true;
        }
        noteProblem(Storage::database, error.text());
        return std::nullopt;
    };
    // A reopening that failed can leave the connection closed.
    if (!m_db.isOpen()) {
        return failed(m_db.lastError());
    }
    if (!m_db.transaction()) {
        return failed(m_db.lastError());
    }
    inTransaction = true;
    std::optional<qint64> existing;
    // A print recorded before its job was made already has a row; the second record has to find
    // that one and not add another.
    if (!record.submissionId.isNull()) {
        QSqlQuery find = prepared(QStringLiteral("SELECT id FROM prints WHERE submission = ?"));
        find.addBindValue(submissionText(record.submissionId));
        if (!find.exec()) {
            return failed(find.lastError());
        }
        if (find.next()) {
            existing = find.value(0).toLongLong();
        }
    }
    // A null leaves the column NULL in a new row and, through COALESCE, keeps the earlier
    // thumbnail in an existing one.
    const QVariant thumbnailValue
        = thumbnail.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(thumbnail);
    qint64 id = 0;
    if (existing) {
        // What the print became; what the request said was written with its first record.
        QSqlQuery update = prepared(
            QStringLiteral("UPDATE prints SET sheets = ?, printer = COALESCE(?, ''), state = ?,"
                           " error = COALESCE(?, ''), thumbnail = COALESCE(?, thumbnail) WHERE id = ?"));
        // The values go to the question marks in order, so this list and the statement have to
        // change together.
        update.addBindValue(clampedCount(record.sheets));
        update.addBindValue(record.printer);
        update.addBindValue(storedText(record.state));
        update.addBindValue(record.error);
        update.addBindValue(thumbnailValue);
        update.addBindValue(*existing);
        if (!update.exec()) {
            return failed(update.lastError());
        }
        id = *existing;
    } else {
        QSqlQuery query = prepared(QStringLiteral(
            "INSERT INTO prints (time, transport, kind, copies, sheets, user_id, app_version, device_id,"
            " printer, state, error, thumbnail, reprint_of, submission)"
            // An empty text may come as a null one, which would read as SQL's NULL.
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, COALESCE(?, ''), ?, COALESCE(?, ''), ?, ?, ?)"));
        query.addBindValue(record.time.toMSecsSinceEpoch());
        query.addBindValue(storedText(record.transport));
        query.addBindValue(record.kind);
        query.addBindValue(clampedCount(record.copies));
        query.addBindValue(clampedCount(record.sheets));
        query.addBindValue(optionalText(record.userID));
        query.addBindValue(optionalText(record.appVersion));
        query.addBindValue(optionalText(record.deviceID));
        query.addBindValue(record.printer);
        query.addBindValue(storedText(record.state));
        query.addBindValue(record.error);
        query.addBindValue(thumbnailValue);
        query.addBindValue(
            record.reprintOf ? QVariant(*record.reprintOf) : QVariant(QMetaType::fromType<qint64>()));
        // The column is unique where it is set; NULL is what lets many prints go without an id.
        query.addBindValue(record.submissionId.isNull() ? QVariant(QMetaType::fromType<QString>())
                                                        : QVariant(submissionText(record.submissionId)));
        if (!query.exec()) {
            return failed(query.lastError());
        }
        id = query.lastInsertId().toLongLong();
    }
    // The pair of print and job is the key, so a job recorded twice for a print is skipped and
    // keeps the state it has.
    QSqlQuery job
        = prepared(QStringLiteral("INSERT OR IGNORE INTO jobs (print_id, job_id, state) VALUES (?, ?, ?)"));
    for (int jobId : record.jobIds) {
        job.addBindValue(id);
        job.addBindValue(jobId);
        // A job starts with the print's state; updateJobStates() moves it on from there.
        job.addBindValue(storedText(record.state));
        if (!job.exec()) {
            return failed(job.lastError());
        }
    }
    if (!m_db.commit()) {
        return failed(m_db.lastError());
    }
    added = !existing;
    return id;
}

// A photo that cannot be written does not undo the print: the row stays, and the photo waits in
// memory for a retry.
void HistoryStore::Worker::finishWrite(qint64 id, bool added, const QByteArray &photo)
{
    bool photoWritten = false;
    if (!photo.isEmpty() && !m_inMemory) {
        // Before the entry is read below, so that its hasPhoto already tells how this went.
        if (writePhoto(id, photo) == PhotoWrite::written) {
            photoWritten = true;
        } else {
            holdPhoto(id, photo);
        }
    }
    // Read back from the database, so listeners get the row as stored, including fields an update
    // left alone.
    if (auto entry = readById(id)) {
        notify([store = m_store, entry = *entry, added] {
            if (added) {
                Q_EMIT store->entryAdded(entry);
            } else {
                Q_EMIT store->entryChanged(entry);
            }
        });
    }
    if (photoWritten) {
        // After the signal above: if the new photo pushes others, or itself, over the limit, the
        // changes are announced after the print they follow.
        enforceRetention();
    }
}

// The file is written first and the row told of it second, so a row never names a file that is not
// there yet. A stop between the two leaves a file no row names, which clear() removes.
HistoryStore::Worker::PhotoWrite HistoryStore::Worker::writePhoto(qint64 id, const QByteArray &photo)
{
    if (!QDir().mkpath(photoFolder())) {
        noteProblem(Storage::photos,
            QCoreApplication::translate("HistoryStore", "%1 is not a folder that can be written")
                .arg(photoFolder()));
        return PhotoWrite::folderFailed;
    }
    // For example 17.jpg for print 17; ids are unique, so two prints cannot share a file.
    const QString file = QStringLiteral("%1.%2").arg(id).arg(photoSuffix(photo));
    QSaveFile out(photoPath(file));
    // QSaveFile writes beside the target and renames at the end, so a full disk leaves no half
    // photo under the final name.
    if (!out.open(QIODevice::WriteOnly) || out.write(photo) != photo.size() || !out.commit()) {
        noteProblem(Storage::photos, QStringLiteral("%1: %2").arg(out.fileName(), out.errorString()));
        return PhotoWrite::folderFailed;
    }
    QSqlQuery update
        = prepared(QStringLiteral("UPDATE prints SET photo_file = ?, photo_size = ? WHERE id = ?"));
    update.addBindValue(file);
    update.addBindValue(photo.size());
    update.addBindValue(id);
    if (!update.exec()) {
        // The row does not name the file, so it is taken back; the photo itself is still with the
        // caller, who holds it for the next try.
        QFile::remove(photoPath(file));
        const QSqlError error = update.lastError();
        if ((error.nativeErrorCode().toInt() & 0xff) == kSqliteReadOnly) {
            m_reopen = true;
        }
        noteProblem(Storage::database, error.text());
        return PhotoWrite::databaseFailed;
    }
    if (update.numRowsAffected() == 0) {
        // The print was cleared from the history meanwhile.
        QFile::remove(photoPath(file));
        // Reported as written although nothing is kept, so that the caller does not hold a photo
        // whose print is gone.
        return PhotoWrite::written;
    }
    m_photoBytes += photo.size();
    return PhotoWrite::written;
}

// Puts a whole record at the end of the line. The trimming may take photos out of held records,
// but never the records.
void HistoryStore::Worker::hold(Held held)
{
    m_heldPhotoBytes += held.record.photo.size();
    m_held.push_back(std::move(held));
    trimHeldPhotos();
}

// For a print whose row is written and whose photo is not.
void HistoryStore::Worker::holdPhoto(qint64 id, QByteArray photo)
{
    m_heldPhotoBytes += photo.size();
    m_heldPhotos.push_back({ id, std::move(photo) });
    trimHeldPhotos();
}

void HistoryStore::Worker::trimHeldPhotos()
{
    // The size is subtracted before the array is emptied, as it is 0 afterwards.
    const auto letGo = [this](QByteArray &photo) {
        qCWarning(lcHistory).noquote() << "history: a photo held for the history is let go: more than"
                                       << kMostHeldPhotoBytes << "bytes of photos wait to be written";
        m_heldPhotoBytes -= photo.size();
        photo = QByteArray();
    };
    // Photos of rows already written go first, oldest first. With a limit of 100, two of them with
    // 50 and 40 and a held record's 30 make 120: the 50 goes, and 70 remain.
    while (m_heldPhotoBytes > kMostHeldPhotoBytes && !m_heldPhotos.empty()) {
        letGo(m_heldPhotos.front().photo);
        m_heldPhotos.pop_front();
    }
    // The record stays in the line without its photo, so the print is still counted and shown, but
    // cannot be repeated from here.
    for (auto it = m_held.begin(); m_heldPhotoBytes > kMostHeldPhotoBytes && it != m_held.end(); ++it) {
        if (!it->record.photo.isEmpty()) {
            letGo(it->record.photo);
        }
    }
}

// Writes held records, then held photos, oldest first, and stops at the first refusal of the
// database. Only when it gets through is the problem declared over.
void HistoryStore::Worker::retryHeld()
{
    // Set before any of the early returns, or a failed try would be repeated at once without a
    // pause.
    m_nextRetry = std::chrono::steady_clock::now() + kRetryInterval;
    if (m_reopen && !reopen()) {
        return;
    }
    while (!m_held.empty()) {
        bool added = false;
        const std::optional<qint64> id = writeRow(m_held.front().record, m_held.front().thumbnail, added);
        // The record is still at the front, so the order is kept for the next try.
        if (!id) {
            return;
        }
        const QByteArray photo = m_held.front().record.photo;
        // Taken off before finishWrite(), which adds the photo again through holdPhoto() if it
        // cannot be written. The other way round it would be counted twice.
        m_heldPhotoBytes -= photo.size();
        m_held.pop_front();
        finishWrite(*id, added, photo);
    }
    bool photosWritten = true;
    while (!m_heldPhotos.empty()) {
        const PhotoWrite written = writePhoto(m_heldPhotos.front().id, m_heldPhotos.front().photo);
        if (written == PhotoWrite::databaseFailed) {
            return;
        }
        // The folder is at fault, so the remaining photos would fail too; the database did its
        // part and is still declared recovered below.
        if (written == PhotoWrite::folderFailed) {
            photosWritten = false;
            break;
        }
        m_heldPhotoBytes -= m_heldPhotos.front().photo.size();
        m_heldPhotos.pop_front();
        // After each photo, so that a long line of them does not take the folder far over its
        // limit.
        enforceRetention();
    }
    noteRecovered(Storage::database);
    // With no photo held to prove it, being able to make the folder, or finding it there, counts
    // as recovery.
    if (photosWritten && (m_inMemory || QDir().mkpath(photoFolder()))) {
        noteRecovered(Storage::photos);
    }
}

// A connection opened on a read-only file goes on refusing after the file is writable, so it is
// replaced. Damage found here is noted as a problem and the file left in place; only open() sets
// files aside.
bool HistoryStore::Worker::reopen()
{
    close();
    QString reason;
    if (openFile(m_folder + QLatin1Char('/') + kDatabaseFileName, reason) != Opening::ok) {
        noteProblem(Storage::database, reason);
        return false;
    }
    // Cleared only on success, so a failed reopening is tried again at the next retry.
    m_reopen = false;
    return true;
}

// Each failure puts off the next retry, but only the first is logged and signalled, so a disk that
// stays full does not raise an alarm at every try.
void HistoryStore::Worker::noteProblem(Storage storage, const QString &reason)
{
    std::optional<QString> &problem = storage == Storage::database ? m_databaseProblem : m_photoProblem;
    m_nextRetry = std::chrono::steady_clock::now() + kRetryInterval;
    if (problem) {
        return;
    }
    problem = reason;
    qCWarning(lcHistory).noquote() << "history:"
                                   << (storage == Storage::database ? "the database" : "the photo folder")
                                   << "cannot be written:" << reason
                                   << "; what it misses is held in memory and tried again";
    notify([store = m_store, storage, reason] { Q_EMIT store->writingFailed(storage, reason); });
}

// Signals only the end of a problem that was noted, so each writingRecovered follows a
// writingFailed for the same storage.
void HistoryStore::Worker::noteRecovered(Storage storage)
{
    std::optional<QString> &problem = storage == Storage::database ? m_databaseProblem : m_photoProblem;
    if (!problem) {
        return;
    }
    problem.reset();
    qCInfo(lcHistory).noquote() << "history:"
                                << (storage == Storage::database ? "the database" : "the photo folder")
                                << "is written again";
    notify([store = m_store, storage] { Q_EMIT store->writingRecovered(storage); });
}

// Settles all the given prints or none, in one transaction. After an error the list of unsettled
// ones is unchanged, so the caller can try again.
Outcome<Nothing> HistoryStore::Worker::settle(const QList<SettledSubmission> &settled)
{
    if (m_databaseProblem) {
        return storeError(ErrorCode::writeFailed, *m_databaseProblem);
    }
    if (!m_db.transaction()) {
        return storeError(ErrorCode::writeFailed, m_db.lastError().text());
    }
    QSqlQuery job
        = prepared(QStringLiteral("INSERT OR IGNORE INTO jobs (print_id, job_id, state) VALUES (?, ?, ?)"));
    // The condition on the state keeps this from overwriting a print that is no longer submitting;
    // for such a one nothing is updated and no error arises.
    QSqlQuery print = prepared(QStringLiteral(
        "UPDATE prints SET state = ?, error = COALESCE(?, '') WHERE id = ? AND state = 'submitting'"));
    for (const SettledSubmission &one : settled) {
        // 0 means the scheduler has no job for this print, so only its state and error are
        // written.
        if (one.jobId > 0) {
            job.addBindValue(one.printId);
            job.addBindValue(one.jobId);
            job.addBindValue(storedText(one.state));
            if (!job.exec()) {
                Error error = failure("settling a print", job);
                m_db.rollback();
                return error;
            }
        }
        print.addBindValue(storedText(one.state));
        print.addBindValue(one.error);
        print.addBindValue(one.printId);
        if (!print.exec()) {
            Error error = failure("settling a print", print);
            m_db.rollback();
            return error;
        }
    }
    if (!m_db.commit()) {
        qCWarning(lcHistory).noquote() << "history: cannot commit settled prints:" << m_db.lastError().text();
        m_db.rollback();
        return storeError(ErrorCode::writeFailed, m_db.lastError().text());
    }
    for (const SettledSubmission &one : settled) {
        // Only after the commit, when the result is really in the file.
        m_unsettled.removeIf([&](const UnsettledSubmission &left) { return left.printId == one.printId; });
        if (auto entry = readById(one.printId)) {
            notify([store = m_store, entry = *entry] { Q_EMIT store->entryChanged(entry); });
        }
    }
    return Nothing {};
}

std::optional<HistoryEntry> HistoryStore::Worker::readById(qint64 id)
{
    QSqlQuery query
        = prepared(QStringLiteral("SELECT ") + kEntryColumns + QStringLiteral(" FROM prints WHERE id = ?"));
    query.addBindValue(id);
    if (!exec(query, "reading a print") || !query.next()) {
        return std::nullopt;
    }
    return readEntry(query);
}

// Pages by id and not by offset, so prints added meanwhile do not shift them. With ids 1 to 5 and
// a limit of 2, the first page is 5, 4; asking for those older than 4 gives 3, 2.
Outcome<QList<HistoryEntry>> HistoryStore::Worker::entries(std::optional<qint64> olderThan, int limit)
{
    QSqlQuery query = prepared(QStringLiteral("SELECT ") + kEntryColumns
        + QStringLiteral(" FROM prints WHERE id < ? ORDER BY id DESC LIMIT ?"));
    // Without a bound the largest id is used, which starts at the newest print.
    query.addBindValue(olderThan.value_or(std::numeric_limits<qint64>::max()));
    query.addBindValue(limit);
    if (!query.exec()) {
        return failure("reading prints", query);
    }
    QList<HistoryEntry> result;
    while (query.next()) {
        result.append(readEntry(query));
    }
    return result;
}

Outcome<HistoryEntry> HistoryStore::Worker::entry(qint64 id)
{
    if (auto found = readById(id)) {
        return *found;
    }
    return storeError(ErrorCode::noSuchPrint,
        QCoreApplication::translate("HistoryStore", "This print is no longer in the history."));
}

// Looks in memory first and then in the folder. A photo that was removed, let go or cannot be read
// gives the same error: it is not kept.
Outcome<QByteArray> HistoryStore::Worker::photo(qint64 id)
{
    QSqlQuery query
        = prepared(QStringLiteral("SELECT photo_file FROM prints WHERE id = ? AND photo_size > 0"));
    query.addBindValue(id);
    // The row of a held photo does not name a file yet, so the query alone would miss it.
    for (const HeldPhoto &held : m_heldPhotos) {
        if (held.id == id && !held.photo.isEmpty()) {
            return held.photo;
        }
    }
    if (!m_inMemory && exec(query, "finding a photo") && query.next()) {
        QFile file(photoPath(query.value(0).toString()));
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll();
        }
        qCWarning(lcHistory).noquote() << "history: cannot read" << file.fileName() << file.errorString();
    }
    return storeError(ErrorCode::photoNotKept,
        QCoreApplication::translate("HistoryStore", "The photo of this print is no longer kept."));
}

// Removes the oldest photos of finished prints until the rest fit the limit in bytes and none is
// older than the limit in age. The rows stay; only the chance to repeat the print goes.
void HistoryStore::Worker::enforceRetention()
{
    if (m_inMemory) {
        return;
    }
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - qint64(m_maxPhotoAge.count()) * 1000;
    // The usual case ends here with one cheap query. Unfinished prints are left out of it: their
    // photos cannot be removed, and an old one would otherwise force the full search each time.
    if (m_photoBytes <= m_maxPhotoBytes) {
        QSqlQuery oldest(m_db);
        if (oldest.exec(QStringLiteral("SELECT MIN(time) FROM prints WHERE photo_size > 0 AND state NOT IN ")
                + kUnfinishedStates)
            && oldest.next() && (oldest.value(0).isNull() || oldest.value(0).toLongLong() >= cutoff)) {
            return;
        }
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, photo_file, photo_size, time, state FROM prints"
                                   " WHERE photo_size > 0 ORDER BY time, id"))) {
        failure("finding photos to remove", query);
        return;
    }
    struct Removal
    {
        qint64 id;
        QString file;
        qint64 size;
    };
    QList<Removal> removals;
    // Counted down for each photo chosen, before anything is deleted. With a limit of 100 and
    // sizes 60, 50, 40 from the oldest on, 150 is over, so the 60 goes; 90 fits and the search
    // stops.
    qint64 total = m_photoBytes;
    while (query.next()) {
        const qint64 size = query.value(2).toLongLong();
        // Oldest first: once a photo fits both limits, every newer one does.
        if (total <= m_maxPhotoBytes && query.value(3).toLongLong() >= cutoff) {
            break;
        }
        // Its size stays in the total, so newer finished prints may have to make room in its
        // place.
        if (isUnfinished(stateFromStoredText(query.value(4).toString()).value_or(PrintState::failed))) {
            continue;
        }
        removals.append({ query.value(0).toLongLong(), query.value(1).toString(), size });
        total -= size;
    }
    // Ends the read before the writing below begins.
    query.finish();
    if (removals.isEmpty()) {
        return;
    }
    m_db.transaction();
    QSqlQuery update
        = prepared(QStringLiteral("UPDATE prints SET photo_file = NULL, photo_size = 0 WHERE id = ?"));
    for (const Removal &removal : removals) {
        // A file that is already gone counts as removed, so its row is put right. One that is
        // still there keeps its row and is tried again another time.
        if (!QFile::remove(photoPath(removal.file)) && QFile::exists(photoPath(removal.file))) {
            qCWarning(lcHistory).noquote() << "history: cannot remove the photo" << photoPath(removal.file);
            continue;
        }
        update.addBindValue(removal.id);
        exec(update, "forgetting a photo");
        m_photoBytes -= removal.size;
    }
    m_db.commit();
    // After the commit, so that listeners read entries whose hasPhoto is already false.
    for (const Removal &removal : removals) {
        if (auto entry = readById(removal.id)) {
            notify([store = m_store, entry = *entry] { Q_EMIT store->entryChanged(entry); });
        }
    }
}

// Removes finished prints, with their jobs through the foreign key, and then the photo files.
// Unfinished prints stay, as their jobs are still followed and would have no row to report to.
Outcome<Nothing> HistoryStore::Worker::clear()
{
    m_db.transaction();
    QSqlQuery remove(m_db);
    if (!remove.exec(QStringLiteral("DELETE FROM prints WHERE state NOT IN ") + kUnfinishedStates)) {
        Error error = failure("clearing the history", remove);
        m_db.rollback();
        return error;
    }
    if (!m_db.commit()) {
        return failure("clearing the history", remove);
    }
    // Every photo file no remaining row names goes, strays of an interrupted write included.
    if (!m_inMemory) {
        // The names are collected after the commit, so they are those of the remaining prints
        // only.
        QSet<QString> kept;
        QSqlQuery files(m_db);
        files.exec(QStringLiteral("SELECT photo_file FROM prints WHERE photo_size > 0"));
        while (files.next()) {
            kept.insert(files.value(0).toString());
        }
        const QDir folder(photoFolder());
        for (const QString &file : folder.entryList(QDir::Files)) {
            if (!kept.contains(file) && !QFile::remove(folder.filePath(file))) {
                qCWarning(lcHistory).noquote() << "history: cannot remove the photo" << folder.filePath(file);
            }
        }
    }
    // Counted anew, as rows were deleted without adding up their sizes.
    recountPhotoBytes();
    notify([store = m_store] { Q_EMIT store->historyCleared(); });
    return Nothing {};
}

Outcome<QDateTime> HistoryStore::Worker::startNewEvent()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The key is unique, so this replaces the earlier start; the meta table holds one at a time.
    QSqlQuery query = prepared(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    query.addBindValue(QLatin1String(kEventStartKey));
    query.addBindValue(QString::number(now.toMSecsSinceEpoch()));
    if (!query.exec()) {
        return failure("starting an event", query);
    }
    return now;
}

// An invalid time, not an error, when no event was ever started.
Outcome<QDateTime> HistoryStore::Worker::eventStart()
{
    QSqlQuery query = prepared(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    query.addBindValue(QLatin1String(kEventStartKey));
    if (!query.exec()) {
        return failure("reading the event's start", query);
    }
    if (!query.next()) {
        return QDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC);
}

// Adds up prints from `since` on; those still waiting or printing count as well. Without a valid
// time it takes all of them.
Outcome<HistoryTotals> HistoryStore::Worker::totals(const QDateTime &since)
{
    QSqlQuery query = prepared(
        QStringLiteral("SELECT printer, kind, COUNT(*), SUM(copies), SUM(sheets) FROM prints"
                       " WHERE time >= ? AND state NOT IN ('failed', 'cancelled') GROUP BY printer, kind"));
    query.addBindValue(since.isValid() ? since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    if (!query.exec()) {
        return failure("adding up the prints", query);
    }
    HistoryTotals totals;
    totals.since = since;
    while (query.next()) {
        const HistoryTotals::Count count { quint64(query.value(2).toLongLong()),
            quint64(query.value(3).toLongLong()), quint64(query.value(4).toLongLong()) };
        // Each row is one pair of printer and kind and goes into three sums. Queue A with 2 strips
        // and 3 standard prints gives 5 for all, 5 for A, 2 for strip and 3 for standard.
        for (HistoryTotals::Count *sum : { &totals.all, &totals.byPrinter[query.value(0).toString()],
                 &totals.byKind[query.value(1).toString()] }) {
            sum->requests += count.requests;
            sum->prints += count.prints;
            sum->sheets += count.sheets;
        }
    }
    return totals;
}

// Writes all prints, oldest first, and gives their number without the heading line. An existing
// file at `path` is replaced only by the commit at the end, so a failed export leaves it as it
// was.
Outcome<quint64> HistoryStore::Worker::exportCsv(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcHistory).noquote() << "history: cannot write" << path << file.errorString();
        return storeError(ErrorCode::writeFailed,
            QCoreApplication::translate("HistoryStore", "The history could not be saved to %1: %2")
                .arg(path, file.errorString()));
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT ") + kEntryColumns + QStringLiteral(" FROM prints ORDER BY id"))) {
        file.cancelWriting();
        return failure("exporting the history", query);
    }
    const auto line = [&file](const QStringList &fields) {
        QStringList quoted;
        for (const QString &field : fields) {
            quoted.append(csvField(field));
        }
        // Lines end in a carriage return and a line feed, the usual form for CSV.
        file.write((quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
    };
    // The same fields in the same order as the line written for each print below; both have to
    // change together.
    line({ QStringLiteral("id"), QStringLiteral("time"), QStringLiteral("transport"), QStringLiteral("kind"),
        QStringLiteral("copies"), QStringLiteral("sheets"), QStringLiteral("printer"),
        QStringLiteral("state"), QStringLiteral("error"), QStringLiteral("user_id"),
        QStringLiteral("app_version"), QStringLiteral("device_id"), QStringLiteral("job_ids"),
        QStringLiteral("reprint_of") });
    quint64 prints = 0;
    while (query.next()) {
        ++prints;
        const HistoryEntry entry = readEntry(query);
        QStringList jobs;
        for (int job : entry.jobIds) {
            jobs.append(QString::number(job));
        }
        line({ QString::number(entry.id), exportedTime(entry.time), storedText(entry.transport), entry.kind,
            QString::number(entry.copies), QString::number(entry.sheets), entry.printer,
            storedText(entry.state), entry.error, entry.userID.value_or(QString()),
            entry.appVersion.value_or(QString()), entry.deviceID.value_or(QString()),
            jobs.join(QLatin1Char(' ')), entry.reprintOf ? QString::number(*entry.reprintOf) : QString() });
    }
    // Errors of the single writes show up here: QSaveFile remembers them and refuses to commit.
    if (!file.commit()) {
        return storeError(ErrorCode::writeFailed,
            QCoreApplication::translate("HistoryStore", "The history could not be saved to %1: %2")
                .arg(path, file.errorString()));
    }
    return prints;
}

// With an id, every job of that print whatever its state; without one, the jobs of all unfinished
// prints, which are the ones worth asking the scheduler about.
Outcome<QList<TrackedJob>> HistoryStore::Worker::jobs(std::optional<qint64> printId)
{
    QSqlQuery query = prepared(printId
            ? QStringLiteral("SELECT print_id, job_id FROM jobs WHERE print_id = ? ORDER BY job_id")
            : QStringLiteral(
                  "SELECT jobs.print_id, jobs.job_id FROM jobs JOIN prints ON prints.id = jobs.print_id"
                  " WHERE prints.state IN ")
                + kUnfinishedStates + QStringLiteral(" ORDER BY jobs.print_id, jobs.job_id"));
    if (printId) {
        query.addBindValue(*printId);
    }
    if (!query.exec()) {
        return failure("reading the jobs", query);
    }
    QList<TrackedJob> result;
    while (query.next()) {
        result.append({ query.value(0).toLongLong(), query.value(1).toInt() });
    }
    return result;
}

// Works in two passes: first each job's state is noted, then each print touched gets the state its
// jobs add up to. Combining only after all the news is in gives a print with several jobs one
// change, not one per job. A step that fails is logged and passed over.
Outcome<Nothing> HistoryStore::Worker::updateJobStates(const QList<JobStateUpdate> &updates)
{
    // The tracker reads the states again at its next look; meanwhile a locked file would hold up this thread
    // (and the prints waiting for it) for every job.
    if (m_databaseProblem) {
        return storeError(ErrorCode::writeFailed, *m_databaseProblem);
    }
    m_db.transaction();
    // Job ids start again after a scheduler is reset: only a print still followed takes a job's news.
    QSqlQuery owner
        = prepared(QStringLiteral("SELECT jobs.print_id FROM jobs JOIN prints ON prints.id = jobs.print_id"
                                  " WHERE jobs.job_id = ? AND prints.state IN ")
            + kUnfinishedStates);
    QSqlQuery setJob
        = prepared(QStringLiteral("UPDATE jobs SET state = ? WHERE print_id = ? AND job_id = ?"));
    QHash<qint64, QString> touched; // print id -> the message of a failed job
    for (const JobStateUpdate &update : updates) {
        owner.addBindValue(update.jobId);
        if (!exec(owner, "finding a job's print")) {
            continue;
        }
        // More than one unfinished print may have a job of this number; each of them takes the
        // state.
        while (owner.next()) {
            const qint64 printId = owner.value(0).toLongLong();
            setJob.addBindValue(storedText(update.state));
            setJob.addBindValue(printId);
            setJob.addBindValue(update.jobId);
            exec(setJob, "noting a job's state");
            // Makes an entry even when nothing failed, which is what marks the print for the
            // second pass. Of several failed jobs, the first message that is not empty stays.
            QString &message = touched[printId];
            if (update.state == PrintState::failed && message.isEmpty()) {
                message = update.message;
            }
        }
    }
    QList<qint64> changed;
    bool finishedAny = false;
    QSqlQuery states = prepared(QStringLiteral("SELECT state FROM jobs WHERE print_id = ?"));
    // The condition skips rows that would not change, so the same news read again and again causes
    // no signals.
    QSqlQuery setPrint = prepared(QStringLiteral("UPDATE prints SET state = ?, error = COALESCE(?, '') WHERE "
                                                 "id = ? AND (state <> ? OR error <> COALESCE(?, ''))"));
    for (auto it = touched.cbegin(); it != touched.cend(); ++it) {
        states.addBindValue(it.key());
        if (!exec(states, "reading a print's jobs")) {
            continue;
        }
        QList<PrintState> jobStates;
        while (states.next()) {
            // An unknown text is taken as queued, so the print goes on being followed and does not
            // end by mistake.
            jobStates.append(stateFromStoredText(states.value(0).toString()).value_or(PrintState::queued));
        }
        const PrintState state = combinedState(jobStates);
        // A message is kept only for a print that ends as failed. While another job is still
        // printing, the error stays empty.
        const QString error = state == PrintState::failed ? it.value() : QString();
        // Five values for five question marks: state and error to set, the id, then state and
        // error again to compare.
        for (const QVariant &value : { QVariant(storedText(state)), QVariant(error), QVariant(it.key()),
                 QVariant(storedText(state)), QVariant(error) }) {
            setPrint.addBindValue(value);
        }
        if (exec(setPrint, "noting a print's state") && setPrint.numRowsAffected() > 0) {
            changed.append(it.key());
            finishedAny = finishedAny || !isUnfinished(state);
        }
    }
    if (!m_db.commit()) {
        qCWarning(lcHistory).noquote() << "history: cannot commit job states:" << m_db.lastError().text();
    }
    for (qint64 id : changed) {
        if (auto entry = readById(id)) {
            notify([store = m_store, entry = *entry] { Q_EMIT store->entryChanged(entry); });
        }
    }
    if (finishedAny) {
        // A print that has ended no longer protects its photo, so photos may be due for removal
        // now.
        enforceRetention();
    }
    return Nothing {};
}

QString HistoryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The worker's thread starts here and opens the database on its own, so construction does not wait
// for the disk. Its notifications are queued and arrive once the store's thread runs its event
// loop.
HistoryStore::HistoryStore(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_worker(std::make_unique<Worker>(this, folder))
{
    // Lets entries travel through queued connections to receivers on other threads.
    qRegisterMetaType<HistoryEntry>();
}

HistoryStore::~HistoryStore()
{
    // Finishes the work handed over, while this object can still be named in the worker's notifications.
    m_worker.reset();
}

QString HistoryStore::databasePath() const
{
    return m_folder + QLatin1Char('/') + kDatabaseFileName;
}

// The task gives the row's id, or an error when the print is held in memory. The error does not
// mean it is lost, so recording it again would make a second row.
Task<qint64> HistoryStore::record(PrintRecord record)
{
    return m_worker->call<qint64>([worker = m_worker.get(), record = std::move(record)]() -> Outcome<qint64> {
        // The capture is constant inside the lambda, so take() gets a copy; the photo's bytes are
        // shared, not duplicated.
        if (const std::optional<qint64> id = worker->take(record)) {
            return *id;
        }
        return storeError(ErrorCode::writeFailed,
            QCoreApplication::translate(
                "HistoryStore", "The print history cannot be written now; the print is kept until it can."));
    });
}

// The first of two records of a print. It needs a submission id, by which recordSubmitted() finds
// it again. True means it is in the database; false means it is only held in memory and would not
// survive a crash.
Task<bool> HistoryStore::recordSubmitting(PrintRecord record)
{
    record.state = PrintState::submitting;
    return m_worker->call<bool>([worker = m_worker.get(), record = std::move(record)]() -> Outcome<bool> {
        return worker->take(record).has_value();
    });
}

// The second record, with the same submission id. The queue keeps the order of the calls, so it
// comes after the first, whether that one is written or still held. Nobody waits for the outcome,
// hence no task.
void HistoryStore::recordSubmitted(PrintRecord record)
{
    m_worker->post([worker = m_worker.get(), record = std::move(record)] { worker->take(record); });
}

Task<QList<UnsettledSubmission>> HistoryStore::unsettledSubmissions()
{
    return m_worker->call<QList<UnsettledSubmission>>(
        [worker = m_worker.get()] { return worker->unsettled(); });
}

Task<Nothing> HistoryStore::settleSubmissions(QList<SettledSubmission> settled)
{
    return m_worker->call<Nothing>(
        [worker = m_worker.get(), settled = std::move(settled)] { return worker->settle(settled); });
}

Task<QList<HistoryEntry>> HistoryStore::entries(std::optional<qint64> olderThan, int limit)
{
    return m_worker->call<QList<HistoryEntry>>(
        [worker = m_worker.get(), olderThan, limit] { return worker->entries(olderThan, limit); });
}

Task<HistoryEntry> HistoryStore::entry(qint64 id)
{
    return m_worker->call<HistoryEntry>([worker = m_worker.get(), id] { return worker->entry(id); });
}

Task<QByteArray> HistoryStore::photo(qint64 id)
{
    return m_worker->call<QByteArray>([worker = m_worker.get(), id] { return worker->photo(id); });
}

void HistoryStore::setPhotoRetention(qint64 maxPhotoBytes, std::chrono::seconds maxPhotoAge)
{
    m_worker->post([worker = m_worker.get(), maxPhotoBytes, maxPhotoAge] {
        worker->setRetention(maxPhotoBytes, maxPhotoAge);
    });
}

Task<Nothing> HistoryStore::clear()
{
    return m_worker->call<Nothing>([worker = m_worker.get()] { return worker->clear(); });
}

Task<QDateTime> HistoryStore::startNewEvent()
{
    return m_worker->call<QDateTime>([worker = m_worker.get()] { return worker->startNewEvent(); });
}

Task<QDateTime> HistoryStore::eventStart()
{
    return m_worker->call<QDateTime>([worker = m_worker.get()] { return worker->eventStart(); });
}

// Counts from the start of the current event. Both steps are one piece of work, so startNewEvent()
// cannot come between them. With no event started the time is invalid, and all prints are counted.
Task<HistoryTotals> HistoryStore::totals()
{
    return m_worker->call<HistoryTotals>([worker = m_worker.get()]() -> Outcome<HistoryTotals> {
        Outcome<QDateTime> since = worker->eventStart();
        if (auto *error = std::get_if<Error>(&since)) {
            return *error;
        }
        return worker->totals(std::get<QDateTime>(since));
    });
}

Task<HistoryTotals> HistoryStore::totals(const QDateTime &since)
{
    return m_worker->call<HistoryTotals>([worker = m_worker.get(), since] { return worker->totals(since); });
}

Task<quint64> HistoryStore::exportCsv(const QString &path)
{
    return m_worker->call<quint64>([worker = m_worker.get(), path] { return worker->exportCsv(path); });
}

Task<QList<TrackedJob>> HistoryStore::unfinishedJobs()
{
    return m_worker->call<QList<TrackedJob>>(
        [worker = m_worker.get()] { return worker->jobs(std::nullopt); });
}

Task<QList<TrackedJob>> HistoryStore::jobsOf(qint64 printId)
{
    return m_worker->call<QList<TrackedJob>>(
        [worker = m_worker.get(), printId] { return worker->jobs(printId); });
}

Task<Nothing> HistoryStore::updateJobStates(QList<JobStateUpdate> updates)
{
    return m_worker->call<Nothing>(
        [worker = m_worker.get(), updates = std::move(updates)] { return worker->updateJobStates(updates); });
}
