#include "cupsprintbackend.h"

#include "driverraster.h"
#include "executor.h"
#include "piecewriter.h"
#include "printerror.h"
#include "printinglog.h"
#include "queuedriver.h"
#include "schedulerconnection.h"
#include "task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/pwg.h>
#include <turbojpeg.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// A print must be in the scheduler's hands this long after it was sent there; a scheduler that hangs makes
// the print fail (its job, if one was created, cancelled) instead of keeping the app waiting without end, so
// that the app's retry cannot print the photo a second time once the scheduler wakes.
constexpr std::chrono::seconds kSubmitDeadline { 30 };
// How long the driver's page is asked for before a photo is decoded; the print asks again.
constexpr std::chrono::seconds kLookupDeadline { 5 };
// How often the waits for the scheduler are looked at: their deadlines, and whether their prints are still
// wanted.
constexpr std::chrono::seconds kWaitCheck { 1 };
// How long a job given up is still cancelled once the scheduler answers again.
constexpr std::chrono::minutes kCancelRetriesFor { 2 };
constexpr std::chrono::seconds kCancelRetryPause { 2 };
constexpr int kPdfResolution = 1200;
// Photo printers put 300 dots on an inch; a driver that does not say gets that.
constexpr int kDefaultDotsPerInch = 300;
// More than the drivers of photo printers use; a larger claim would only make pages of needless size.
constexpr int kMaxDotsPerInch = 600;
// Photo quality as cameras save it; at 300 dpi chroma at half resolution is not to be seen on paper.
constexpr int kJpegQuality = 95;
const char *const kJobTitle = "Framelight Print Relay";

using HttpConnection = scheduler::Connection;
using scheduler::Dest;
using scheduler::namedDest;

struct DestInfoFree
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

/// Job options, freed with the object.
class Options
{
public:
    Options() = default;
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    ~Options() { cupsFreeOptions(m_count, m_options); }

