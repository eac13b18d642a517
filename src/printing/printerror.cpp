#include "printerror.h"

#include "printservererror.h"

#include <QCoreApplication>
#include <QLocale>

Error PrintError::unknown()
{
    return PrintServerError::unknownPrintError();
}

Error PrintError::printerUnavailable(const QString &reason, const QString &operatorReason)
{
    QVariantMap userInfo;
    if (!operatorReason.isEmpty() && operatorReason != reason) {
        userInfo.insert(QString::fromLatin1(Error::kOperatorDescriptionKey), operatorReason);
    }
    return Error(QString::fromLatin1(kDomain), qint64(Code::printerUnavailable), reason, userInfo);
}

Error PrintError::tooManyCopies(quint64 asked, int most)
{
    //: Shown to the operator when an app asks for more copies than allowed (the app hears it in English); %1
    //: the copies asked for, %2 the most allowed
    const char *const text = QT_TRANSLATE_NOOP(
        "PrintError", "%1 copies were asked for; at most %2 copies of a photo are printed here.");
    // The apps hear it in English whatever the operator's language.
    return Error(QString::fromLatin1(kDomain), qint64(Code::tooManyCopies),
        QString::fromLatin1(text).arg(asked).arg(most),
        { { QString::fromLatin1(Error::kOperatorDescriptionKey),
            QCoreApplication::translate("PrintError", text).arg(asked).arg(most) } });
}

Error PrintError::diskAlmostFull(const QString &folder, qint64 available, qint64 floor)
{
    const QLocale locale;
    //: Shown to the operator when a print is not saved because the disk is nearly full; %1 the folder, %2 the
    //: space left, %3 the space that must stay free
    const QString detail
        = QCoreApplication::translate("PrintError",
            "The print was not saved: only %2 are free in %1, and %3 must stay free. Free some space or "
            "choose a printer.")
              .arg(folder, locale.formattedDataSize(available), locale.formattedDataSize(floor));
    // The app hears only that the print failed: the operator's folders are nobody else's business.
    return Error(QString::fromLatin1(kDomain), qint64(Code::diskAlmostFull),
        PrintServerError::unknownPrintError().localizedDescription(),
        { { QString::fromLatin1(Error::kOperatorDescriptionKey), detail } });
}

Error PrintError::noViewer(const QString &path)
{
    //: Shown to the operator when no program opens the PDF of a preview; %1 where the PDF is kept
    const QString detail = QCoreApplication::translate(
        "PrintError", "No program on this computer opens PDF files. The page is kept here: %1")
                               .arg(path);
    return Error(QString::fromLatin1(kDomain), qint64(Code::unknown),
        PrintServerError::unknownPrintError().localizedDescription(),
        { { QString::fromLatin1(Error::kOperatorDescriptionKey), detail } });
}
