#include "printer.h"

#include "printerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>

#include <algorithm>
#include <cmath>

namespace {

// More attempts than any folder will ever hold saves of one second; past it the job fails rather than loops.
constexpr int kMaxSaveAttempts = 10000;

/// The name a save job tries at `attempt`: 0 the original, 1 base_timestamp.ext, n > 1 base_timestamp_n.ext.
QString saveCandidate(const QString &originalPath, const QString &timestamp, int attempt)
{
    if (attempt == 0) {
        return originalPath;
    }
    const QFileInfo original(originalPath);
    QString name = original.completeBaseName() + QStringLiteral("_%1").arg(timestamp);
    if (attempt > 1) {
        name += QStringLiteral("_%1").arg(attempt);
    }
    if (!original.suffix().isEmpty()) {
        name += QLatin1Char('.') + original.suffix();
    }
    return original.dir().filePath(name);
}

QString timestamp(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyyMMddHHmmss"));
}

/// Creates the first free file of the candidate series exclusively; its path, or nothing when none could be
/// made.
std::optional<QString> reserveSaveFile(const QString &originalPath, const QString &stamp)
{
    for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
        const QString candidate = saveCandidate(originalPath, stamp, attempt);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return candidate;
        }
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
            // Not taken, just impossible (no folder, no permission): another name will not help.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

Printer::Printer(std::shared_ptr<PrintBackend> backend, Clock clock)
    : m_backend(std::move(backend))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    if (!m_backend) {
        qFatal("Printer needs a print back end");
    }
}

Printer::~Printer() = default;

void Printer::storePrintInfo(const PrintInfo &printInfo, PrintType type)
{
    m_printInfoMap.insert(wireString(type), printInfo);
}

void Printer::setPrintInfo(const PrintInfo &printInfo, PrintType type)
{
    synchronized([&] { storePrintInfo(printInfo, type); });
}

std::optional<PrintInfo> Printer::storedPrintInfo(PrintType type) const
{
    return synchronized([&]() -> std::optional<PrintInfo> {
        const auto it = m_printInfoMap.constFind(wireString(type));
        return it == m_printInfoMap.cend() ? std::nullopt : std::optional<PrintInfo>(*it);
    });
}

PrintInfo Printer::printInfo(PrintType type)
{
    const QString key = wireString(type);
    if (std::optional<PrintInfo> stored = storedPrintInfo(type)) {
        return *stored;
    }
    // Asking the print system may take a moment; it happens outside the lock. Should another thread have
    // stored a print info meanwhile, that one stays.
    PrintInfo fresh = m_backend->defaultPrintInfo();
    fresh.setTopMargin(0);
    fresh.setBottomMargin(0);
    fresh.setLeftMargin(0);
    fresh.setRightMargin(0);
    return synchronized([&] {
        const auto it = m_printInfoMap.constFind(key);
        if (it != m_printInfoMap.cend()) {
            return *it;
        }
        storePrintInfo(fresh, type);
        return fresh;
    });
}

Task<PrintInfo> Printer::print(const QImage &image, PrintType type, quint64 numberOfCopies)
{
    const PrintInfo info = printInfo(type);
    if (numberOfCopies == 0) {
        return Task<PrintInfo>::completed(info);
    }
    return VoidTask::completed({}).continueWith(
        m_executor.executor(), [this, info, image, type, numberOfCopies](const VoidTask &) {
            return runComposedJob(info, image, type, numberOfCopies);
        });
}

Task<PrintInfo> Printer::printOnThisThread(const QImage &image, PrintType type, quint64 numberOfCopies,
    std::function<bool()> stillWanted, const QString &tag)
{
    const PrintInfo info = printInfo(type);
    if (numberOfCopies == 0) {
        return Task<PrintInfo>::completed(info);
    }
    return runComposedJob(info, image, type, numberOfCopies, std::move(stillWanted), tag);
}

Task<PrintInfo> Printer::previewOnThisThread(const QImage &image, PrintType type)
{
    PrintInfo info = printInfo(type);
    info.setJobDisposition(PrintInfo::JobDisposition::preview);
    return runComposedJob(info, image, type, 1);
}

Task<PrintInfo> Printer::runComposedJob(const PrintInfo &info, const QImage &image, PrintType type,
    quint64 numberOfCopies, std::function<bool()> stillWanted, const QString &tag) const
{
    const bool singleStripMode = info.singleStripMode();
    const PrintView view = makePrintView(image, type, singleStripMode);
    const QSizeF bounds = view.bounds();
    return runPrintJob(info, numberOfSheets(type, singleStripMode, numberOfCopies), view, bounds.width(),
        bounds.height(), std::move(stillWanted), tag);
}

