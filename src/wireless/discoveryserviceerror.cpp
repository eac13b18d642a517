#include "discoveryserviceerror.h"

#include <QCoreApplication>

QString DiscoveryServiceError::localizedDescription() const
{
    if (!m_localizedDescriptionPrefix) {
        return message(m_code);
    }
    return asSentence(*m_localizedDescriptionPrefix) + QLatin1Char(' ') + message(m_code);
}

Error DiscoveryServiceError::error() const
{
    return Error(QString::fromLatin1(kDomain), m_code, localizedDescription());
}

QString DiscoveryServiceError::message(int code)
{
    switch (code) {
    case kUnknown:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate("DiscoveryServiceError", "An unkown Bonjour error occurred.");
    case kCollision:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate("DiscoveryServiceError",
            "A Bonjour service with the same name is already present on the network.");
    case kNotFound:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate(
            "DiscoveryServiceError", "The Bonjour service could not be found on the network.");
    case kActivityInProgress:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate(
            "DiscoveryServiceError", "The service is already being published.");
    case kBadArgument:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate("DiscoveryServiceError",
            "A required argument was not provided when configuring the Bonjour service.");
    case kCancelled:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate("DiscoveryServiceError", "The Bonjour operation was cancelled.");
    case kInvalid:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate("DiscoveryServiceError",
            "An invalid argument was provided when configuring the Bonjour service.");
    case kTimeout:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate(
            "DiscoveryServiceError", "The Bonjour service operation timed out.");
    default:
        //: Error message generated from Bonjour error code
        return QCoreApplication::translate(
            "DiscoveryServiceError", "An unknown Bonjour service error occurred.");
    }
}

QString DiscoveryServiceError::asSentence(const QString &text)
{
    if (text.isEmpty()) {
        return text;
    }
    QString sentence = text.trimmed();
    if (!sentence.isEmpty()) {
        const char32_t first = sentence.front().isHighSurrogate() && sentence.size() > 1
            ? QChar::surrogateToUcs4(sentence.at(0), sentence.at(1))
            : char32_t(sentence.front().unicode());
        const int width = QChar::requiresSurrogates(first) ? 2 : 1;
        const char32_t titled = QChar::toTitleCase(first);
        sentence.replace(0, width, QString::fromUcs4(&titled, 1));
    }
    if (!sentence.endsWith(QLatin1Char('.'))) {
        sentence += QLatin1Char('.');
    }
    return sentence;
}
