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

Error PrintError::tooManyCopies(quint64 asked, int most)
{
    //: Sent to the capture app when it asks for more copies than the operator allows; %1 the copies asked
    //: for, %2 the most allowed
    return Error(QString::fromLatin1(kDomain), qint64(Code::tooManyCopies),
        QCoreApplication::translate(
            "PrintError", "%1 copies were asked for; at most %2 copies of a photo are printed here.")
            .arg(asked)
            .arg(most));
}
