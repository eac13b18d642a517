#include "httpimageendpoint_p.h"

#include "executor.h"
#include "printservererror.h"
#include "requestrefusal.h"

void HttpImageEndpoint::setPrintRequestHandler(PrintRequestHandler handler)
{
    std::optional<PrintRequestHandler> reporting;
    if (handler) {
        // A request the handler refuses as invalid (a print type that names no kind) is told to the operator
        // too; it always has its outcome when the handler returns.
        reporting = [handler = std::move(handler)](PrintRequest request) -> std::optional<VoidTask> {
            // Without the photo: the print may let go of it before the handler returns.
            const PrintRequest kept = request.described();
            std::optional<VoidTask> task = handler(std::move(request));
            if (task && task->isFailed()) {
                if (const std::optional<RequestRefusal> refusal
                    = RequestRefusal::fromHandlerOutcome(kept, task)) {
                    RequestRefusal::report(*refusal);
                }
            }
            return task;
        };
    } else {
        reporting = std::move(handler);
    }
    std::optional<PrintRequestHandler> previous;
    {
        std::lock_guard guard(m_mutex);
        previous = std::exchange(m_printRequestHandler, std::move(reporting));
    }
    // `previous` is released here, outside the lock: it may own what a request thread is about to lock.
}

std::optional<PrintRequestHandler> HttpImageEndpoint::printRequestHandler() const
{
    std::lock_guard guard(m_mutex);
    return m_printRequestHandler;
}

std::pair<VoidTask, quint64> HttpImageEndpoint::track(const VoidTask &task)
{
    TaskCompletionSource<Nothing> relay;
    quint64 id = 0;
    {
        std::lock_guard guard(m_mutex);
        if (m_closed) {
            relay.setError(PrintServerError::unknownPrintError());
            return { relay.task(), 0 };
        }
        id = ++m_nextID;
        m_waiting.emplace(id, relay);
    }
    task.continueWith(Executor::defaultExecutor(), [relay](const VoidTask &ended) {
        if (ended.isCompleted()) {
            relay.setResult(Nothing {});
        } else if (ended.isFailed()) {
            relay.setError(*ended.error());
        } else {
            relay.setCancelled();
        }
    });
    return { relay.task(), id };
}

void HttpImageEndpoint::untrack(quint64 id)
{
    std::lock_guard guard(m_mutex);
    m_waiting.erase(id);
}

void HttpImageEndpoint::close()
{
    std::map<quint64, TaskCompletionSource<Nothing>> waiting;
    {
        std::lock_guard guard(m_mutex);
        m_closed = true;
        waiting.swap(m_waiting);
    }
    for (auto &[id, relay] : waiting) {
        relay.setError(PrintServerError::unknownPrintError());
    }
}