    void add(const char *name, const QByteArray &value)
    {
        m_count = cupsAddOption(name, value.constData(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t *options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

/// A connection of this thread's own (see scheduler::connect).
HttpConnection connectToScheduler()
{
    return scheduler::connect();
}

/// Work on the scheduler that its caller may stop waiting for: the work asks whether it has been given up
/// between its steps, and ends by finishing(), which tells it whether its caller still takes the outcome.
class Errand
{
public:
    /// Whether the caller has stopped waiting.
    bool givenUp() const { return m_state.load() == State::givenUp; }
    /// At the end of the work: true when the caller takes its outcome, false when it has given up (the
    /// work undoes what it did, such as a job it created).
    bool finishing()
    {
        State expected = State::working;
        return m_state.compare_exchange_strong(expected, State::finished);
    }
    /// For the caller: false when the work has finished meanwhile (its outcome is to be taken).
    bool giveUp()
    {
        State expected = State::working;
        return m_state.compare_exchange_strong(expected, State::givenUp);
    }

private:
    enum class State
    {
        working,
        finished,
        givenUp,
    };
    std::atomic<State> m_state = State::working;
};

/// Runs `work` on a thread of its own and waits for it at most `patience`, and only while `stillWanted`
/// (asked every kWaitCheck; null: always). libcups waits for a scheduler that hangs without end, and retries
/// on connections it opens itself, so no socket time-out of ours could end its waits; the caller gets on
/// instead, and the work, told it was given up, undoes itself whenever the scheduler answers. Nothing (and
/// `why` says why) when given up.
template<class T>
std::optional<T> withPatience(std::chrono::seconds patience, const std::function<bool()> &stillWanted,
    std::function<T(Errand &)> work, QString *why)
{
    auto errand = std::make_shared<Errand>();
    auto outcome = std::make_shared<std::promise<T>>();
    std::future<T> ready = outcome->get_future();
    try {
        std::thread([errand, outcome, work] { outcome->set_value(work(*errand)); }).detach();
    } catch (const std::system_error &) {
        // No thread to be had (the process is at its limit): the work runs here, waited for however long.
        return work(*errand);
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (ready.wait_for(kWaitCheck) == std::future_status::ready) {
            return ready.get();
        }
        QString reason;
        if (std::chrono::steady_clock::now() >= deadline) {
            reason = QStringLiteral("the scheduler did not answer within %1 s").arg(patience.count());
        } else if (stillWanted && !stillWanted()) {
            reason = QStringLiteral("nobody waits for the print any more");
        } else {
            continue;
        }
        if (!errand->giveUp()) {
            return ready.get();
        }
        if (why != nullptr) {
            *why = reason;
        }
        return std::nullopt;
    }
}

QString cupsReason();

/// Cancels a job given up while the scheduler did not answer, once it answers again (for kCancelRetriesFor
/// at most): a job must never wait there to be printed after its app was told it failed.
void cancelOnceAnswered(const char *queue, int jobId)
{
    const auto until = std::chrono::steady_clock::now() + kCancelRetriesFor;
    while (std::chrono::steady_clock::now() < until) {
        if (const HttpConnection http = connectToScheduler()) {
            cupsCancelJob2(http.get(), queue, jobId, 0);
            // Any answer of the scheduler's ends it: cancelled, or already ended by itself.
            const ipp_status_t status = cupsLastError();
            if (status != IPP_STATUS_ERROR_INTERNAL && status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
                qCInfo(lcPrinting).noquote() << QStringLiteral("job %1 on \"%2\" given up and cancelled: %3")
                                                    .arg(jobId)
                                                    .arg(QString::fromUtf8(queue), cupsReason());
                return;
            }
        }
        std::this_thread::sleep_for(kCancelRetryPause);
    }
    qCWarning(lcPrinting).noquote() << QStringLiteral(
        "job %1 on \"%2\" given up, and the scheduler never answered its cancellation")
                                           .arg(jobId)
                                           .arg(QString::fromUtf8(queue));
}

/// The PWG self-describing name of the paper (for example "iso_a4_210x297mm").
QByteArray pwgMediaName(const QPageSize &paper)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    pwg_media_t *media
        = pwgMediaForSize(int(std::lround(mm.width() * 100)), int(std::lround(mm.height() * 100)));
    return media != nullptr && media->pwg != nullptr ? QByteArray(media->pwg) : QByteArray();
}

std::optional<QPageSize> defaultPaper(http_t *http, cups_dest_t *dest)
{
    DestInfo info(cupsCopyDestInfo(http, dest));
    if (!info) {
        return std::nullopt;
    }
    cups_size_t size {};
    if (!cupsGetDestMediaDefault(http, dest, info.get(), 0, &size) || size.width <= 0 || size.length <= 0) {
        return std::nullopt;
    }
    QPageSize paper(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter, QString(),
        QPageSize::FuzzyMatch);
    return paper.isValid() ? std::optional<QPageSize>(paper) : std::nullopt;
}

bool openWithDesktop(const QUrl &file)
{
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    // The desktop services belong to the GUI thread; this job thread waits (the main thread never waits for
    // a print job, so this cannot deadlock).
    TaskCompletionSource<bool> opened;
    Executor::mainThread().execute([opened, file] { opened.setResult(QDesktopServices::openUrl(file)); });
    const Task<bool> task = opened.task();
    task.waitUntilFinished();
    return task.result().value_or(false);
}

/// Logs why a job failed, naming it and where it was going: the capture app is only told that it failed.
void logJobFailure(const QString &target, const QString &what, const QString &reason)
{
    qCWarning(lcPrinting).noquote() << QStringLiteral("Print job \"%1\" to %2 failed: %3: %4")
                                           .arg(QString::fromLatin1(kJobTitle), target, what, reason);
}

QString queueTarget(const PrintInfo &info)
{
    return QStringLiteral("queue \"%1\"").arg(info.printerName());
}

/// CUPS's own reason for the last failed call on this thread, with its IPP status.
QString cupsReason()
{
    const ipp_status_t status = cupsLastError();
    return QStringLiteral("%1 (IPP status %2, 0x%3)")
        .arg(QString::fromUtf8(cupsLastErrorString()), QString::fromLatin1(ippErrorString(status)))
        .arg(uint(status), 4, 16, QLatin1Char('0'));
}

/// Reads the scheduler's answer to a document: nothing when it accepted it, else the reason. Only an answer
/// counts: when the scheduler goes away before answering, libcups leaves this thread's last error as the
/// previous call left it (successful), so that error alone would report a lost document as accepted.
std::optional<QString> documentAccepted(http_t *http, const char *queue)
{
    const QByteArray resource = QByteArray("/printers/") + queue;
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> answer(
        cupsGetResponse(http, resource.constData()), &ippDelete);
    if (!answer) {
        return QStringLiteral("the scheduler gave no answer; %1").arg(cupsReason());
    }
    if (const ipp_status_t status = ippGetStatusCode(answer.get()); status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return cupsReason();
    }
    return std::nullopt;
}

/// The reason of a failed call that answered with an HTTP status, and CUPS's own.
QString cupsReason(http_status_t status)
{
    return QStringLiteral("HTTP status %1 %2; %3")
        .arg(int(status))
        .arg(QString::fromUtf8(httpStatus(status)), cupsReason());
}

/// The driver's paper for `info` on `dest`, when the driver names one.
std::optional<std::pair<std::shared_ptr<const QueueDriver>, QueueDriver::Media>> driverMedia(
    http_t *http, cups_dest_t *dest, const PrintInfo &info)
{
    std::shared_ptr<const QueueDriver> driver = QueueDriver::read(http, dest);
    if (!driver || driver->raw) {
        return std::nullopt;
    }
    std::optional<QueueDriver::Media> media = driver->mediaFor(info);
    if (!media) {
        return std::nullopt;
    }
    return std::make_pair(std::move(driver), std::move(*media));
}

/// The printable part of the paper in the sheet's orientation, as pixels: for a turned placement still to be
/// turned a quarter counter-clockwise onto the paper (see uprightOnPaper). `pixels` is the printable area's
/// size in the driver's dots.
struct SheetPixels
{
    SheetPixels(const PageGeometry &geometry, const PagePlacement &placement, QSize pixels)
    {
        const QRectF printable = placement.turned
            ? QRectF(geometry.paper.height() - geometry.printable.bottom(), geometry.printable.left(),
                geometry.printable.height(), geometry.printable.width())
            : geometry.printable;
        size = placement.turned ? pixels.transposed() : pixels;
        toPixels = QTransform::fromTranslate(-printable.x(), -printable.y())
            * QTransform::fromScale(size.width() / printable.width(), size.height() / printable.height());
    }

    QSize size;
    /// From the turned sheet's points to these pixels.
    QTransform toPixels;
};

/// The composed page drawn on the printable part of the paper in `pixels` (see SheetPixels), white where
/// the placement leaves the paper blank.
QImage renderSheet(
    const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement, QSize pixels)
{
    // Drawn in the sheet's orientation and turned afterwards: a quarter turn of the finished pixels is a
    // plain copy, a turned smooth scaling is not.
    const SheetPixels sheet(geometry, placement, pixels);
    QImage page(sheet.size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setTransform(sheet.toPixels);
    painter.setClipRect(placement.area);
    view.draw(painter, placement.target);
    return page;
}

/// renderSheet's page upright on the paper as the driver takes it.
QImage uprightOnPaper(const QImage &sheet, const PagePlacement &placement)
{
    return placement.turned ? sheet.transformed(QTransform().rotate(-90)) : sheet;
}

/// renderSheet's page drawn a part at a time, straight from the photo scaled to its pixels (no page of its
/// own is drawn): white, and the photo's frames within the placement's area.
DriverRaster::DrawPart sheetParts(
    const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement, QSize pixels)
{
    const SheetPixels sheet(geometry, placement, pixels);
    // The area's edges on the nearest pixel edges, as the painter clips.
    const QRectF area = sheet.toPixels.mapRect(placement.area);
    const QRect clip = QRect(QPoint(qRound(area.left()), qRound(area.top())),
        QPoint(qRound(area.right()) - 1, qRound(area.bottom()) - 1));
    QList<PrintView::PixelFrame> frames = view.pixelFrames(sheet.toPixels, placement.target);
    for (PrintView::PixelFrame &frame : frames) {
        if (frame.image.format() != QImage::Format_RGB32) {
            // Grey photos, and photos with transparency, as the painter puts them on white.
            QImage opaque(frame.image.size(), QImage::Format_RGB32);
            opaque.fill(Qt::white);
            QPainter(&opaque).drawImage(0, 0, frame.image);
            frame.image = opaque;
        }
    }
    return [frames, clip](QImage &band, const QRect &part) {
        band.fill(Qt::white);
        for (const PrintView::PixelFrame &frame : frames) {
            const QRect shown = QRect(frame.topLeft, frame.image.size()) & clip & part;
            for (int y = shown.top(); y <= shown.bottom(); ++y) {
                std::memcpy(band.scanLine(y - part.top()) + (shown.left() - part.left()) * 4,
                    frame.image.constScanLine(y - frame.topLeft.y()) + (shown.left() - frame.topLeft.x()) * 4,
                    std::size_t(shown.width()) * 4);
            }
        }
    };
}

/// The printable area's size in dots at `dotsPerInch`.
QSize printablePixels(const PageGeometry &geometry, int dotsPerInch)
{
    const qreal scale = dotsPerInch / 72.0;
    return QSize(std::max(1, int(std::lround(geometry.printable.width() * scale))),
        std::max(1, int(std::lround(geometry.printable.height() * scale))));
}

QByteArray encodeJpeg(const QImage &image)
{
    tjhandle handle = tjInitCompress();
    if (handle == nullptr) {
        return {};
    }
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int pixelFormat = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    const int status = tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()),
        image.height(), pixelFormat, &jpeg, &size, TJSAMP_420, kJpegQuality, 0);
    QByteArray bytes;
    if (status == 0) {
        bytes = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size));
    } else {
        qCWarning(lcPrinting) << "The page could not be encoded:" << tjGetErrorStr2(handle);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

/// A document for the scheduler: its bytes and MIME type, or the page of the driver's raster.
struct Document
{
    QByteArray bytes;
    const char *format = CUPS_FORMAT_PDF;
    /// For CUPS raster, written while it is sent: the printable area and the driver's raster for it.
    DriverRaster::DrawPart draw;
    /// The page is to be turned a quarter counter-clockwise onto the paper.
    bool turned = false;
    std::shared_ptr<const DriverRaster> raster;
    quint64 copies = 1;

    static Document of(QByteArray bytes, const char *format)
    {
        Document document;
        document.bytes = std::move(bytes);
        document.format = format;
        return document;
    }
    bool isEmpty() const { return raster ? !draw : bytes.isEmpty(); }
};

/// Sends `document` to the scheduler after cupsStartDocument; HTTP_STATUS_CONTINUE when all of it went, else
/// the status, and `reason` says why.
http_status_t sendDocument(http_t *http, const Document &document, QString &reason)
{
    if (!document.raster) {
        const http_status_t status
            = cupsWriteRequestData(http, document.bytes.constData(), size_t(document.bytes.size()));
        if (status != HTTP_STATUS_CONTINUE) {
            reason = cupsReason(status);
        }
        return status;
    }
    // The raster comes a band of lines at a time; it goes out in pieces of a useful size, each while the
    // next is drawn. The status is read once the writer has finished.
    constexpr qsizetype kPiece = 256 * 1024;
    http_status_t status = HTTP_STATUS_CONTINUE;
    PieceWriter writer([http, &status](const QByteArray &piece, QString &why) {
        status = cupsWriteRequestData(http, piece.constData(), size_t(piece.size()));
        if (status != HTTP_STATUS_CONTINUE) {
            why = cupsReason(status);
            return false;
        }
        return true;
    });
    QByteArray piece = writer.emptyPiece();
    piece.reserve(kPiece);
    const bool drawn = document.raster->write(
        document.draw, document.turned, document.copies, [&](const unsigned char *data, size_t length) {
            if (piece.size() + qsizetype(length) > kPiece && !piece.isEmpty()) {
                if (!writer.write(std::exchange(piece, writer.emptyPiece()))) {
                    return false;
                }
                piece.reserve(kPiece);
            }
            piece.append(reinterpret_cast<const char *>(data), qsizetype(length));
            return true;
        });
    if (drawn && !piece.isEmpty()) {
        writer.write(std::move(piece));
    }
    if (!writer.finish(&reason)) {
        return status;
    }
    if (!drawn) {
        reason = QStringLiteral("the raster could not be written");
        return HTTP_STATUS_ERROR;
    }
    return HTTP_STATUS_CONTINUE;
}

/// What `draw` returns, worked out on a thread of its own (or here, when no thread is to be had).
std::future<DriverRaster::DrawPart> drawAside(std::function<DriverRaster::DrawPart()> draw)
{
    try {
        return std::async(std::launch::async, draw);
    } catch (const std::system_error &) {
        std::promise<DriverRaster::DrawPart> drawn;
        drawn.set_value(draw());
        return drawn.get_future();
    }
}

/// spool()'s work, on a thread of its own; see Errand for `errand`.
std::variant<PrintReceipt, Error> spoolOnThisThread(
    const PrintView &view, const PrintInfo &info, const QString &tag, Errand &errand)
{
    const QString target = queueTarget(info);
    if (info.printerName().isEmpty()) {
        logJobFailure(target, QStringLiteral("no queue"), QStringLiteral("the print info names no printer"));
        return PrintError::unknown();
    }
    errno = 0;
    HttpConnection http = connectToScheduler();
    if (!http) {
        const int error = errno;
        logJobFailure(target,
            QStringLiteral("cannot connect to the scheduler at %1").arg(QString::fromUtf8(cupsServer())),
            error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : cupsReason());
        return PrintError::unknown();
    }
    Dest dest = namedDest(http.get(), info.printerName());
    if (!dest) {
        logJobFailure(target, QStringLiteral("the scheduler does not know the queue"), cupsReason());
        return PrintError::unknown();
    }
    Options options;
    const quint64 copies = info.copies().value_or(1);
    options.add(CUPS_COPIES, QByteArray::number(copies));

    Document document;
    // The sheet's pixels are made while the scheduler creates the job.
    std::future<DriverRaster::DrawPart> drawing;
    const auto driver = driverMedia(http.get(), dest.get(), info);
    if (driver) {
        const auto &[queue, media] = *driver;
        const PageGeometry geometry = queue->geometry(media);
        if (geometry.ppdPageSize) {
            DriverRaster::addJobOptions(media.name, media.ippName,
                [&](const char *name, const QByteArray &value) { options.add(name, value); });
        } else {
            options.add(CUPS_MEDIA, media.name);
            options.add(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_COLOR);
        }
        const PagePlacement placement = PagePlacement::place(
            geometry, view.bounds(), info.orientation() == PrintInfo::Orientation::landscape, info.margins());
        if (media.raster && media.raster->takes(copies)) {
            // The driver's own raster of the printable area: the scheduler runs the driver and nothing else.
            document.format = DriverRaster::kFormat;
            document.raster = media.raster;
            // Drawn and turned while it is written, a band of lines at a time.
            drawing = drawAside([&view, geometry, placement, pixels = media.raster->pixels()] {
                return sheetParts(view, geometry, placement, pixels);
            });
            document.turned = placement.turned;
            document.copies = copies;
        } else if (queue->rasterDriver) {
            // The driver rasterises anyway: an image of the printable area at its resolution reaches it
            // through one light filter, which fits it to exactly that area; a PDF would go through two heavy
            // ones.
            const int dpi = std::clamp(
                geometry.dotsPerInch > 0 ? geometry.dotsPerInch : kDefaultDotsPerInch, 72, kMaxDotsPerInch);
            document = Document::of(
                encodeJpeg(uprightOnPaper(
                    renderSheet(view, geometry, placement, printablePixels(geometry, dpi)), placement)),
                CUPS_FORMAT_JPEG);
            options.add("fit-to-page", "true");
        } else {
            document
                = Document::of(CupsPrintBackend::renderPdfPage(view, geometry, placement), CUPS_FORMAT_PDF);
        }
    } else {
        // Raw queues default to monochrome; the photo keeps its colours.
        options.add(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_COLOR);
        if (const QByteArray media = pwgMediaName(info.paper()); !media.isEmpty()) {
            options.add(CUPS_MEDIA, media);
        }
        document = Document::of(CupsPrintBackend::renderPdf(view, info), CUPS_FORMAT_PDF);
    }
    if (document.isEmpty() && !drawing.valid()) {
        logJobFailure(target, QStringLiteral("the page was not drawn"),
            QStringLiteral("the page could not be drawn or encoded"));
        return PrintError::unknown();
    }
    // By the queue's name: the destination's full description (its media database, large for a photo
    // printer's driver) is not needed to submit a job, and asking for it took longer than the submission.
    const char *queue = dest->name;
    if (errand.givenUp()) {
        return PrintError::unknown();
    }
    const QByteArray jobName
        = tag.isEmpty() ? QByteArray(kJobTitle) : QByteArray(kJobTitle) + ' ' + tag.toUtf8();
    const int jobId
        = cupsCreateJob(http.get(), queue, jobName.constData(), options.count(), options.options());
    if (jobId <= 0) {
        logJobFailure(target, QStringLiteral("the scheduler did not create the job"), cupsReason());
        return PrintError::unknown();
    }
    // The reason is taken before the job is cancelled, which leaves a last error of its own.
    const auto abandon = [&](const QString &what, const QString &reason) {
        logJobFailure(target, QStringLiteral("job %1: %2").arg(jobId).arg(what), reason);
        if (!cupsCancelJob2(http.get(), queue, jobId, 0)) {
            cancelOnceAnswered(queue, jobId);
        }
        return PrintError::unknown();
    };
    if (drawing.valid()) {
        try {
            document.draw = drawing.get();
        } catch (const std::exception &e) {
            return abandon(QStringLiteral("the page was not drawn"), QString::fromLocal8Bit(e.what()));
        }
    }
    if (errand.givenUp()) {
        return abandon(QStringLiteral("given up before its document was sent"),
            QStringLiteral("the scheduler answered too late"));
    }
    if (const http_status_t started
        = cupsStartDocument(http.get(), queue, jobId, kJobTitle, document.format, 1);
        started != HTTP_STATUS_CONTINUE) {
        return abandon(QStringLiteral("the document was not started"), cupsReason(started));
    }
    if (QString reason; sendDocument(http.get(), document, reason) != HTTP_STATUS_CONTINUE) {
        documentAccepted(http.get(), queue);
        return abandon(QStringLiteral("the document was not sent whole"), reason);
    }
    if (const std::optional<QString> refused = documentAccepted(http.get(), queue)) {
        return abandon(QStringLiteral("the scheduler did not accept the document"), *refused);
    }
    if (!errand.finishing()) {
        // The app has been told that this print failed: it must not come out after all.
        return abandon(QStringLiteral("accepted after the print was given up"),
            QStringLiteral("the scheduler answered too late"));
    }
    return PrintReceipt { jobId, QString() };
}

/// Submits the page to the print info's queue, giving up (see withPatience) after kSubmitDeadline or once
/// nobody wants the print.
std::variant<PrintReceipt, Error> spool(const PrintView &view, const PrintInfo &info,
    const std::function<bool()> &stillWanted, const QString &tag)
{
    QString why;
    std::optional<std::variant<PrintReceipt, Error>> done = withPatience<std::variant<PrintReceipt, Error>>(
        kSubmitDeadline, stillWanted,
        [view, info, tag](Errand &errand) { return spoolOnThisThread(view, info, tag, errand); }, &why);
    if (!done) {
        logJobFailure(queueTarget(info), QStringLiteral("the print was given up"), why);
        return PrintError::unknown();
    }
    return std::move(*done);
}

std::variant<PrintReceipt, Error> save(const QByteArray &pdf, const PrintInfo &info, qint64 freeSpaceFloor)
{
    const auto url = info.savingURL();
    if (!url || !url->isLocalFile()) {
        logJobFailure(QStringLiteral("a file"), QStringLiteral("no local file to save to"),
            url ? url->toString() : QStringLiteral("no saving URL"));
        return PrintError::unknown();
    }
    const QString path = url->toLocalFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (const QStorageInfo storage(folder);
        storage.isValid() && storage.bytesAvailable() - pdf.size() < freeSpaceFloor) {
        logJobFailure(QStringLiteral("file \"%1\"").arg(path), QStringLiteral("the PDF was not saved"),
            QStringLiteral("%1 bytes free, less than the %2 kept free")
                .arg(storage.bytesAvailable())
                .arg(freeSpaceFloor));
        return PrintError::diskAlmostFull(folder, storage.bytesAvailable(), freeSpaceFloor);
    }
    // Written beside the target and renamed over it: a reader never sees half a document.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        logJobFailure(QStringLiteral("file \"%1\"").arg(path), QStringLiteral("the PDF was not saved"),
            file.errorString());
        return PrintError::unknown();
    }
    return PrintReceipt { 0, path };
}

} // namespace