std::optional<QSize> Printer::imagePixelsNeeded(PrintType type, QSize imageSize) const
{
    if (imageSize.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<PrintInfo> info = storedPrintInfo(type);
    if (!info || info->jobDisposition() != PrintInfo::JobDisposition::spool) {
        return std::nullopt;
    }
    // The same composition, orientation and area as a job of this image gets (see print and configure).
    const qreal w = imageSize.width();
    const qreal h = imageSize.height();
    const QSizeF bounds = composedBounds(QSizeF(w, h), type, info->singleStripMode());
    // A print job's time only names saved files; this one is printed.
    const PrintInfo job = configure(*info, 1, bounds.width(), bounds.height(), QDateTime());
    const PageGeometry geometry = m_backend->pageGeometry(job);
    const PagePlacement placement = PagePlacement::place(
        geometry, bounds, job.orientation() == PrintInfo::Orientation::landscape, job.margins());
    const qreal pointsPerImagePixel = placement.target.width() / bounds.width();
    const int dotsPerInch = geometry.dotsPerInch > 0 ? geometry.dotsPerInch : kPhotoPixelsPerInch;
    const qreal pixelsPerPoint = dotsPerInch / 72.0;
    // Up to the next whole pixel, but not for the rounding error of an exact fit.
    const auto pixels = [&](qreal imagePixels) {
        return int(std::ceil(imagePixels * pointsPerImagePixel * pixelsPerPoint - 1e-6));
    };
    return QSize(pixels(w), pixels(h));
}

QSizeF Printer::composedBounds(QSizeF imageSize, PrintType type, bool singleStripMode)
{
    if (singleStripMode || type == PrintType::standard) {
        return imageSize;
    }
    if (type == PrintType::strip) {
        return QSizeF(2 * imageSize.width(), imageSize.height());
    }
    return QSizeF(imageSize.width(), 2 * imageSize.height());
}

PrintView Printer::makePrintView(const QImage &image, PrintType type, bool singleStripMode)
{
    const QRectF frame(QPointF(), QSizeF(image.size()));
    const QSizeF bounds = composedBounds(frame.size(), type, singleStripMode);
    if (singleStripMode || type == PrintType::standard) {
        return PrintView(image, bounds, { frame });
    }
    if (type == PrintType::strip) {
        return PrintView(image, bounds, { frame, frame.translated(frame.width(), 0) });
    }
    return PrintView(image, bounds, { frame, frame.translated(0, frame.height()) });
}

quint64 Printer::numberOfSheets(PrintType type, bool singleStripMode, quint64 numberOfCopies)
{
    if (type == PrintType::standard || singleStripMode) {
        return numberOfCopies;
    }
    // Half, rounded up, in integers: exact for every count, and no overflow at the largest one.
    return numberOfCopies / 2 + numberOfCopies % 2;
}

PrintInfo::Orientation Printer::orientation(qreal width, qreal height, bool transposeOrientation)
{
    const bool wide = width > height;
    return wide != transposeOrientation ? PrintInfo::Orientation::landscape
                                        : PrintInfo::Orientation::portrait;
}

PrintInfo Printer::configuredPrintInfo(
    const PrintInfo &printInfo, quint64 sheets, qreal width, qreal height) const
{
    return configure(printInfo, sheets, width, height, m_clock());
}

PrintInfo Printer::configure(
    const PrintInfo &printInfo, quint64 sheets, qreal width, qreal height, const QDateTime &now)
{
    const PrintInfo::Orientation pageOrientation
        = orientation(width, height, printInfo.transposeOrientation());
    PrintInfo job = printInfo;
    job.setOrientation(pageOrientation);
    job.setCopies(sheets);
    job.setVerticalPagination(PrintInfo::Pagination::fit);
    job.setHorizontalPagination(PrintInfo::Pagination::fit);
    if (job.jobDisposition() != PrintInfo::JobDisposition::save) {
        return job;
    }
    const auto url = job.savingURL();
    if (!url || !url->isLocalFile() || !QFileInfo::exists(url->toLocalFile())) {
        return job;
    }
    job.setSavingURL(QUrl::fromLocalFile(saveCandidate(url->toLocalFile(), timestamp(now), 1)));
    return job;
}

Task<PrintInfo> Printer::runPrintJob(const PrintInfo &printInfo, quint64 sheets, const PrintView &view,
    qreal width, qreal height, std::function<bool()> stillWanted, const QString &tag) const
{
    const QDateTime now = m_clock();
    PrintInfo job = configure(printInfo, sheets, width, height, now);
    if (job.jobDisposition() == PrintInfo::JobDisposition::cancel) {
        return Task<PrintInfo>::failed(PrintError::unknown());
    }

    std::optional<QString> reserved;
    if (job.jobDisposition() == PrintInfo::JobDisposition::save) {
        const auto url = printInfo.savingURL();
        if (url && url->isLocalFile()) {
            // The configured name was tested, not taken: a job running beside this one, or a later one within
            // the same second, may want it too. Whoever creates a file first owns it.
            reserved = reserveSaveFile(url->toLocalFile(), timestamp(now));
            if (!reserved) {
                return Task<PrintInfo>::failed(PrintError::unknown());
            }
            job.setSavingURL(QUrl::fromLocalFile(*reserved));
        }
    }

    auto outcome = m_backend->run(PrintJob { job, view, std::move(stillWanted), tag });
    if (std::holds_alternative<Error>(outcome)) {
        if (reserved) {
            QFile::remove(*reserved);
        }
        // Whatever the print system said, the caller learns only that printing failed, unless the back end
        // refused the job for a reason of its own that the operator can act on.
        const Error &error = std::get<Error>(outcome);
        return Task<PrintInfo>::failed(
            error.domain() == QLatin1String(PrintError::kDomain) ? error : PrintError::unknown());
    }
    const PrintReceipt &receipt = std::get<PrintReceipt>(outcome);
    if (receipt.jobId > 0) {
        job.setJobId(receipt.jobId);
    }
    if (job.jobDisposition() == PrintInfo::JobDisposition::preview && !receipt.filePath.isEmpty()) {
        job.setSavingURL(QUrl::fromLocalFile(receipt.filePath));
    }
    return Task<PrintInfo>::completed(job);
}

QString Printer::printerDisplayName(const PrintInfo &printInfo)
{
    switch (printInfo.jobDisposition()) {
    case PrintInfo::JobDisposition::save:
        //: Printer name when saving to file
        return QCoreApplication::translate("Printer", "Save to File");
    case PrintInfo::JobDisposition::preview:
        //: Printer name when previewing
        return QCoreApplication::translate("Printer", "Open in Preview");
    case PrintInfo::JobDisposition::cancel:
        //: Printer name when cancelling
        return QCoreApplication::translate("Printer", "Cancel");
    default:
        return printInfo.printerName();
    }
}
