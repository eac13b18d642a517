#pragma once

#include "printbackend.h"

#include <QByteArray>
#include <QUrl>

#include <functional>

/// The machine's print system: CUPS (its scheduler as named by CUPS_SERVER and the client configuration) and
/// PDF files. Each call opens its own connection to the scheduler, so calls from different threads never
/// share one; safe on any thread.
class CupsPrintBackend final : public PrintBackend
{
public:
    /// Shows a preview PDF to the operator; returns whether a viewer took it.
    using PreviewOpener = std::function<bool(const QUrl &file)>;

    /// `openPreview` defaults to the desktop's viewer (QDesktopServices on the main thread).
    explicit CupsPrintBackend(PreviewOpener openPreview = {});

    /// The default destination (or, with no default, the first printer) and its default paper, with zero
    /// margins, spooling. With no printer at all (or no scheduler to ask): a save job to "Framelight
    /// Print.pdf" in the user's Pictures folder, which is created.
    PrintInfo defaultPrintInfo() const override;
    bool printerExists(const QString &name) const override;
    /// Spool: submits the PDF to the print info's printer with "copies" = the sheets, colour, and the paper
    /// as "media"; succeeds once the scheduler has accepted the whole document under a job id. Save: writes
    /// the PDF to the saving URL (a local file) atomically. Preview: writes a temporary PDF and opens it.
    /// Cancel, and every failure: PrintError::unknown(); each failure is logged as a warning under
    /// framelight.printing with the queue or file, the job's name and the reason (CUPS's last error and
    /// IPP status for a spooled job).
    std::variant<PrintReceipt, Error> run(const PrintJob &job) override;

    /// One PDF page of the print info's paper and orientation with the whole view fitted inside its margins
    /// and centred (margins that leave no room are ignored). Empty on failure.
    static QByteArray renderPdf(const PrintView &view, const PrintInfo &printInfo);

    /// The file name that defaultPrintInfo saves to when the machine has no printer.
    static QString fallbackSavePath();

private:
    PreviewOpener m_openPreview;
};
