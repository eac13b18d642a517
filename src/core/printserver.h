#pragma once

#include "printrequest.h"
#include "task.h"

#include <functional>
#include <optional>

/// Receives every request a print server accepts. Called on the transport's own thread, possibly by several
/// transports at once; returns at once, without waiting for the print. No task means the request cannot be
/// taken on; a completed task means it was handled; a failed task carries the error the transport replies with.
using PrintRequestHandler = std::function<std::optional<VoidTask>(PrintRequest)>;

/// A transport that receives print requests. Started once; nothing stops it.
class PrintServer
{
public:
    virtual ~PrintServer() = default;

    /// Human name of the component, used in error texts.
    virtual QString name() const = 0;
    /// The name under which the capture apps see the server.
    virtual QString serverName() const = 0;
    virtual void setServerName(const QString &serverName) = 0;
    virtual bool isStarted() const = 0;
    /// Same effect as setServerName.
    void updateServerName(const QString &newName) { setServerName(newName); }
    /// Begins accepting requests; the error says why that was not possible.
    [[nodiscard]] virtual std::optional<Error> start() = 0;
    /// Installs the handler for every later request, replacing any earlier one.
    virtual void setPrintRequestHandler(PrintRequestHandler handler) = 0;
};
