#include "printservererror.h"

// The capture apps show these texts as they are: they stay in English whatever the operator's language.
namespace {

Error makeError(PrintServerError::Code code, const QString &baseText, const std::optional<QString> &detail)
{
    QString description = baseText;
    QVariantMap userInfo;
    if (detail) {
        description += QLatin1Char(' ') + *detail;
        userInfo.insert(QString::fromLatin1(PrintServerError::kDetailKey), *detail);
    }
    return Error(
        QString::fromLatin1(PrintServerError::kDomain), static_cast<qint64>(code), description, userInfo);
}

} // namespace

Error PrintServerError::invalidRequest(std::optional<QString> detail)
{
    // Error message generated when receiving an invalid print HTTP request
    return makeError(Code::invalidRequest, QStringLiteral("The request was invalid."), detail);
}

Error PrintServerError::internalError(std::optional<QString> detail)
{
    // Error message generated when processing a print HTTP request
    return makeError(Code::internalError, QStringLiteral("An internal print server error occurred."), detail);
}

Error PrintServerError::unknownPrintError()
{
    // Error message generated when unable to print
    return Error(QStringLiteral("PrintErrorDomain"), 0,
        QStringLiteral("The print server generated an unknown error."));
}
