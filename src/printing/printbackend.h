#pragma once

#include "error.h"
#include "pagegeometry.h"
#include "printinfo.h"
#include "printview.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

/// One print job: the composed page and the job's own print info (orientation, sheets as copies, paper,
/// margins, disposition and, for a save job, the file to write).
struct PrintJob
{
    PrintInfo printInfo;
    PrintView view;
    /// Asked while the job waits for the print system: false once nobody waits for the job's outcome any
    /// more (its app has gone), and the job is then given up. Null: always wanted.
    std::function<bool()> stillWanted = {};
    /// Put at the end of a spooled job's name in the print system (after the relay's own title and a space),
    /// so that the history finds the job of a print again after a crash; empty: the title alone.
    QString tag = {};
};

/// What a job left behind when it succeeded.
struct PrintReceipt
{
    /// The id the scheduler gave a spooled job; 0 for other dispositions.
    int jobId = 0;
    /// The PDF written by a save or preview job; empty for a spooled job.
    QString filePath;
};

/// Where print jobs go: the print system of the machine (see CupsPrintBackend) or a fake in tests.
/// Implementations are called from several threads at once (jobs of the print queue run side by side, and the
/// defaults are read on the main thread) and keep no state between calls that needs a lock.
class PrintBackend
{
public:
    virtual ~PrintBackend() = default;

    /// The print info for a kind that was never configured: the print system's default destination and its
    /// default paper, zero margins. Never fails: without any printer it describes a save job to a PDF file.
    virtual PrintInfo defaultPrintInfo() const = 0;

    /// The sheet a job of `printInfo` is printed on. By default the print info's paper, printable edge to
    /// edge; a back end that knows the printer's driver gives the driver's paper and printable area. Any
    /// thread; may ask the print system.
    virtual PageGeometry pageGeometry(const PrintInfo &printInfo) const
    {
        return PageGeometry::ofPaper(printInfo.paper().size(QPageSize::Point));
    }

    /// Whether the print system knows a printer of this name.
    virtual bool printerExists(const QString &name) const = 0;

    /// Runs one job to its end on the calling thread: draws the page on one sheet as PagePlacement places it
    /// on the job's pageGeometry (within the margins, filling them when the proportions nearly match), then
    /// sends it where the job's disposition says. Succeeds only when
    /// the output was accepted (a spooled job has a job id from the scheduler); the error is
    /// PrintError::unknown(). A save job writes exactly the file named by its saving URL, replacing it.
    virtual std::variant<PrintReceipt, Error> run(const PrintJob &job) = 0;
};
