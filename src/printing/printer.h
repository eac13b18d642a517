#pragma once

#include "executor.h"
#include "printbackend.h"
#include "printinfo.h"
#include "printtype.h"
#include "printview.h"
#include "pthreadlock.h"
#include "task.h"
#include "threadsafe.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

/// Turns the image of one print request into one print job: keeps one print info per kind, composes the page,
/// chooses the orientation and the number of sheets, and runs the job on its "Print Thread" queue.
///
/// Threads: any; the print info map is guarded by synchronizeLock. Jobs of print() run on the "Print Thread"
/// queue, those of printOnThisThread() on the caller's thread, several at once, each on its own copy of the
/// print info. The destructor waits for the jobs still queued.
class Printer final : public ThreadSafe
{
public:
    using Clock = std::function<QDateTime()>;

    /// `backend` must be given (the relay's is chosen by AppDependencies); `clock` (the time in save names)
    /// defaults to the current local time.
    explicit Printer(std::shared_ptr<PrintBackend> backend, Clock clock = {});
    ~Printer() override;
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    Lockable &synchronizeLock() const override { return m_synchronizeLock; }
    /// Where the jobs go.
    const PrintBackend &backend() const { return *m_backend; }

    /// Stores a copy of `printInfo` for `type`, replacing any earlier one.
    void setPrintInfo(const PrintInfo &printInfo, PrintType type);
    /// The print info stored for `type`. A kind never set gets the back end's default (default printer and
    /// paper, zero margins), stored on this first call, so that later calls return the same settings.
    PrintInfo printInfo(PrintType type);
    /// The print info stored for `type`, without asking the print system for a default; nothing when the kind
    /// has none yet.
    std::optional<PrintInfo> storedPrintInfo(PrintType type) const;

    /// Prints `image` as `type`, `numberOfCopies` times. Returns at once. The task completes with the print
    /// info of the job (orientation, sheets, and the file actually written for a save job) or fails with
    /// PrintError::unknown(); it is already completed with the kind's print info for zero copies, when
    /// nothing is printed. The stored print infos never change by printing.
    Task<PrintInfo> print(const QImage &image, PrintType type, quint64 numberOfCopies);
    /// The same print, run to its end on the calling thread (a transport's own thread, never the main
    /// thread: the job talks to the print system); returns the finished task.
    /// `stillWanted` is asked while the job waits for the print system (see PrintJob::stillWanted); `tag`
    /// ends the job's name (PrintJob::tag).
    Task<PrintInfo> printOnThisThread(const QImage &image, PrintType type, quint64 numberOfCopies,
        std::function<bool()> stillWanted = {}, const QString &tag = {});

    /// The page one copy of `image` as `type` would print, with the kind's setup on its printer's paper, as
    /// a PDF opened in the desktop's viewer (the back end's preview), on the calling thread (never the main
    /// thread). The task completes with the print info whose saving URL is the previewed file.
    Task<PrintInfo> previewOnThisThread(const QImage &image, PrintType type);
    /// Photo printers put 300 pixels on an inch of paper; more pixels of a photo than that cannot show.
    static constexpr int kPhotoPixelsPerInch = 300;

    /// How many pixels of an upright image of `imageSize` a print of `type` can show: the size each copy of
    /// the image gets where PagePlacement puts it on the sheet of the kind's stored print info (the back
    /// end's pageGeometry), at the driver's resolution or else kPhotoPixelsPerInch, rounded up.
    /// Nothing when the kind has no print info yet, or its jobs are saved or previewed rather than printed (a
    /// file keeps the whole image), or the size is empty. Any thread.
    std::optional<QSize> imagePixelsNeeded(PrintType type, QSize imageSize) const;

    /// The composed page: the image alone for `standard` or in single-strip mode; two strips side by side for
    /// `strip` (bounds 2w × h, frames at x = 0 and x = w); two strips stacked for `landscapeStrip` (bounds
    /// w × 2h, frames at y = 0 and y = h, bottom-left origin). One image pixel counts as one point: the page
    /// is scaled to the paper, so only proportions matter.
    static PrintView makePrintView(const QImage &image, PrintType type, bool singleStripMode);
    /// The bounds of that composed page for an image of `imageSize`.
    static QSizeF composedBounds(QSizeF imageSize, PrintType type, bool singleStripMode);
    /// Sheets for a request: half the copies rounded up for two-up strips, otherwise the copies.
    static quint64 numberOfSheets(PrintType type, bool singleStripMode, quint64 numberOfCopies);
    /// Landscape for a page strictly wider than tall, else portrait; swapped when `transposeOrientation`.
    static PrintInfo::Orientation orientation(qreal width, qreal height, bool transposeOrientation);

    /// A copy of `printInfo` set up for one job of `sheets` sheets and a composed page of `width` × `height`:
    /// orientation, copies = sheets, fit pagination; for a save job whose target file exists, a saving URL in
    /// the same folder named base_yyyyMMddHHmmss.ext (local time of the clock).
    PrintInfo configuredPrintInfo(
        const PrintInfo &printInfo, quint64 sheets, qreal width, qreal height) const;
    /// Runs one job on the calling thread and returns its finished task. A save job writes a file created
    /// exclusively: the configured name, else base_timestamp.ext, else base_timestamp_2.ext, _3, ... so that
    /// no job ever overwrites a file. A cancel job prints nothing and fails with PrintError::unknown().
    Task<PrintInfo> runPrintJob(const PrintInfo &printInfo, quint64 sheets, const PrintView &view,
        qreal width, qreal height, std::function<bool()> stillWanted = {}, const QString &tag = {}) const;

    /// Where a kind's jobs go, for the operator: the printer's name for spool jobs, else "Save to File",
    /// "Open in Preview" or "Cancel" (localized).
    static QString printerDisplayName(const PrintInfo &printInfo);

private:
    /// Composes the page of `image` for `type` and runs its job on the calling thread.
    Task<PrintInfo> runComposedJob(const PrintInfo &info, const QImage &image, PrintType type,
        quint64 numberOfCopies, std::function<bool()> stillWanted = {}, const QString &tag = {}) const;
    static PrintInfo configure(
        const PrintInfo &printInfo, quint64 sheets, qreal width, qreal height, const QDateTime &now);
    /// Stores without locking; the caller holds synchronizeLock.
    void storePrintInfo(const PrintInfo &printInfo, PrintType type);

    std::shared_ptr<PrintBackend> m_backend;
    Clock m_clock;
    QHash<QString, PrintInfo> m_printInfoMap;
    mutable PThreadLock m_synchronizeLock;
    // Last: destroyed first, so queued jobs finish while everything they use still exists.
    OperationQueue m_executor { QStringLiteral("Print Thread") };
};
