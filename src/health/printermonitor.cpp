/*
 * Watches print queues on a worker thread and keeps a copy of their state for the monitor's own
 * thread. The worker holds one scheduler connection and loops: take over requests, connect, run
 * resumes, subscribe, read the queues if something calls for it, then ask for events. Events carry
 * no state into the program; they only cause a new read. What differs from the last publication is
 * posted to applyHealth, which stores it and emits healthChanged. Callers' wishes go the other way
 * through fields under one mutex, and a failed connection is dropped and rebuilt on the next turn.
 */
#include "printermonitor.h"

#include "healthlog.h"

#include <QCoreApplication>
#include <QPointer>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString PrinterMonitor::kErrorDomain = QStringLiteral("PrinterHealthErrorDomain");

namespace {

constexpr int kConnectTimeoutMs = 5000;
// One Get-Notifications, and at most one read of the queues after events, every half second: cheap for the
// scheduler and for us, and well inside the two seconds the relay has to notice a printer that stopped.
constexpr auto kPollInterval = 500ms;
// Everything is read anew now and then even without events, in case one was lost.
constexpr auto kFullRefreshInterval = 30s;
constexpr int kLeaseSeconds = 600;
// Renewal falls due after half the lease, so a late or slow cycle still has about 300 of the 600
// seconds in hand.
constexpr auto kLeaseRenewal = 300s;
// The delay doubles after each failed connection: 500 ms, 1 s, 2 s, 4 s, then 5 s, because 8 s is
// cut to kLongestRetry. A successful connection starts it over.
constexpr auto kFirstRetry = 500ms;
constexpr auto kLongestRetry = 5s;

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

HttpConnection connectToScheduler()
{
    return HttpConnection(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

// Classes are addressed by this path too. The name goes in as UTF-8 and is then percent-encoded,
// so "Büro" ends as "B%C3%BCro".
QByteArray printerUri(const QString &queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
        "/printers/%s", queue.toUtf8().constData());
    return QByteArray(uri);
}

/// The scheduler as a whole, for the subscription that covers every queue.
QByteArray serverUri()
{
    char uri[HTTP_MAX_URI];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/");
    return QByteArray(uri);
}

// ippNewRequest has already put in charset and language, and IPP expects the target URI right
// after them, so further attributes must be added after this returns. The user name is also what
// "my-jobs" in readJobs is matched against.
Ipp newRequest(ipp_op_t operation, const QByteArray &uri)
{
    Ipp request(ippNewRequest(operation));
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// libcups keeps its last error per thread and each request replaces it, so call this on the thread
// of the failed request and before sending another.
QString cupsReason()
{
    return QStringLiteral("%1 (%2)").arg(
        QString::fromUtf8(cupsLastErrorString()), QString::fromLatin1(ippErrorString(cupsLastError())));
}

// A missing attribute has a count of zero and gives an empty list, so callers pass the result of
// ippFindAttribute unchecked.
QStringList strings(ipp_attribute_t *attribute)
{
    QStringList values;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        values.append(QString::fromUtf8(ippGetString(attribute, i, nullptr)));
    }
    return values;
}

/// The outcome of one request: the response, or why there is none.
enum class Reach
{
    answered,
    queueMissing,
    unreachable
};

/// A reply the scheduler gave (any status), or nothing when the connection failed.
Ipp send(http_t *http, Ipp request, const char *resource = "/")
{
    // cupsDoRequest frees the request whatever the outcome, hence release(): keeping ownership
    // here would free it twice.
    return Ipp(cupsDoRequest(http, request.release(), resource));
}

bool lostConnection(const Ipp &response)
{
    // libcups answers a request it could not send or read with no response at all.
    return !response;
}

// Never asks anyone for a password: the relay has nobody at a terminal. libcups keeps the callback per
// thread.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

} // namespace

// The public methods are called from outside and only leave a note under m_mutex; the private ones
// run on the worker thread, so the connection and the subscription need no lock.
class PrinterMonitor::Worker
{
public:
    explicit Worker(PrinterMonitor *monitor)
        : m_monitor(monitor)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            // Set under the mutex so that the worker cannot test its wait condition just before
            // the change and then miss the notification.
            std::lock_guard guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Replaces the whole list; if called twice before the worker looks, only the later list is
    // used. Even an equal list causes a fresh read.
    void setQueues(const QStringList &queues)
    {
        {
            std::lock_guard guard(m_mutex);
            m_queues = queues;
            m_queuesChanged = true;
        }
        m_wake.notify_all();
    }