CupsPrintBackend::CupsPrintBackend(PreviewOpener openPreview, qint64 freeSpaceFloor)
    : m_openPreview(openPreview ? std::move(openPreview) : PreviewOpener(openWithDesktop))
    , m_freeSpaceFloor(freeSpaceFloor)
{ }

QString CupsPrintBackend::fallbackSavePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .filePath(QStringLiteral("Framelight Print.pdf"));
}

PrintInfo CupsPrintBackend::defaultPrintInfo() const
{
    PrintInfo info;
    if (const HttpConnection http = connectToScheduler()) {
        Dest dest = namedDest(http.get(), QString());
        if (!dest) {
            cups_dest_t *dests = nullptr;
            const int count = cupsGetDests2(http.get(), &dests);
            if (count > 0) {
                dest.reset(cupsGetNamedDest(http.get(), dests[0].name, nullptr));
            }
            cupsFreeDests(count, dests);
        }
        if (dest) {
            info.setPrinterName(QString::fromUtf8(dest->name));
            const std::shared_ptr<const QueueDriver> driver = QueueDriver::read(http.get(), dest.get());
            if (driver && driver->defaultMedia >= 0) {
                // Exactly the driver's paper, named as the driver names it.
                const QueueDriver::Media &media = driver->media.at(driver->defaultMedia);
                info.setPaper(QPageSize(media.size, QPageSize::Point, media.text, QPageSize::ExactMatch));
                info.setMediaName(media.name);
            } else if (auto paper = defaultPaper(http.get(), dest.get())) {
                info.setPaper(*paper);
            }
            return info;
        }
    }
    // No printer at all: a fresh install still produces something the operator can find.
    const QString path = fallbackSavePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    info.setJobDisposition(PrintInfo::JobDisposition::save);
    info.setSavingURL(QUrl::fromLocalFile(path));
    return info;
}

