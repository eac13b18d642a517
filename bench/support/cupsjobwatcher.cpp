/*
 * Asks the scheduler over IPP which jobs a queue has and polls until they have ended. A query
 * takes one path: newRequest builds it for the queue, ask sends it over a connection kept between
 * calls and takes ownership of it, and the caller reads the answer. lastJobId and waitUntilEnded
 * both rest on jobsAfter. The id to wait from has to be taken before the jobs are submitted, or
 * they do not count as new.
 */
#include "cupsjobwatcher.h"

#include <cups/cups.h>

#include <algorithm>
#include <thread>

namespace {

struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};

struct IppDelete
{
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

constexpr int kConnectTimeoutMs = 30000;

} // namespace

// Holds the connection, which the first ask opens and later ones reuse, and the queue's URI, which
// the watcher's constructor must set before newRequest runs.
struct CupsJobWatcher::Connection
{
    std::unique_ptr<http_t, HttpClose> http;
    QByteArray printerUri;

    /// The answer to `request` (consumed), or nothing with the scheduler's reason in `error`.
    Ipp ask(ipp_t *request, QString &error)
    {
        if (!http) {
            http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                kConnectTimeoutMs, nullptr));
        }
        if (!http) {
            // cupsDoRequest frees the request it is given; on this path it is not reached, so the
            // request is freed here.
            ippDelete(request);
            error = QStringLiteral("cannot connect to the scheduler at %1")
                        .arg(QString::fromUtf8(cupsServer()));
            return nullptr;
        }
        Ipp response(cupsDoRequest(http.get(), request, "/"));
        // An answer may arrive and still be a refusal: the codes up to this one are IPP's
        // successful range.
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            error = QString::fromUtf8(cupsLastErrorString());
            return nullptr;
        }
        return response;
    }

    ipp_t *newRequest(ipp_op_t operation) const
    {
        ipp_t *request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    }
};

CupsJobWatcher::CupsJobWatcher(QString queue)
    : m_queue(std::move(queue))
    , m_connection(std::make_unique<Connection>())
{
    char uri[HTTP_MAX_URI];
    // The URI only names the queue; the connection itself goes to cupsServer().
    // HTTP_URI_CODING_ALL escapes the name, so a queue called "a b" becomes /printers/a%20b.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
        "/printers/%s", m_queue.toUtf8().constData());
    m_connection->printerUri = uri;
}

// Defined here because destroying the unique_ptr needs the complete Connection, which the header
// only declares.
CupsJobWatcher::~CupsJobWatcher() = default;

std::optional<int> CupsJobWatcher::lastJobId()
{
    QString error;
    const std::optional<std::vector<Job>> jobs = jobsAfter(0, error);
    if (!jobs) {
        return std::nullopt;
    }
    return jobs->empty() ? 0 : jobs->back().id;
}

std::optional<std::vector<CupsJobWatcher::Job>> CupsJobWatcher::jobsAfter(int afterId, QString &error)
{
    ipp_t *request = m_connection->newRequest(IPP_OP_GET_JOBS);
    // Without this, Get-Jobs lists only jobs that have not ended, and a finished one would not
    // show up.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // Only the jobs of interest travel: the history of the queue grows with every run.
    if (afterId > 0) {
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "first-job-id", afterId + 1);
    }
    static const char *const attributes[] = { "job-id", "job-state" };
    ippAddStrings(
        request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, attributes);
    const Ipp response = m_connection->ask(request, error);
    if (!response) {
        return std::nullopt;
    }
    std::vector<Job> jobs;
    Job job;
    // The jobs follow one another in the job group, each ended by a separator (a null group tag).
    for (ipp_attribute_t *attribute = ippFirstAttribute(response.get());;
         attribute = ippNextAttribute(response.get())) {
        // The end of the answer counts as a separator too, so the last job is stored before the
        // loop breaks.
        const char *name = attribute != nullptr ? ippGetName(attribute) : nullptr;
        if (name == nullptr) {
            // A job still at id 0 means none was read, as in an answer without jobs; it fails this
            // test for an afterId of 0 or more.
            if (job.id > afterId) {
                jobs.push_back(job);
            }
            job = Job();
            if (attribute == nullptr) {
                break;
            }
            continue;
        }
        if (ippGetGroupTag(attribute) != IPP_TAG_JOB) {
            continue;
        }
        if (qstrcmp(name, "job-id") == 0) {
            job.id = ippGetInteger(attribute, 0);
        } else if (qstrcmp(name, "job-state") == 0) {
            job.state = ippGetInteger(attribute, 0);
        }
    }
    // lastJobId takes the last element as the highest id, so the ascending order must stay.
    std::sort(jobs.begin(), jobs.end(), [](const Job &a, const Job &b) { return a.id < b.id; });
    return jobs;
}

std::optional<double> CupsJobWatcher::waitUntilEnded(
    int afterId, int count, Clock::time_point start, QString &error, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::optional<std::vector<Job>> jobs = jobsAfter(afterId, error);
        // Taken as soon as the answer is in; the result therefore includes the wait for this poll
        // and its round trip.
        const auto seen = Clock::now();
        if (!jobs) {
            return std::nullopt;
        }
        const bool allEnded = std::all_of(
            jobs->begin(), jobs->end(), [](const Job &job) { return job.state >= IPP_JSTATE_CANCELED; });
        // all_of is true for an empty list, so the count matters: with count 2 and one finished
        // job, the second has yet to appear and polling goes on.
        if (int(jobs->size()) >= count && allEnded) {
            for (const Job &job : *jobs) {
                if (job.state != IPP_JSTATE_COMPLETED) {
                    error = QStringLiteral("job %1 on %2 ended %3")
                                .arg(job.id)
                                .arg(m_queue)
                                .arg(job.state == IPP_JSTATE_CANCELED ? QStringLiteral("canceled")
                                                                      : QStringLiteral("aborted"));
                    return std::nullopt;
                }
            }
            return std::chrono::duration<double, std::milli>(seen - start).count();
        }
        // Checked only after an answer has been judged, so jobs found ended are reported even when
        // the deadline has just passed.
        if (seen > deadline) {
            error = QStringLiteral("%1 of %2 jobs on %3 ended within %4 s")
                        .arg(std::count_if(jobs->begin(), jobs->end(),
                            [](const Job &job) { return job.state >= IPP_JSTATE_CANCELED; }))
                        .arg(count)
                        .arg(m_queue)
                        .arg(timeout.count());
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

QStringList CupsJobWatcher::printerAttribute(const char *name)
{
    ipp_t *request = m_connection->newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, name);
    QString error;
    const Ipp response = m_connection->ask(request, error);
    QStringList values;
    // IPP_TAG_ZERO accepts any value type. After a failed request the attribute stays null, so the
    // loop adds nothing and the list comes back empty.
    ipp_attribute_t *attribute = response ? ippFindAttribute(response.get(), name, IPP_TAG_ZERO) : nullptr;
    for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
        values.append(QString::fromUtf8(ippGetString(attribute, i, nullptr)));
    }
    return values;
}