    // Only queues the request. The worker thread settles it later: in runResume, or in run() when
    // no connection can be made.
    Task<Nothing> resume(const QString &queue)
    {
        TaskCompletionSource<Nothing> source;
        {
            std::lock_guard guard(m_mutex);
            m_resumes.emplace_back(queue, source);
        }
        m_wake.notify_all();
        return source.task();
    }

private:
    using Resume = std::pair<QString, TaskCompletionSource<Nothing>>;

    void run();
    /// Sleeps until `deadline` or until something is asked of the worker; false once it must stop.
    bool waitUntil(Clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        // The condition also catches a request left while the worker was busy, when nobody was
        // waiting for the notification; the wait then ends at once. run() has to clear the flag
        // and the list each turn, or it would never sleep again.
        m_wake.wait_until(
            lock, deadline, [this] { return m_stopping || m_queuesChanged || !m_resumes.empty(); });
        return !m_stopping;
    }

    bool subscribe(http_t *http);
    void renewLease(http_t *http);
    void cancelSubscription(http_t *http);
    /// Get-Notifications: true when events came in; `lost` when the connection failed.
    bool fetchEvents(http_t *http, bool &lost);
    std::pair<Reach, PrinterHealth> readQueue(http_t *http, const QString &queue, bool withMembers);
    PrinterJobCounts readJobs(http_t *http, const QByteArray &uri);
    bool queuedJobHasMessage(http_t *http, const QByteArray &uri, const QString &message);
    /// Reads every watched queue; false when the connection failed on the way.
    bool refresh(http_t *http, const QStringList &queues);
    void publishUnreachable(const QStringList &queues);
    void publish(std::vector<PrinterHealth> healths);
    void runResume(http_t *http, Resume &resume);

    // Not owned. It outlives this object because ~PrinterMonitor destroys the worker first.
    PrinterMonitor *m_monitor;
    std::thread m_thread;

    // Guards the fields from m_stopping to m_resumes; never held during a request to the
    // scheduler.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_queuesChanged = false;
    QStringList m_queues;
    std::vector<Resume> m_resumes;

