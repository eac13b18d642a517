#include "cupsjobtracker.h"

#include "historyentry.h"
#include "historylog.h"
#include "historystore.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <cups/cups.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

const QString CupsJobTracker::kErrorDomain = QStringLiteral("HistoryJobTrackerErrorDomain");

namespace {

constexpr int kConnectTimeoutMs = 5000;

struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

QString cupsReason()
{
    return QStringLiteral("%1 (%2)").arg(
        QString::fromUtf8(cupsLastErrorString()), QString::fromLatin1(ippErrorString(cupsLastError())));
}

Ipp jobRequest(ipp_op_t operation, int jobId)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    Ipp request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

QString stringOf(ipp_t *response, const char *name)
{
    ipp_attribute_t *attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? QString::fromUtf8(ippGetString(attribute, 0, nullptr)) : QString();
}

PrintState stateOf(int jobState)
{
    switch (jobState) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
        return PrintState::queued;
    case IPP_JSTATE_PROCESSING:
    case IPP_JSTATE_STOPPED: // started, then the printer stopped: it goes on once the printer is back
        return PrintState::printing;
    case IPP_JSTATE_CANCELED:
        return PrintState::cancelled;
    case IPP_JSTATE_ABORTED:
        return PrintState::failed;
    default:
        return PrintState::completed;
    }
}

/// A job as Get-Jobs describes it.
struct SchedulerJob
{
    int id = 0;
    /// The document never arrived whole: the job waits for it ("job-incoming").
    bool incoming = false;
};

/// The scheduler's jobs by the submission id that ends their names. The scheduler leaves out the name of a
/// finished job whose attributes it has put away; those are only asked for one by one, when needed.
struct JobIndex
{
    QHash<QUuid, SchedulerJob> named;
    /// Newest first.
    QList<int> nameless;
};

const char *const kNamingAttributes[] = { "job-id", "job-name", "job-state-reasons" };
// How many finished jobs without a name in Get-Jobs are asked for theirs, newest first, at most.
constexpr int kMostNameLookups = 2000;

/// Reads one attribute of a job group into `job`; `submission` from its name, `named` once it had one.
void readJobAttribute(ipp_attribute_t *attribute, SchedulerJob &job, QUuid &submission, bool &named)
{
    // A submission id is a UUID's 36 characters, at the end of the job's name.
    constexpr qsizetype kIdLength = 36;
    const QLatin1String field(ippGetName(attribute));
    if (field == QLatin1String("job-id")) {
        job.id = ippGetInteger(attribute, 0);
    } else if (field == QLatin1String("job-name")) {
        named = true;
        submission = QUuid(QString::fromUtf8(ippGetString(attribute, 0, nullptr)).right(kIdLength));
    } else if (field == QLatin1String("job-state-reasons")) {
        for (int i = 0; i < ippGetCount(attribute); ++i) {
            job.incoming = job.incoming
                || QLatin1String(ippGetString(attribute, i, nullptr)) == QLatin1String("job-incoming");
        }
    }
}

Error trackerError(CupsJobTracker::CancelError code, const QString &description)
{
    return Error(CupsJobTracker::kErrorDomain, qint64(code), description);
}

} // namespace

class CupsJobTracker::Worker
{
public:
    explicit Worker(HistoryStore &store)
        : m_store(store)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        for (auto &[printId, source] : m_cancels) {
            source.setCancelled();
        }
    }

    void refresh()
    {
        {
            std::lock_guard guard(m_mutex);
            m_refresh = true;
        }
        m_wake.notify_all();
    }

    Task<Nothing> cancel(qint64 printId)
    {
        TaskCompletionSource<Nothing> source;
        {
            std::lock_guard guard(m_mutex);
            m_cancels.emplace_back(printId, source);
        }
        m_wake.notify_all();
        return source.task();
    }

