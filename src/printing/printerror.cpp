#include "printerror.h"

#include <QCoreApplication>

Error PrintError::unknown()
{
    //: Error message generated when unable to print
    return Error(QString::fromLatin1(kDomain), qint64(Code::unknown),
        QCoreApplication::translate("PrintError", "The print server generated an unknown error."));
}

Error PrintError::printerUnavailable(const QString &reason)
{
    return Error(QString::fromLatin1(kDomain), qint64(Code::printerUnavailable), reason);
}