    // The worker thread's own.
    int m_subscriptionId = 0;
    int m_nextSequence = 1;
    Clock::time_point m_leaseRenewal;
    std::map<QString, PrinterHealth> m_published;
};

// A lost connection starts the loop again, and the new connection forces a new subscription and a
// full read, so nothing learned over the old one has to be repaired.
void PrinterMonitor::Worker::run()
{
    cupsSetPasswordCB2(noPassword, nullptr);

    HttpConnection http;
    auto retryDelay = kFirstRetry;
    bool refreshNeeded = true;
    bool wasReachable = true;
    Clock::time_point lastRefresh;
    QStringList queues;

    while (true) {
        // Requests are moved out under the lock and worked on after it is released, so setQueues
        // and resume never wait for the network.
        std::vector<Resume> resumes;
        {
            std::lock_guard guard(m_mutex);
            if (m_stopping) {
                break;
            }
            if (m_queuesChanged) {
                queues = m_queues;
                m_queuesChanged = false;
                refreshNeeded = true;
            }
            resumes.swap(m_resumes);
        }

        if (!http) {
            http = connectToScheduler();
            if (!http) {
                if (wasReachable) {
                    qCWarning(lcHealth).noquote() << "Cannot reach the scheduler:" << cupsReason();
                    wasReachable = false;
                }
                publishUnreachable(queues);
                for (Resume &resume : resumes) {
                    resume.second.setError(Error(kErrorDomain, int(ResumeError::schedulerUnreachable),
                        QCoreApplication::translate("PrinterMonitor",
                            "The printing system of this computer does not answer. Start it (CUPS) and try "
                            "again.")));
                }
                if (!waitUntil(Clock::now() + retryDelay)) {
                    break;
                }
                retryDelay = std::min<std::chrono::milliseconds>(retryDelay * 2, kLongestRetry);
                continue;
            }
            if (!wasReachable) {
                qCInfo(lcHealth) << "The scheduler answers again";
            }
            wasReachable = true;
            retryDelay = kFirstRetry;
            // A scheduler that was away may have forgotten the subscription, and missed events are lost
            // anyway.
            m_subscriptionId = 0;
            refreshNeeded = true;
        }

        // Done before the refresh so that the same cycle reads the effect. The task settles first,
        // though, so health() may still give the old state to a caller that continues from it.
        for (Resume &resume : resumes) {
            runResume(http.get(), resume);
            refreshNeeded = true;
        }

        // Subscribing comes before reading: a change during the read is then reported as an event,
        // instead of falling between the two.
        if (m_subscriptionId == 0 && !subscribe(http.get())) {
            http.reset();
            continue;
        }
        if (Clock::now() >= m_leaseRenewal) {
            renewLease(http.get());
        }

        // Taken before the requests so that their time counts towards the interval: if they need
        // 200 ms, the wait below is 300 ms, and after 600 ms it ends at once.
        const Clock::time_point cycleStart = Clock::now();
        if (refreshNeeded || cycleStart - lastRefresh >= kFullRefreshInterval) {
            if (!refresh(http.get(), queues)) {
                http.reset();
                continue;
            }
            refreshNeeded = false;
            lastRefresh = cycleStart;
        }

        bool lost = false;
        if (fetchEvents(http.get(), lost)) {
            // Read on the next cycle, not at once: a burst of jobs brings events all the time, and every
            // read of the queues costs the scheduler more the more jobs it keeps.
            refreshNeeded = true;
        } else if (lost) {
            http.reset();
            continue;
        }
        if (!waitUntil(cycleStart + kPollInterval)) {
            break;
        }
    }

    if (http) {
        cancelSubscription(http.get());
    }
}

// True means that the connection still works, not that a subscription exists: after a refusal the
// id stays 0, and run() tries again next cycle.
bool PrinterMonitor::Worker::subscribe(http_t *http)
{
    Ipp request = newRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, serverUri());
    // A subscription to the scheduler as a whole ("ipp://localhost/"): every queue, classes and their
    // printers alike, and queues added or removed later.
    static const char *const events[] = { "printer-state-changed", "printer-stopped",
        "printer-config-changed", "printer-modified", "printer-added", "printer-deleted", "job-created",
        "job-state-changed", "job-completed", "job-stopped" };
    ippAddString(
        request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    ippAddStrings(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
        int(std::size(events)), nullptr, events);
    ippAddInteger(
        request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    const Ipp response = send(http, std::move(request));
    if (lostConnection(response)) {
        return false;
    }
    ipp_attribute_t *id = ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER);
    // The success codes used here run up to IPP_STATUS_OK_EVENTS_COMPLETE, so a greater status is
    // a refusal. A reply without an id is treated alike, since no events could be fetched with it.
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE || id == nullptr) {
        // Without a subscription the full reads every kFullRefreshInterval still see changes, only later;
        // the next cycle tries again.
        qCWarning(lcHealth).noquote()
            << "The scheduler refused a subscription to printer events:" << cupsReason();
        return true;
    }
    m_subscriptionId = ippGetInteger(id, 0);
    // Event numbers belong to one subscription. Keeping, say, 40 from the previous one would hide
    // the first events of this one.
    m_nextSequence = 1;
    m_leaseRenewal = Clock::now() + kLeaseRenewal;
    qCDebug(lcHealth) << "Subscribed to printer events, subscription" << m_subscriptionId;
    return true;
}

