#include "jsondecodingerror.h"

// The capture apps show these texts as they are: they stay in English whatever the operator's language.
namespace {

Error makeError(JSONDecodingError::Code code, const QString &description)
{
    return Error(QString::fromLatin1(JSONDecodingError::kDomain), static_cast<qint64>(code), description);
}

} // namespace

Error JSONDecodingError::dataCorrupted(const QString &detail)
{
    // Error message when a USB message is not valid JSON; %1 says what is wrong
    return makeError(Code::dataCorrupted,
        QStringLiteral("The data couldn't be read because it isn't in the correct format: %1.").arg(detail));
}

Error JSONDecodingError::keyNotFound(const QString &key)
{
    // Error message when a USB message lacks a required key; %1 is the key
    return makeError(Code::keyNotFound,
        QStringLiteral("The data couldn't be read because the key \"%1\" is missing.").arg(key));
}

Error JSONDecodingError::typeMismatch(const QString &key)
{
    // Error message when a key of a USB message holds a value of the wrong JSON type; %1 is the key
    return makeError(Code::typeMismatch,
        QStringLiteral("The data couldn't be read because the value for the key \"%1\" has the wrong type.")
            .arg(key));
}

Error JSONDecodingError::valueOutOfRange(const QString &key)
{
    // Error message when a count in a USB message is negative or not a whole number; %1 is the key
    return makeError(Code::valueOutOfRange,
        QStringLiteral(
            "The data couldn't be read because the value for the key \"%1\" is not a whole number of 0 or "
            "more.")
            .arg(key));
}
