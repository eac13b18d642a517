#include "cupsjobtracker.h"

#include "historyentry.h"
#include "historylog.h"
#include "historystore.h"

#include <QCoreApplication>
#include <QHash>

#include <cups/cups.h>

#include <condition_variable>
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
            polling = poll();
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
