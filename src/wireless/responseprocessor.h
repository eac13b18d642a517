#pragma once

#include "error.h"
#include "task.h"

#include <QJsonObject>

#include <optional>

/// Turns the outcome of a print request's task into the endpoint's reply. Stateless; any thread.
class ResponseProcessor
{
public:
    /// An HTTP reply: the status code and, unless absent, a JSON body (sent as application/json).
    struct Reply
    {
        int statusCode = 200;
        std::optional<QJsonObject> body;

        friend bool operator==(const Reply &, const Reply &) = default;
    };

    /// Blocks the calling thread, without a time limit, until `task` has ended; then 200 with the body after
    /// success or cancellation, 500 without a body after PrintServerError::internalError (any detail), and
    /// 400 with the body after any other error.
    Reply response(const VoidTask &task) const;

    /// {"status": no error, "error": description or null, "human_error": the same, "data": null}.
    QJsonObject responseBody(const std::optional<Error> &error) const;
};