// The deadline moves before the request, so a failed renewal is not repeated every cycle. A
// refusal sets the id to 0, which makes run() subscribe anew; with no response the id stays.
void PrinterMonitor::Worker::renewLease(http_t *http)
{
    m_leaseRenewal = Clock::now() + kLeaseRenewal;
    if (m_subscriptionId == 0) {
        return;
    }
    Ipp request = newRequest(IPP_OP_RENEW_SUBSCRIPTION, serverUri());
    ippAddInteger(
        request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", m_subscriptionId);
    ippAddInteger(
        request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", kLeaseSeconds);
    const Ipp response = send(http, std::move(request));
    if (response && ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        m_subscriptionId = 0;
    }
}

void PrinterMonitor::Worker::cancelSubscription(http_t *http)
{
    if (m_subscriptionId == 0) {
        return;
    }
    Ipp request = newRequest(IPP_OP_CANCEL_SUBSCRIPTION, serverUri());
    ippAddInteger(
        request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", m_subscriptionId);
    send(http, std::move(request));
    m_subscriptionId = 0;
}

// True also when the subscription is gone, because events may have been missed and the queues must
// be read again. `lost` is set here but never cleared, so the caller passes it in as false.
bool PrinterMonitor::Worker::fetchEvents(http_t *http, bool &lost)
{
    if (m_subscriptionId == 0) {
        return false;
    }
    Ipp request = newRequest(IPP_OP_GET_NOTIFICATIONS, serverUri());
    ippAddInteger(
        request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", m_subscriptionId);
    ippAddInteger(
        request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", m_nextSequence);
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "notify-wait", 1);
    const Ipp response = send(http, std::move(request));
    if (lostConnection(response)) {
        lost = true;
        return false;
    }
    const ipp_status_t status = ippGetStatusCode(response.get());
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        // The lease ran out or the scheduler forgot it: subscribe again and read everything.
        qCDebug(lcHealth) << "Subscription" << m_subscriptionId << "is gone";
        m_subscriptionId = 0;
        return true;
    }
    bool events = false;
    for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute != nullptr;
         attribute = ippNextAttribute(response.get())) {
        if (ippGetGroupTag(attribute) == IPP_TAG_EVENT_NOTIFICATION
            && qstrcmp(ippGetName(attribute), "notify-sequence-number") == 0) {
            // With events 7, 8 and 9 in the answer this ends at 10, whatever their order, and the
            // next request starts there.
            m_nextSequence = std::max(m_nextSequence, ippGetInteger(attribute, 0) + 1);
            events = true;
        }
    }
    return events;
}

// Takes up to three requests for the queue itself: attributes, job counts and, when it is stopped
// with a message, the messages of its waiting jobs. Members are then read by the same method with
// `withMembers` false, which limits the recursion to one level.
std::pair<Reach, PrinterHealth> PrinterMonitor::Worker::readQueue(
    http_t *http, const QString &queue, bool withMembers)
{
    PrinterHealth health;
    health.queue = queue;
    static const char *const attributes[] = { "printer-name", "printer-state", "printer-state-reasons",
        "printer-state-message", "printer-is-accepting-jobs", "printer-type", "member-names", "marker-names",
        "marker-colors", "marker-types", "marker-levels" };
    const QByteArray uri = printerUri(queue);
    Ipp request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        int(std::size(attributes)), nullptr, attributes);
    const Ipp response = send(http, std::move(request));
    if (lostConnection(response)) {
        health.availability = PrinterHealth::Availability::schedulerUnreachable;
        return { Reach::unreachable, health };
    }
    if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        health.availability = PrinterHealth::Availability::queueMissing;
        return { Reach::queueMissing, health };
    }
    ipp_t *r = response.get();
    health.availability = PrinterHealth::Availability::available;
    // A missing attribute reads as 0 and so ends as idle, like any value not named here.
    switch (ippGetInteger(ippFindAttribute(r, "printer-state", IPP_TAG_ENUM), 0)) {
    case IPP_PSTATE_PROCESSING:
        health.state = PrinterHealth::State::processing;
        break;
    case IPP_PSTATE_STOPPED:
        health.state = PrinterHealth::State::stopped;
        break;
    default:
        health.state = PrinterHealth::State::idle;
        break;
    }
    health.stateReasons = strings(ippFindAttribute(r, "printer-state-reasons", IPP_TAG_KEYWORD));
    health.stateReasons.removeAll(QStringLiteral("none"));
    health.stateMessage = QString::fromUtf8(
        ippGetString(ippFindAttribute(r, "printer-state-message", IPP_TAG_TEXT), 0, nullptr));
    health.acceptingJobs
        = ippGetBoolean(ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN), 0);
    health.isClass
        = (ippGetInteger(ippFindAttribute(r, "printer-type", IPP_TAG_ENUM), 0) & CUPS_PRINTER_CLASS) != 0;

    const QStringList names = strings(ippFindAttribute(r, "marker-names", IPP_TAG_NAME));
    const QStringList colors = strings(ippFindAttribute(r, "marker-colors", IPP_TAG_NAME));
    const QStringList types = strings(ippFindAttribute(r, "marker-types", IPP_TAG_KEYWORD));
    ipp_attribute_t *levels = ippFindAttribute(r, "marker-levels", IPP_TAG_INTEGER);
    // The names decide how many markers there are; the other lists are matched by position and may
    // be shorter. With three names and two levels the third marker gets level -1, and a missing
    // color or type is left empty.
    for (qsizetype i = 0; i < names.size(); ++i) {
        health.markers.push_back({ names[i], colors.value(i), types.value(i),
            i < ippGetCount(levels) ? ippGetInteger(levels, int(i)) : -1 });
    }
    const QStringList members = strings(ippFindAttribute(r, "member-names", IPP_TAG_NAME));

    health.jobs = readJobs(http, uri);
    if (health.state == PrinterHealth::State::stopped && !health.stateMessage.isEmpty()) {
        health.messageFromPrinter = queuedJobHasMessage(http, uri, health.stateMessage);
    }
    if (withMembers) {
        for (const QString &member : members) {
            auto [reach, memberHealth] = readQueue(http, member, false);
            // One unreachable member makes the whole class unreachable, so refresh drops the
            // half-read result. A missing member is kept, with its own availability.
            if (reach == Reach::unreachable) {
                return { reach, health };
            }
            health.members.push_back(std::move(memberHealth));
        }
    }
    return { Reach::answered, health };
}