PageGeometry CupsPrintBackend::pageGeometry(const PrintInfo &printInfo) const
{
    const PageGeometry paper = PrintBackend::pageGeometry(printInfo);
    if (printInfo.jobDisposition() != PrintInfo::JobDisposition::spool || printInfo.printerName().isEmpty()) {
        return paper;
    }
    // Asked before each photo is decoded: a queue printed to moments ago is not asked again.
    if (const auto recent = QueueDriver::recentlyRead(printInfo.printerName().toUtf8())) {
        const auto media = recent->raw ? std::nullopt : recent->mediaFor(printInfo);
        return media ? recent->geometry(*media) : paper;
    }
    // Only the size a photo is decoded at depends on it: a scheduler slow to say gets the paper's.
    return withPatience<PageGeometry>(
        kLookupDeadline, {},
        [printInfo, paper](Errand &) {
            const HttpConnection http = connectToScheduler();
            const Dest dest = http ? namedDest(http.get(), printInfo.printerName()) : nullptr;
            const auto driver = dest ? driverMedia(http.get(), dest.get(), printInfo) : std::nullopt;
            return driver ? driver->first->geometry(driver->second) : paper;
        },
        nullptr)
        .value_or(paper);
}

bool CupsPrintBackend::printerExists(const QString &name) const
{
    if (name.isEmpty()) {
        return false;
    }
    const HttpConnection http = connectToScheduler();
    return http && namedDest(http.get(), name) != nullptr;
}

