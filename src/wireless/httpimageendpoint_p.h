#pragma once

// Private to the HTTP endpoint.

#include "printserver.h"
#include "task.h"

#include <QtGlobal>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

/// What the route reaches of the endpoint, and only weakly: the installed handler, and the requests that are
/// waiting for their task, so that tearing the endpoint down can answer them instead of waiting for ever.
/// Any thread.
class HttpImageEndpoint
{
public:
    void setPrintRequestHandler(PrintRequestHandler handler);
    std::optional<PrintRequestHandler> printRequestHandler() const;

    /// A task that ends as `task` does, or fails with PrintServerError::unknownPrintError once the endpoint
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