private:
    using Cancel = std::pair<qint64, TaskCompletionSource<Nothing>>;

    void run()
    {
        cupsSetPasswordCB2(noPassword, nullptr);
        // Unfinished prints may be left from the last run: the first look is at once.
        bool polling = true;
        bool settled = false;
        Clock::time_point nextPoll = Clock::now();
        for (;;) {
            std::vector<Cancel> cancels;
            {
                std::unique_lock lock(m_mutex);
                const auto due = [&] { return m_stopping || m_refresh || !m_cancels.empty(); };
                if (polling) {
                    m_wake.wait_until(lock, nextPoll, due);
                } else {
                    m_wake.wait(lock, due);
                }
                if (m_stopping) {
                    break;
                }
                m_refresh = false;
                cancels.swap(m_cancels);
            }
            for (Cancel &cancel : cancels) {
                runCancel(cancel.first, cancel.second);
            }
            // Until the prints an earlier run left submitting are settled, the scheduler is asked again.
            settled = settled || settleSubmissions();
            polling = poll() || !settled;
            nextPoll = Clock::now() + kPollInterval;
        }
        m_http.reset();
    }

    http_t *connection()
    {
        if (!m_http) {
            m_http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                kConnectTimeoutMs, nullptr));
            if (!m_http) {
                qCWarning(lcHistory).noquote() << "history: cannot reach the print system:" << cupsReason();
            }
        }
        return m_http.get();
    }

    /// Reads the state of each unfinished job into the store; true while unfinished jobs remain.
    bool poll()
    {
        Task<QList<TrackedJob>> unfinished = m_store.unfinishedJobs();
        unfinished.waitUntilFinished();
        const QList<TrackedJob> jobs = unfinished.result().value_or(QList<TrackedJob>());
        if (jobs.isEmpty()) {
            return false;
        }
        // One request for every job the scheduler has not finished; only the tracked jobs not among them are
        // asked for one by one, for how they ended. (A request per tracked job made a run of queued prints
        // cost the scheduler and the relay a request per print for each print added.)
        const std::optional<QHash<int, int>> active = activeJobs();
        if (!active) {
            return true;
        }
        QList<JobStateUpdate> updates;
        bool remaining = false;
        for (const TrackedJob &job : jobs) {
            if (const auto it = active->constFind(job.jobId); it != active->cend()) {
                updates.append(JobStateUpdate { job.jobId, stateOf(*it), {} });
                remaining = remaining || isUnfinished(updates.back().state);
                continue;
            }
            std::optional<JobStateUpdate> update = readJob(job.jobId);
            if (!update) {
                // The scheduler is away; try again at the next poll.
                return true;
            }
            remaining = remaining || isUnfinished(update->state);
            updates.append(*update);
        }
        m_store.updateJobStates(std::move(updates)).waitUntilFinished();
        return remaining;
    }

    /// Settles the prints an earlier run left submitting (it ended between recording a print and hearing how
    /// its submission went): each takes the state of the job named with its submission id, a job still
    /// waiting for its document is cancelled (nobody will send it now), and a print without a job failed.
    /// False when the scheduler or the store could not be asked.
    bool settleSubmissions()
    {
        Task<QList<UnsettledSubmission>> unsettled = m_store.unsettledSubmissions();
        unsettled.waitUntilFinished();
        const QList<UnsettledSubmission> prints = unsettled.result().value_or(QList<UnsettledSubmission>());
        if (prints.isEmpty()) {
            return true;
        }
        std::optional<JobIndex> index = jobsBySubmission();
        if (!index) {
            return false;
        }
        QSet<QUuid> missing;
        for (const UnsettledSubmission &print : prints) {
            if (!print.submissionId.isNull() && !index->named.contains(print.submissionId)) {
                missing.insert(print.submissionId);
            }
        }
        for (int i = 0; i < index->nameless.size() && i < kMostNameLookups && !missing.isEmpty(); ++i) {
            const std::optional<std::pair<QUuid, SchedulerJob>> job = namedJob(index->nameless.at(i));
            if (!job) {
                return false;
            }
            if (missing.remove(job->first)) {
                index->named.insert(job->first, job->second);
            }
        }
        const QHash<QUuid, SchedulerJob> *jobs = &index->named;
        QList<SettledSubmission> settled;
        for (const UnsettledSubmission &print : prints) {
            const auto job = jobs->constFind(print.submissionId);
            if (print.submissionId.isNull() || job == jobs->cend()) {
                settled.append({ print.printId, 0, PrintState::failed,
                    QCoreApplication::translate(
                        "CupsJobTracker", "The relay stopped before this print reached the print system.") });
                continue;
            }
            if (job->incoming) {
                http_t *http = connection();
                if (!http) {
                    return false;
                }
                Ipp response(cupsDoRequest(http, jobRequest(IPP_OP_CANCEL_JOB, job->id).release(), "/jobs/"));
                if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
                    qCWarning(lcHistory).noquote()
                        << "history: cannot cancel the unfinished job" << job->id << ":" << cupsReason();
                    m_http.reset();
                    return false;
                }
                qCInfo(lcHistory) << "history: cancelled job" << job->id
                                  << "whose document the relay had not finished sending before it ended";
                settled.append({ print.printId, job->id, PrintState::cancelled,
                    QCoreApplication::translate("CupsJobTracker",
                        "The relay stopped while sending this print; its unfinished job was cancelled.") });
                continue;
            }
            std::optional<JobStateUpdate> update = readJob(job->id);
            if (!update) {
                return false;
            }
            settled.append({ print.printId, job->id, update->state, update->message });
        }
        qCInfo(lcHistory) << "history:" << settled.size() << "print(s) left from the last run settled";
        Task<Nothing> stored = m_store.settleSubmissions(std::move(settled));
        stored.waitUntilFinished();
        return stored.isCompleted();
    }

    /// Every job the scheduler knows, finished ones too (see JobIndex); nothing when the scheduler could not
    /// be asked.
    std::optional<JobIndex> jobsBySubmission()
    {
        http_t *http = connection();
        if (!http) {
            return std::nullopt;
        }
        Ipp request(ippNewRequest(IPP_OP_GET_JOBS));
        ippAddString(
            request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(
            request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
            int(std::size(kNamingAttributes)), nullptr, kNamingAttributes);
        Ipp response(cupsDoRequest(http, request.release(), "/"));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            qCWarning(lcHistory).noquote() << "history: cannot read the scheduler's jobs:" << cupsReason();
            m_http.reset();
            return std::nullopt;
        }
        JobIndex index;
        SchedulerJob job;
        QUuid submission;
        bool named = false;
        const auto keep = [&] {
            if (job.id > 0 && !named) {
                index.nameless.append(job.id);
            } else if (job.id > 0 && !submission.isNull()) {
                index.named.insert(submission, job);
            }
            job = SchedulerJob();
            submission = QUuid();
            named = false;
        };
        for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute;
             attribute = ippNextAttribute(response.get())) {
            if (ippGetGroupTag(attribute) != IPP_TAG_JOB || !ippGetName(attribute)) {
                keep();
                continue;
            }
            readJobAttribute(attribute, job, submission, named);
        }
        keep();
        std::sort(index.nameless.begin(), index.nameless.end(), std::greater<int>());
        return index;
    }

    /// One job's submission id (null when its name has none, or the scheduler no longer knows the job) and
    /// what settling needs of it; nothing when the scheduler could not be asked.
    std::optional<std::pair<QUuid, SchedulerJob>> namedJob(int jobId)
    {
        http_t *http = connection();
        if (!http) {
            return std::nullopt;
        }
        Ipp request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
            int(std::size(kNamingAttributes)), nullptr, kNamingAttributes);
        Ipp response(cupsDoRequest(http, request.release(), "/"));
        if (!response) {
            qCWarning(lcHistory).noquote() << "history: cannot read job" << jobId << ":" << cupsReason();
            m_http.reset();
            return std::nullopt;
        }
        SchedulerJob job;
        QUuid submission;
        bool named = false;
        if (ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute;
                 attribute = ippNextAttribute(response.get())) {
                if (ippGetGroupTag(attribute) == IPP_TAG_JOB && ippGetName(attribute)) {
                    readJobAttribute(attribute, job, submission, named);
                }
            }
        }
        job.id = jobId;
        return std::pair(submission, job);
    }

    /// The states of the jobs the scheduler has not finished, by job id; nothing when it could not be asked.
    std::optional<QHash<int, int>> activeJobs()
    {
        http_t *http = connection();
        if (!http) {
            return std::nullopt;
        }
        cups_job_t *list = nullptr;
        const int count = cupsGetJobs2(http, &list, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        if (count < 0) {
            qCWarning(lcHistory).noquote() << "history: cannot read the unfinished jobs:" << cupsReason();
            m_http.reset();
            return std::nullopt;
        }
        QHash<int, int> states;
        for (int i = 0; i < count; ++i) {
            states.insert(list[i].id, int(list[i].state));
        }
        cupsFreeJobs(count, list);
        return states;
    }

    /// The job's state, or nothing when the scheduler could not be asked.
    std::optional<JobStateUpdate> readJob(int jobId)
    {
        http_t *http = connection();
        if (!http) {
            return std::nullopt;
        }
        Ipp request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
        static const char *const kAttributes[]
            = { "job-state", "job-state-message", "job-printer-state-message", "job-state-reasons" };
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
            int(std::size(kAttributes)), nullptr, kAttributes);
        Ipp response(cupsDoRequest(http, request.release(), "/"));
        if (!response) {
            qCWarning(lcHistory).noquote() << "history: cannot read job" << jobId << ":" << cupsReason();
            m_http.reset();
            return std::nullopt;
        }
        if (ippGetStatusCode(response.get()) == IPP_STATUS_ERROR_NOT_FOUND) {
            // Purged from the scheduler's history: how it ended is not known any more.
            return JobStateUpdate { jobId, PrintState::failed,
                QCoreApplication::translate("CupsJobTracker", "The print system no longer knows this job.") };
        }
        if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            qCWarning(lcHistory).noquote()
                << "history: the print system refused to tell job" << jobId << ":" << cupsReason();
            return std::nullopt;
        }
        ipp_attribute_t *state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
        if (!state) {
            return std::nullopt;
        }
        JobStateUpdate update { jobId, stateOf(ippGetInteger(state, 0)), {} };
        if (update.state == PrintState::failed) {
            for (const char *name :
                { "job-printer-state-message", "job-state-message", "job-state-reasons" }) {
                update.message = stringOf(response.get(), name);
                if (!update.message.isEmpty()) {
                    break;
                }
            }
        }
        return update;
    }

    void runCancel(qint64 printId, TaskCompletionSource<Nothing> &source)
    {
        Task<QList<TrackedJob>> jobsTask = m_store.jobsOf(printId);
        jobsTask.waitUntilFinished();
        if (auto error = jobsTask.error()) {
            source.setError(*error);
            return;
        }
        QList<JobStateUpdate> cancelled;
        std::optional<Error> failure;
        const QList<TrackedJob> jobs = jobsTask.result().value_or(QList<TrackedJob>());
        for (const TrackedJob &job : jobs) {
            std::optional<JobStateUpdate> current = readJob(job.jobId);
            if (current && !isUnfinished(current->state)) {
                cancelled.append(*current);
                continue;
            }
            http_t *http = connection();
            if (!http) {
                failure = trackerError(CancelError::schedulerUnreachable,
                    QCoreApplication::translate("CupsJobTracker", "The print system cannot be reached."));
                break;
            }
            Ipp response(cupsDoRequest(http, jobRequest(IPP_OP_CANCEL_JOB, job.jobId).release(), "/jobs/"));
            if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
                const QString reason = cupsReason();
                qCWarning(lcHistory).noquote() << "history: cannot cancel job" << job.jobId << ":" << reason;
                if (!response) {
                    m_http.reset();
                }
                failure = trackerError(CancelError::refused,
                    QCoreApplication::translate(
                        "CupsJobTracker", "The print system did not cancel the print: %1")
                        .arg(reason));
                continue;
            }
            cancelled.append({ job.jobId, PrintState::cancelled, {} });
        }
        Task<Nothing> stored = m_store.updateJobStates(std::move(cancelled));
        stored.waitUntilFinished();
        if (failure) {
            source.setError(*failure);
        } else if (auto error = stored.error()) {
            source.setError(*error);
        } else {
            source.setResult(Nothing {});
        }
    }

    HistoryStore &m_store;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_refresh = false;
    std::vector<Cancel> m_cancels;

    // The worker thread's own.
    HttpConnection m_http;
};

CupsJobTracker::CupsJobTracker(HistoryStore &store, QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<Worker>(store))
{
    connect(&store, &HistoryStore::entryAdded, this, &CupsJobTracker::onEntryAdded);
    // A print recorded before its job was created has its job once the submission is through.
    connect(&store, &HistoryStore::entryChanged, this, [this](const HistoryEntry &entry) {
        if (entry.state == PrintState::queued) {
            onEntryAdded(entry);
        }
    });
}

CupsJobTracker::~CupsJobTracker() = default;

void CupsJobTracker::refresh()
{
    m_worker->refresh();
}

Task<Nothing> CupsJobTracker::cancel(qint64 printId)
{
    return m_worker->cancel(printId);
}

void CupsJobTracker::onEntryAdded(const HistoryEntry &entry)
{
    if (isUnfinished(entry.state) && !entry.jobIds.isEmpty()) {
        refresh();
    }
}
