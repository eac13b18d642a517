#pragma once

// Private to the HTTP endpoint.

#include "executor.h"
#include "httpimageendpoint_p.h"
#include "httpimageserver.h"
#include "memorybudget.h"
#include "multipartreader.h"
#include "printform.h"
#include "refusalthrottle.h"
#include "requestledger.h"
#include "responseprocessor.h"

#include <microhttpd.h>

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

class HttpImageServer::Private
{
public:
    using Clock = std::chrono::steady_clock;
    struct Upload;

    /// What suspends and resumes connections: the event thread, the workers, task continuations and the
    /// budget's wakes. Shared, so that a late wake finds it after the server is gone and does nothing.
    struct Resumer
    {
        Resumer();
        ~Resumer();
        Resumer(const Resumer &) = delete;
        Resumer &operator=(const Resumer &) = delete;

        /// Suspends the upload's connection (on the event thread, in the access handler), with `mutex` held.
        void suspendLocked(Upload &upload);
        /// Resumes it if it is suspended and the server has not stopped, with `mutex` held, and wakes the
        /// event thread to serve it now; any thread.
        void resumeLocked(Upload &upload);

        std::mutex mutex;
        bool stopped = false;
        std::set<Upload *> suspendedUploads;
        /// An eventfd the event thread waits on beside the daemon's own: libmicrohttpd's loop, run from
        /// outside, does not wake for a resumed connection by itself, and a reply would wait for its next
        /// turn.
        int wakeFd = -1;
    };

    /// One connection, on the event thread: its address, the deadline that applies now and the rate of its
    /// body.
    struct Connection
    {
        int socket = -1;
        /// The client's address as a key (see addressOf).
        QByteArray address;
        std::optional<Clock::time_point> deadline;
        /// What was left of the deadline when the connection began to wait for memory.
        std::optional<Clock::duration> pausedDeadline;
        /// Waiting for a complete request head, at its place in awaitingHead (the oldest first).
        std::optional<std::list<Connection *>::iterator> awaiting;
        /// Shut down by the server (the library closes it at its next turn), or closed: no longer counted
        /// against the limits.
        bool closing = false;
        /// A body is under way and held to the minimum rate: since when the current window runs (none
        /// while the connection waits for memory) and what arrived in it.
        bool bodyUnderWay = false;
        std::optional<Clock::time_point> windowStart;
        qint64 windowBytes = 0;
    };

    /// One request on a connection. The event thread reads into it while it is receiving; a worker has it
    /// while it is suspended for its work; `suspended`, `woken` and `reply` are guarded by the resumer.
    struct Upload
    {
        enum class Stage
        {
            admission,
            receiving,
            discarding,
            working,
            replied,
        };
        MHD_Connection *connection = nullptr;
        Connection *connectionState = nullptr;
        Stage stage = Stage::admission;
        qint64 declaredLength = -1; // -1: chunked
        qint64 received = 0;
        bool tooLarge = false;
        bool malformed = false;
        /// Waited for memory longer than it may (set by the event thread before it resumes the upload).
        bool memoryWaitOver = false;
        std::optional<MemoryBudget::Reservation> reservation;
        std::optional<MemoryBudget::WaiterID> waiter;
        std::unique_ptr<PrintForm> form;
        std::unique_ptr<MultipartReader> reader;
        /// The request in the relay's ledger, from its head to its reply; null for what is not a print.
        std::shared_ptr<RequestLedger::Entry> entry;
        /// The app's address: what the memory budget holds it to, and identical requests join only their own
        /// app's.
        QByteArray address;

        bool suspended = false;
        bool woken = false;
        std::optional<ResponseProcessor::Reply> reply;
    };

    static MHD_Result accessHandler(void *cls, MHD_Connection *connection, const char *url,
        const char *method, const char *version, const char *uploadData, size_t *uploadDataSize,
        void **requestContext);
    static void requestCompleted(
        void *cls, MHD_Connection *connection, void **requestContext, MHD_RequestTerminationCode code);
    static void connectionNotified(
        void *cls, MHD_Connection *connection, void **socketContext, MHD_ConnectionNotificationCode code);