// Walks the flat list of attributes, collecting the id and state of one job until the separator,
// then counts it. Example: job 12 completed, separator, job 9 completed gives completed = 2 and
// completedIds 9, 12.
PrinterJobCounts PrinterMonitor::Worker::readJobs(http_t *http, const QByteArray &uri)
{
    PrinterJobCounts counts;
    Ipp request = newRequest(IPP_OP_GET_JOBS, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddBoolean(request.get(), IPP_TAG_OPERATION, "my-jobs", 1);
    static const char *const kJobAttributes[] = { "job-id", "job-state" };
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
        std::size(kJobAttributes), nullptr, kJobAttributes);
    const Ipp response = send(http, std::move(request));
    int jobId = 0;
    int jobState = 0;
    const auto countJob = [&] {
        switch (jobState) {
        case IPP_JSTATE_PENDING:
            ++counts.pending;
            break;
        case IPP_JSTATE_HELD:
            ++counts.held;
            break;
        case IPP_JSTATE_PROCESSING:
            ++counts.processing;
            break;
        case IPP_JSTATE_STOPPED:
            ++counts.stopped;
            break;
        case IPP_JSTATE_CANCELED:
            ++counts.cancelled;
            break;
        case IPP_JSTATE_ABORTED:
            ++counts.aborted;
            break;
        case IPP_JSTATE_COMPLETED:
            ++counts.completed;
            if (jobId > 0) {
                counts.completedIds.push_back(jobId);
            }
            break;
        }
        // Cleared so that a job lacking one of the two attributes does not inherit it from the job
        // before. State 0 matches no case, so a separator with no job before it counts nothing.
        jobId = 0;
        jobState = 0;
    };
    // One group of attributes per job, each ended by a separator (an attribute without a name).
    for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute != nullptr;
         attribute = ippNextAttribute(response.get())) {
        const char *name = ippGetName(attribute);
        if (name == nullptr) {
            countJob();
        } else if (ippGetGroupTag(attribute) != IPP_TAG_JOB) {
            continue;
        } else if (std::strcmp(name, "job-id") == 0) {
            jobId = ippGetInteger(attribute, 0);
        } else if (std::strcmp(name, "job-state") == 0) {
            jobState = ippGetInteger(attribute, 0);
        }
    }
    // The last job may have no separator after it.
    countJob();
    // The order also matters to the comparison in publish: the same jobs listed in another order
    // would look like a change.
    std::sort(counts.completedIds.begin(), counts.completedIds.end());
    return counts;
}