QByteArray CupsPrintBackend::renderPdf(const PrintView &view, const PrintInfo &printInfo)
{
    const PageGeometry geometry = PageGeometry::ofPaper(printInfo.paper().size(QPageSize::Point));
    return renderPdfPage(view, geometry,
        PagePlacement::place(geometry, view.bounds(),
            printInfo.orientation() == PrintInfo::Orientation::landscape, printInfo.margins()));
}

QByteArray CupsPrintBackend::renderPdfPage(
    const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QString::fromLatin1(kJobTitle));
        writer.setTitle(QString::fromLatin1(kJobTitle));
        // A turned page lies on the paper as the driver takes it; otherwise the page is the sheet itself.
        const QSizeF pageSize = placement.turned ? geometry.paper : placement.sheet;
        const QPageLayout layout(QPageSize(pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        if (!writer.setPageLayout(layout)) {
            return {};
        }
        QPainter painter;
        if (!painter.begin(&writer)) {
            return {};
        }
        painter.setTransform(placement.toPaper(geometry.paper, kPdfResolution / 72.0));
        painter.setClipRect(placement.area);
        view.draw(painter, placement.target);
        if (!painter.end()) {
            return {};
        }
    }
    return pdf;
}

std::variant<PrintReceipt, Error> CupsPrintBackend::run(const PrintJob &job)
{
    const PrintInfo &info = job.printInfo;
    if (info.jobDisposition() == PrintInfo::JobDisposition::cancel) {
        return PrintError::unknown();
    }
    if (info.jobDisposition() == PrintInfo::JobDisposition::spool) {
        // The queue's driver decides the page and the document.
        return spool(job.view, info, job.stillWanted, job.tag);
    }
    const QByteArray pdf = renderPdf(job.view, info);
    if (pdf.isEmpty()) {
        logJobFailure(queueTarget(info), QStringLiteral("the page was not drawn"),
            QStringLiteral("the PDF writer or painter refused the page"));
        return PrintError::unknown();
    }
    switch (info.jobDisposition()) {
    case PrintInfo::JobDisposition::save:
        return save(pdf, info, m_freeSpaceFloor);
    case PrintInfo::JobDisposition::preview: {
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("Framelight Preview XXXXXX.pdf")));
        // The viewer reads the file after this job has ended.
        file.setAutoRemove(false);
        if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) {
            logJobFailure(QStringLiteral("the preview"), QStringLiteral("the temporary PDF was not written"),
                file.errorString());
            return PrintError::unknown();
        }
        const QString path = file.fileName();
        file.close();
        if (!m_openPreview(QUrl::fromLocalFile(path))) {
            logJobFailure(QStringLiteral("the preview"), QStringLiteral("no viewer opened %1").arg(path),
                QStringLiteral("the desktop has no PDF viewer, or it refused the file"));
            // Kept, and named to the operator, to be opened with another program or on another computer.
            return PrintError::noViewer(path);
        }
        return PrintReceipt { 0, path };
    }
    default:
        return PrintError::unknown();
    }
}