    MHD_Result handle(MHD_Connection *connection, const char *url, const char *method, const char *version,
        const char *uploadData, size_t *uploadDataSize, void **requestContext);
    /// Replies with the outcome of a request, once: only when its ledger entry lets it (see
    /// RequestLedger::Entry::claimReply).
    static void answer(const std::shared_ptr<Resumer> &resumer, Upload &upload,
        const std::shared_ptr<RequestLedger::Entry> &entry, ResponseProcessor::Reply reply);
    /// The request's reply once its print task (its own, or the one of the identical request it joined) ends.
    void answerWhenDone(const std::shared_ptr<Upload> &upload,
        const std::shared_ptr<RequestLedger::Entry> &entry, const VoidTask &task);
    MHD_Result begin(MHD_Connection *connection, const char *url, const char *method, const char *version,
        void **requestContext);
    /// Reserves room for the upload's next `size` bytes, a step ahead at most; false when it had to be
    /// suspended until bytes are given back.
    bool admit(const std::shared_ptr<Upload> &upload, qint64 size);
    /// Refuses what a client did, through the throttle.
    void refuse(const QByteArray &address, RequestRefusal::Reason reason);
    /// Closes a connection for `reason`: the library reads its end and closes it at its next turn.
    void close(Connection &connection, RequestRefusal::Reason reason);
    /// The connection no longer counts against the limits (it is closing).
    void stopCounting(Connection &connection);
    /// The connection no longer waits for a request head.
    void headArrived(Connection &connection);
    /// Stops the connection's deadline and rate window while it waits for memory, and runs them again.
    static void pauseClocks(Connection &connection);
    static void runClocks(Connection &connection);
    void receive(Upload &upload, const char *data, size_t size);
    MHD_Result finishReceiving(const std::shared_ptr<Upload> &upload);
    /// Queues the reply; with `close`, the connection is closed once it is sent (the rest of a body that
    /// comes with the request is not read).
    MHD_Result queueReply(
        MHD_Connection *connection, const ResponseProcessor::Reply &reply, bool close = false);
    void startWork(const std::shared_ptr<Upload> &upload);
    void work(const std::shared_ptr<Upload> &upload, const std::shared_ptr<RequestLedger::Entry> &held);
    /// Hands the reply to the event thread; any thread.
    static void complete(
        const std::shared_ptr<Resumer> &resumer, Upload &upload, ResponseProcessor::Reply reply);
    void runEvents();
    /// Waits (at most kEventWaitMs) until the daemon has something to serve or a connection was resumed.
    void waitForEvents();
    void enforceDeadlines();
    void stop();

    Private(std::shared_ptr<RequestLedger> ledger, const HttpImageServer::Limits &limits);

    std::shared_ptr<RequestLedger> ledger;
    const HttpImageServer::Limits limits;
    /// Connections served at once, and per client address (fixed when the server starts).
    unsigned connectionCap = 0;
    unsigned addressCap = 0;
    std::shared_ptr<HttpImageEndpoint> endpoint = std::make_shared<HttpImageEndpoint>();
    std::shared_ptr<Resumer> resumer = std::make_shared<Resumer>();
    ResponseProcessor processor;
    MemoryBudget &budget;
    OperationQueue workers { QStringLiteral("HTTP Print Requests"), HttpImageServer::kWorkerCount };
    MHD_Daemon *daemon = nullptr;
    int listeningSocket = -1;
    std::thread events;
    std::atomic<bool> stopping = false;
    // Requests handed to a worker whose reply has not been sent yet.
    std::atomic<int> working = 0;
    // The rest: event thread.
    std::set<Connection *> connections;
    /// Connections waiting for a complete request head, the oldest first: the first closed at the limit.
    std::list<Connection *> awaitingHead;
    /// Connections open and not closing, in all and by address.
    unsigned openConnections = 0;
    std::map<QByteArray, unsigned> connectionsByAddress;
    /// Requests waiting for memory, and since when.
    std::map<Upload *, Clock::time_point> memoryWaits;
    RefusalThrottle refusals;
};
