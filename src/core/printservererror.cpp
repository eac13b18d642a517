#include "printservererror.h"

#include <QCoreApplication>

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
    //: Error message generated when receiving an invalid print HTTP request
    return makeError(Code::invalidRequest,
        QCoreApplication::translate("PrintServerError", "The request was invalid."), detail);
}

Error PrintServerError::internalError(std::optional<QString> detail)
{
    //: Error message generated when processing a print HTTP request
    return makeError(Code::internalError,
        QCoreApplication::translate("PrintServerError", "An internal print server error occurred."), detail);
}

Error PrintServerError::unknownPrintError()
{
    //: Error message generated when unable to print
    return Error(QStringLiteral("PrintErrorDomain"), 0,
        QCoreApplication::translate("PrintError", "The print server generated an unknown error."));
}
