#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

/// Where a print came from.
enum class PrintTransport
{
    wifi,
    usb,
    /// The operator's reprint from the window.
    reprint,
};

/// How far a print has come, as followed from the scheduler. queued, printing and submitting are
/// unfinished: the print may still change, and its photo is never removed.
enum class PrintState
{
    queued,
    printing,
    completed,
    failed,
    cancelled,
    /// Recorded before its job is created and not yet told how that went. Left so only by a relay that
    /// ended mid-way; the next start settles it against the scheduler's jobs.
    submitting,
};

/// The text a transport and a state are stored and exported as ("wifi", "usb", "reprint"; "queued",
/// "printing", "completed", "failed", "cancelled", "submitting"), and back; nothing for any other text.
QString storedText(PrintTransport transport);
QString storedText(PrintState state);
std::optional<PrintTransport> transportFromStoredText(const QString &text);
std::optional<PrintState> stateFromStoredText(const QString &text);

inline bool isUnfinished(PrintState state)
{
    return state == PrintState::queued || state == PrintState::printing || state == PrintState::submitting;
}

/// What the relay knows of one print request when it hands it to the history: an immutable value, cheap to
/// copy (the photo's bytes and the image are shared), made on any thread.
struct PrintRecord
{
    QDateTime time = QDateTime::currentDateTimeUtc();
    PrintTransport transport = PrintTransport::wifi;
    /// The kind by its wire text ("standard", "strip", "strip_landscape"), as the request named it.
    QString kind;
    quint64 copies = 1;
    quint64 sheets = 1;
    std::optional<QString> userID;
    std::optional<QString> appVersion;
    std::optional<QString> deviceID;
    /// The queue the job went to; empty when the print was saved to a file or never reached a queue.
    QString printer;
    /// The scheduler's ids of the jobs the print became; empty when it failed before the scheduler.
    QList<int> jobIds;
    /// queued when there are jobs to follow; failed (with `error`) for a print that was refused or failed.
    PrintState state = PrintState::queued;
    QString error;
    /// The photo exactly as it was received (kept for reprints, never re-encoded); may be empty.
    QByteArray photo;
    /// The decoded photo, when the caller has it, so the thumbnail needs no second decoding; may be null.
    QImage image;
    /// The row this print repeats, for a reprint.
    std::optional<qint64> reprintOf;
    /// The print's own id when it is recorded before its job is created (HistoryStore::recordSubmitting):
    /// the relay puts it at the end of the job's name, which ties row and job together after a crash. Null
    /// for a print recorded once, after the fact.
    QUuid submissionId;
};

/// One stored print, as the history gives it back. A value; copies may travel between threads.
struct HistoryEntry
{
    qint64 id = 0;
    QDateTime time;
    PrintTransport transport = PrintTransport::wifi;
    QString kind;
    quint64 copies = 0;
    quint64 sheets = 0;
    std::optional<QString> userID;
    std::optional<QString> appVersion;
    std::optional<QString> deviceID;
    QString printer;
    QList<int> jobIds;
    PrintState state = PrintState::queued;
    QString error;
    /// A JPEG of at most HistoryStore::kThumbnailSize pixels on its longer side; empty when there is none.
    QByteArray thumbnail;
    std::optional<qint64> reprintOf;
    /// Whether the photo is still kept for a reprint (retention or "Clear history" may have removed it).
    bool hasPhoto = false;
};

/// Prints and sheets since a point in time, of prints that were not refused, failed or cancelled.
struct HistoryTotals
{
    struct Count
    {
        /// Requests (rows), prints (copies asked for) and sheets.
        quint64 requests = 0;
        quint64 prints = 0;
        quint64 sheets = 0;
        friend bool operator==(const Count &, const Count &) = default;
    };
    QDateTime since;
    Count all;
    /// By queue name, and by the kind's wire text.
    QMap<QString, Count> byPrinter;
    QMap<QString, Count> byKind;
};

/// One job the scheduler was given for a stored print.
struct TrackedJob
{
    qint64 printId = 0;
    int jobId = 0;
};

/// A print left "submitting" by an earlier run of the relay, to be settled against the scheduler's jobs.
struct UnsettledSubmission
{
    qint64 printId = 0;
    QUuid submissionId;
};

/// What the scheduler knows of an unsettled submission: its job (0 for none) and the state the print takes,
/// with the reason of a print that failed or was cancelled for it.
struct SettledSubmission
{
    qint64 printId = 0;
    int jobId = 0;
    PrintState state = PrintState::failed;
    QString error;
};

/// A job's state as read from the scheduler; `message` is its reason for a failed job.
struct JobStateUpdate
{
    int jobId = 0;
    PrintState state = PrintState::queued;
    QString message;
};

Q_DECLARE_METATYPE(HistoryEntry)
