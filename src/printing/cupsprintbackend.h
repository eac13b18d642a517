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

    /// Saving stops while less than this is free where the PDFs go: a relay with no printer fills the disk
    /// one photo at a time otherwise, and the machine with it.
    static constexpr qint64 kFreeSpaceFloor = qint64(1) << 30;

    /// `openPreview` defaults to the desktop's viewer (QDesktopServices on the main thread); a save job fails
    /// with PrintError::diskAlmostFull while less than `freeSpaceFloor` bytes are free in its folder.
    explicit CupsPrintBackend(PreviewOpener openPreview = {}, qint64 freeSpaceFloor = kFreeSpaceFloor);

    /// The default destination (or, with no default, the first printer) and its default paper, with zero
    /// margins, spooling. With no printer at all (or no scheduler to ask): a save job to "Framelight
    /// Print.pdf" in the user's Pictures folder, which is created.
    PrintInfo defaultPrintInfo() const override;
    /// For a spool job, the paper of the queue's driver that the print info's paper stands for (see
    /// QueueDriver::mediaFor); otherwise, or when the driver cannot tell, the print info's paper.
    PageGeometry pageGeometry(const PrintInfo &printInfo) const override;
    bool printerExists(const QString &name) const override;
    /// Spool: submits the page to the print info's printer with "copies" = the sheets and colour, as a job
    /// named "Framelight Print Relay" followed by a space and the job's tag when it has one; succeeds
    /// once the scheduler has accepted the whole document under a job id. On a queue whose driver names its
    /// papers, the page is the driver's paper (chosen by the driver's name for it, upright as the driver
    /// takes it, the composed page placed on its printable area), sent as a JPEG of the printable area at the
    /// driver's resolution to a driver that renders from raster, else as a PDF; on other queues (raw ones),
    /// a PDF of the paper in the job's orientation with the paper as "media". Save: writes
    /// the PDF to the saving URL (a local file) atomically. Preview: writes a temporary PDF and opens it.
    /// A save with too little free space: PrintError::diskAlmostFull. Cancel, and every other failure:
    /// PrintError::unknown(); each failure is logged as a warning under
    /// framelight.printing with the queue or file, the job's name and the reason (CUPS's last error and
    /// IPP status for a spooled job).
    std::variant<PrintReceipt, Error> run(const PrintJob &job) override;

    /// One PDF page of the print info's paper and orientation with the view placed inside its margins as
    /// PagePlacement does (margins that leave no room are ignored). Empty on failure.
    static QByteArray renderPdf(const PrintView &view, const PrintInfo &printInfo);
    /// One PDF page with the view placed as `placement` says on a sheet of `geometry`. Empty on failure.
    static QByteArray renderPdfPage(
        const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement);

    /// The file name that defaultPrintInfo saves to when the machine has no printer.
    static QString fallbackSavePath();

private:
    PreviewOpener m_openPreview;
    qint64 m_freeSpaceFloor;
};