// Looks for an exact match. If the queue says "Out of ribbon" and a waiting job carries the same
// text, the result is true; a pause whose text is on no job gives false.
bool PrinterMonitor::Worker::queuedJobHasMessage(http_t *http, const QByteArray &uri, const QString &message)
{
    // Anyone's jobs: the job the backend gave back need not be the relay's.
    Ipp request = newRequest(IPP_OP_GET_JOBS, uri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
        "job-printer-state-message");
    const Ipp response = send(http, std::move(request));
    for (ipp_attribute_t *text = ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT);
         text != nullptr;
         text = ippFindNextAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        if (QString::fromUtf8(ippGetString(text, 0, nullptr)) == message) {
            return true;
        }
    }
    return false;
}

// All or nothing: if the connection fails half-way, no queue is published, and run() reconnects
// and reads them all again.
bool PrinterMonitor::Worker::refresh(http_t *http, const QStringList &queues)
{
    std::vector<PrinterHealth> healths;
    for (const QString &queue : queues) {
        auto [reach, health] = readQueue(http, queue, true);
        if (reach == Reach::unreachable) {
            return false;
        }
        healths.push_back(std::move(health));
    }
    publish(std::move(healths));
    return true;
}

// Called at every failed attempt; since publish skips equal states, an outage is not announced
// again at each retry.
void PrinterMonitor::Worker::publishUnreachable(const QStringList &queues)
{
    std::vector<PrinterHealth> healths;
    for (const QString &queue : queues) {
        PrinterHealth health;
        health.queue = queue;
        health.availability = PrinterHealth::Availability::schedulerUnreachable;
        healths.push_back(std::move(health));
    }
    publish(std::move(healths));
}

void PrinterMonitor::Worker::publish(std::vector<PrinterHealth> healths)
{
    QList<PrinterHealth> changed;
    for (PrinterHealth &health : healths) {
        auto known = m_published.find(health.queue);
        if (known != m_published.end() && known->second == health) {
            continue;
        }
        m_published[health.queue] = health;
        changed.append(std::move(health));
    }
    if (changed.isEmpty()) {
        return;
    }
    // Queued to the main thread; dropped there if the monitor is gone by then.
    QMetaObject::invokeMethod(
        m_monitor, [monitor = m_monitor, changed] { monitor->applyHealth(changed); }, Qt::QueuedConnection);
}

