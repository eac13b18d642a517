#include "usbprintserver.h"

// The capture apps show these texts as they are: they stay in English whatever the operator's language.
using ServerError = USBPrintServer::Error;

ServerError::Error(Code code, QString localizedDescription, std::optional<::Error> wrappedError)
    : m_code(code)
    , m_localizedDescription(std::move(localizedDescription))
    , m_wrappedError(std::move(wrappedError))
{ }

ServerError ServerError::unsupportedFrameType(quint32 frameType)
{
    // Format string for error generated when the USB printer receives a message it does not know how to
    // handle
    return Error(Code::unsupportedFrameType,
        QStringLiteral("Unsupported message type. This server does not support frame type %1")
            .arg(frameType));
}

ServerError ServerError::printerError(::Error error)
{
    QString description = error.localizedDescription();
    return Error(Code::printerError, std::move(description), std::move(error));
}

ServerError ServerError::invalidMessage(const QString &message)
{
    // Format string for error generated when the USB printer receives an invalid message
    return Error(Code::invalidMessage, QStringLiteral("An invalid message was sent. %1").arg(message));
}

ServerError ServerError::internalError()
{
    // Error message generated when an internal error occurrs while printing over the USB connection
    return Error(Code::internalError, QStringLiteral("An internal USB print server error occurred."));
}

ServerError ServerError::unknownError()
{
    // Error message generated when an unknown error occurs while printing over the USB connection
    return Error(Code::unknownError, QStringLiteral("An unknown error occurred."));
}

ServerError ServerError::converting(const std::optional<::Error> &error)
{
    if (!error) {
        return unknownError();
    }
    if (error->domain() == QLatin1String(kDomain) && error->code() >= qint64(Code::unsupportedFrameType)
        && error->code() <= qint64(Code::unknownError)) {
        std::optional<::Error> wrapped;
        if (!error->underlyingErrors().isEmpty()) {
            wrapped = error->underlyingErrors().first();
        }
        return Error(Code(error->code()), error->localizedDescription(), std::move(wrapped));
    }
    return printerError(*error);
}

::Error ServerError::toError() const
{
    QList<::Error> underlying;
    if (m_wrappedError) {
        underlying.append(*m_wrappedError);
    }
    return ::Error(QString::fromLatin1(kDomain), qint64(m_code), m_localizedDescription, {}, underlying);
}

QJsonObject ServerError::jsonObject() const
{
    QString description = m_localizedDescription;
    if (description.isEmpty()) {
        // Error message generated when an unknown error occurs while printing using the USB printing
        // component
        description = QStringLiteral("An unknown USB printing error occurred");
    }
    return {
        { QStringLiteral("domain"), QString::fromLatin1(kDomain) },
        { QStringLiteral("code"), qint64(m_code) },
        { QStringLiteral("localized_description"), description },
    };
}

QString ServerError::description() const
{
    static const char *const names[]
        = { "unsupportedFrameType", "printerError", "invalidMessage", "internalError", "unknownError" };
    return QStringLiteral("%1.%2(\"%3\")")
        .arg(QLatin1String(kDomain), QLatin1String(names[int(m_code)]), m_localizedDescription);
}
