#pragma once

// Private to the HTTP endpoint: the pieces that touch cpp-httplib.

#include "httpimageserver.h"
#include "imagedecoder.h"
#include "responseprocessor.h"

#include <httplib.h>

#include <map>
#include <mutex>
#include <thread>

/// cpp-httplib's server with access to its listening socket, which it keeps to itself. Started and stopped by
/// the thread that owns the HttpImageServer; serves on its pool.
class HttpKitServer : public httplib::Server
{
public:
    /// Widens the accept queue beyond the kit's fixed 5, so that a burst of uploads is not turned away.
    void widenAcceptQueue() const;
    /// Closes the listening socket, which ends the accept loop whether or not it has begun.
    void stopListening();
};

/// The kit's thread pool, its threads at background priority: a burst of uploads decoding photos must not
/// slow the user interface or the printing. Fed by the kit's accept thread; runs the requests.
class BackgroundThreadPool : public httplib::TaskQueue
{
public:
    explicit BackgroundThreadPool(std::size_t threadCount)
        : m_pool(threadCount)
    { }
    void enqueue(std::function<void()> work) override;
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
};

/// What the route reaches of the endpoint, and only weakly: the installed handler, and the requests that are
/// waiting for their task, so that tearing the endpoint down can answer them instead of waiting for ever.
/// Any thread.
class HttpImageEndpoint
{
public:
    void setPrintRequestHandler(PrintRequestHandler handler);
    std::optional<PrintRequestHandler> printRequestHandler() const;

    /// A task that ends as `task` does, or fails with PrintServerError::internalError once the endpoint
    /// closes. Pass the returned id to untrack when the reply has been made.
    std::pair<VoidTask, quint64> track(const VoidTask &task);
    void untrack(quint64 id);
    /// Fails every task still tracked; later tracks fail at once.
    void close();

private:
    mutable std::mutex m_mutex;
    std::optional<PrintRequestHandler> m_printRequestHandler;
    std::map<quint64, TaskCompletionSource<Nothing>> m_waiting;
    quint64 m_nextID = 0;
    bool m_closed = false;
};

class HttpImageServer::Private
{
public:
    /// The route "/print/image": reads the form, builds the request, calls the handler and waits for its
    /// task.
    static void handlePrintImage(const std::weak_ptr<HttpImageEndpoint> &weakEndpoint,
        const ResponseProcessor &processor, const httplib::Request &request, httplib::Response &response,
        const httplib::ContentReader &contentReader);

    std::shared_ptr<HttpImageEndpoint> endpoint = std::make_shared<HttpImageEndpoint>();
    std::unique_ptr<HttpKitServer> server = std::make_unique<HttpKitServer>();
    std::thread listener;
};
