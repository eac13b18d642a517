/*
 * Waits for a print task to end and maps its error, if it has one, to a status code and a JSON
 * body.
 */
#include "responseprocessor.h"

#include "printservererror.h"

#include <QJsonValue>

ResponseProcessor::Reply ResponseProcessor::response(const VoidTask &task) const
{
    task.waitUntilFinished();
    const std::optional<Error> error = task.error();
    QJsonObject body = responseBody(error);
    if (!error) {
        return Reply { 200, std::move(body) };
    }
    // Must come before the general 400: the body already holds the error's description, and this
    // branch drops it.
    if (PrintServerError::is(*error, PrintServerError::Code::internalError)) {
        return Reply { 500, std::nullopt };
    }
    return Reply { 400, std::move(body) };
}

QJsonObject ResponseProcessor::responseBody(const std::optional<Error> &error) const
{
    const QJsonValue description
        = error ? QJsonValue(error->localizedDescription()) : QJsonValue(QJsonValue::Null);
    // Without an error the keys stay present with null.
    return QJsonObject {
        { QStringLiteral("status"), !error.has_value() },
        { QStringLiteral("error"), description },
        { QStringLiteral("human_error"), description },
        { QStringLiteral("data"), QJsonValue(QJsonValue::Null) },
    };
}