// Reads the queue afresh, since the last published state may be old, and does only what that state
// calls for. A printer that already runs and accepts jobs needs no operation and succeeds at once.
// The first failure ends the work; steps already done are not undone.
void PrinterMonitor::Worker::runResume(http_t *http, Resume &resume)
{
    const QString &queue = resume.first;
    TaskCompletionSource<Nothing> &source = resume.second;
    const auto fail = [&](ResumeError code, const QString &text) {
        qCWarning(lcHealth).noquote()
            << QStringLiteral("Could not resume queue \"%1\": %2").arg(queue, cupsReason());
        source.setError(Error(kErrorDomain, int(code), text));
    };

    auto [reach, health] = readQueue(http, queue, true);
    if (reach == Reach::unreachable) {
        fail(ResumeError::schedulerUnreachable,
            QCoreApplication::translate("PrinterMonitor",
                "The printing system of this computer does not answer. Start it (CUPS) and try again."));
        return;
    }
    if (reach == Reach::queueMissing) {
        //: %1 is the name of a printer queue.
        fail(ResumeError::queueMissing,
            QCoreApplication::translate("PrinterMonitor", "There is no printer \"%1\" on this computer.")
                .arg(queue));
        return;
    }

    // Members come before the class, so the class is restarted when its printers have been
    // resumed. For a stopped class that accepts jobs and has one stopped member: resume the
    // member, then the class. A missing member has the default state idle and is passed over.
    std::vector<std::pair<QString, ipp_op_t>> operations;
    for (const PrinterHealth &member : health.members) {
        if (member.state == PrinterHealth::State::stopped) {
            operations.emplace_back(member.queue, IPP_OP_RESUME_PRINTER);
        }
    }
    if (health.state == PrinterHealth::State::stopped) {
        operations.emplace_back(queue, IPP_OP_RESUME_PRINTER);
    }
    if (!health.acceptingJobs) {
        operations.emplace_back(queue, IPP_OP_CUPS_ACCEPT_JOBS);
    }
    for (const auto &[name, operation] : operations) {
        // Administration goes to /admin/; over the local socket the scheduler knows the user by the socket's
        // peer credentials and allows the members of its SystemGroup (lpadmin on Debian).
        const Ipp response = send(http, newRequest(operation, printerUri(name)), "/admin/");
        // A refusal may come as a bare HTTP status without an IPP response; libcups then says why in its
        // last error.
        const ipp_status_t status = response ? ippGetStatusCode(response.get()) : cupsLastError();
        // Comes before the test for a missing response: a refusal with a bare HTTP status has none
        // either and would be reported as an unreachable scheduler.
        if (status == IPP_STATUS_ERROR_FORBIDDEN || status == IPP_STATUS_ERROR_NOT_AUTHORIZED
            || status == IPP_STATUS_ERROR_NOT_AUTHENTICATED) {
            //: Shown when the relay may not restart a stopped printer. The command is typed as is.
            fail(ResumeError::notAllowed,
                QCoreApplication::translate("PrinterMonitor",
                    "This user may not restart printers. Add your user to the lpadmin group (sudo usermod "
                    "-aG "
                    "lpadmin $USER), log out and in again."));
            return;
        }
        if (lostConnection(response)) {
            fail(ResumeError::schedulerUnreachable,
                QCoreApplication::translate("PrinterMonitor",
                    "The printing system of this computer does not answer. Start it (CUPS) and try again."));
            return;
        }
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            //: %1 is the name of a printer queue, %2 the printing system's own explanation.
            fail(ResumeError::failed,
                QCoreApplication::translate("PrinterMonitor", "The printer \"%1\" could not be restarted: %2")
                    .arg(name, QString::fromUtf8(cupsLastErrorString())));
            return;
        }
    }
    qCInfo(lcHealth).noquote() << QStringLiteral("Resumed queue \"%1\"").arg(queue);
    source.setResult(Nothing {});
}

// The worker gets `this` while the object is still being built. It only posts queued calls to it,
// which run later from the event loop.
PrinterMonitor::PrinterMonitor(QObject *parent)
    : QObject(parent)
    , m_worker(std::make_unique<Worker>(this))
{ }

PrinterMonitor::~PrinterMonitor()
{
    // Joins the worker while the QObject part is still whole, since the thread may be posting to
    // it until then.
    m_worker.reset();
}

// States of dropped queues are forgotten here at once, so health() answers unknown for them
// without waiting for the worker.
void PrinterMonitor::setQueues(const QStringList &queues)
{
    m_queues = queues;
    m_queues.removeDuplicates();
    for (auto it = m_health.begin(); it != m_health.end();) {
        it = m_queues.contains(it.key()) ? std::next(it) : m_health.erase(it);
    }
    m_worker->setQueues(m_queues);
}

// Answers from the stored copy without asking the scheduler. A queue not read yet, or not watched,
// comes back with its name and availability unknown.
PrinterHealth PrinterMonitor::health(const QString &queue) const
{
    const auto it = m_health.constFind(queue);
    if (it != m_health.constEnd()) {
        return *it;
    }
    PrinterHealth unknown;
    unknown.queue = queue;
    return unknown;
}

Task<Nothing> PrinterMonitor::resumeQueue(const QString &queue)
{
    return m_worker->resume(queue);
}

// May run after setQueues has dropped a queue that the worker was still reading, so results for
// queues no longer watched are ignored.
void PrinterMonitor::applyHealth(const QList<PrinterHealth> &changed)
{
    for (const PrinterHealth &health : changed) {
        if (!m_queues.contains(health.queue) || m_health.value(health.queue) == health) {
            continue;
        }
        // Stored before the signal, so that a slot calling health() gets the new state.
        m_health.insert(health.queue, health);
        Q_EMIT healthChanged(health.queue);
    }
}
