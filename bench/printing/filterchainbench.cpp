// Usage (inside scripts/testenv, best from a Release build; scripts/bench builds and runs it):
//   filterchain_bench [runs]
// What each kind of document costs the print system on a driver queue, from the submission until the
// scheduler reports the job completed. On the Gutenprint queues $FRAMELIGHT_TEST_QUEUE_DNP (DNP DS620) and
// $FRAMELIGHT_TEST_QUEUE_SELPHY (Canon SELPHY CP1300), and on the IPP Everywhere queue
// $FRAMELIGHT_TEST_QUEUE_IPP, the same composed page (a 12-megapixel photo as a standard print, decoded at
// print size) on the paper the relay takes there for 4 x 6 in photo paper, submitted as the relay submits
// (Create-Job and Send-Document through libcups, with its options: copies, colour, the driver's PageSize and
// the IPP media) in each document the relay could send:
//   pdf:         the relay's PDF path (CupsPrintBackend::renderPdfPage), the sheet with the photo at print
//                resolution;
//   jpeg:        the printable area at the driver's resolution with fit-to-page (what the relay sends to a
//                driver that renders from raster when it cannot write that driver's raster itself);
//   png:         the same image as PNG;
//   pwg raster:  the whole sheet at the driver's resolution (image/pwg-raster, written with libcups), where
//                the queue lists it in document-format-supported;
//   cups raster: what `cupsfilter -m application/vnd.cups-raster` makes of the JPEG with the queue's PPD:
//                only the driver is left to run (the floor). The relay writes the same raster itself (DriverRaster)
//                and sends it to a driver that renders from raster.
// Alternating, after one warm-up each; reports median, min and max, the ratio of the median to the floor's,
// and the programs cupsd ran for the job (its error log's "Started filter" and "Started backend" lines), then
// each queue's document-format-supported. Jobs are followed as app_bench follows them (IPP Get-Jobs every few
// milliseconds). Exits 1 when a job is refused or ends other than completed; timings never fail it.
#include "benchsupport.h"
#include "cupsjoblog.h"
#include "cupsjobwatcher.h"
#include "cupsprintbackend.h"
#include "pagegeometry.h"
#include "printer.h"
#include "printview.h"
#include "queuedriver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>

#include <cups/cups.h>
#include <cups/raster.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000; // 12 megapixels
// As the relay chooses: the driver's resolution, 300 when it does not say, never above 600.
constexpr int kDefaultDotsPerInch = 300;
constexpr int kMaxDotsPerInch = 600;
constexpr int kJpegQuality = 95;
constexpr int kConnectTimeoutMs = 30000;
const char *const kJobTitle = "Framelight filter chain bench";

struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpClose>;

struct DestFree
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

struct DestInfoFree
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};
using DestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

/// A document the relay could send, and the options it would send it with.
struct Document
{
    QString name;
    QByteArray format;
    QByteArray bytes;
    bool fitToPage = false;
    /// Why it is not submitted (the queue does not take it, or it could not be made); empty when it is.
    QString skipped;
    std::vector<double> times;
    int lastJobId = 0;
    QString failure;
};

/// A queue, the paper the relay takes on it for 4 x 6 in, and the documents of the page for it.
struct Queue
{
    QString name;
    HttpConnection http;
    Dest dest;
    DestInfo info;
    QByteArray pageSize;
    QByteArray media;
    QString paperText;
    int dotsPerInch = 0;
    QStringList formats;
    std::vector<Document> documents;
    double cupsfilterMs = 0;
};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The sheet as the driver takes it at `dotsPerInch` (`pixels`), white, with the page where the relay puts
/// it: upright on the paper, a landscape page turned onto it.
QImage renderSheet(
    const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement, QSize pixels)
{
    QImage sheet(pixels, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(placement.toPaper(geometry.paper, pixels.width() / geometry.paper.width()));
    painter.setClipRect(placement.area);
    view.draw(painter, placement.target);
    return sheet;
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
        image.height(), pixelFormat, &jpeg, &size, TJSAMP_444, kJpegQuality, TJFLAG_ACCURATEDCT);
    QByteArray bytes;
    if (status == 0) {
        bytes = QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size));
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG") ? bytes : QByteArray();
}

/// One page of PWG raster (sRGB, 8 bits) of the whole sheet at `dotsPerInch`; empty on failure.
QByteArray pwgRaster(const PrintView &view, const PageGeometry &geometry, const PagePlacement &placement,
    const QByteArray &pageSize, int dotsPerInch, const QString &folder)
{
    // The driver's own sheet, which may be larger than the size its name stands for (overspray).
    pwg_media_t media {};
    const pwg_media_t *named = pwgMediaForPPD(pageSize.constData());
    char customName[128];
    media.width = int(std::lround(geometry.paper.width() * 2540 / 72));
    media.length = int(std::lround(geometry.paper.height() * 2540 / 72));
    if (named != nullptr && named->width == media.width && named->length == media.length) {
        media.pwg = named->pwg;
    } else {
        pwgFormatSizeName(
            customName, sizeof customName, "custom", nullptr, media.width, media.length, nullptr);
        media.pwg = customName;
    }
    cups_page_header2_t header;
    if (!cupsRasterInitPWGHeader(&header, &media, "srgb_8", dotsPerInch, dotsPerInch, "one-sided", nullptr)) {
        return {};
    }
    const QImage sheet
        = renderSheet(view, geometry, placement, QSize(int(header.cupsWidth), int(header.cupsHeight)))
              .convertToFormat(QImage::Format_RGB888);
    const QString path = QDir(folder).filePath(QStringLiteral("page.pwg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return {};
    }
    cups_raster_t *raster = cupsRasterOpen(file.handle(), CUPS_RASTER_WRITE_PWG);
    bool written = raster != nullptr && cupsRasterWriteHeader2(raster, &header);
    for (int y = 0; written && y < sheet.height(); ++y) {
        written = cupsRasterWritePixels(
                      raster, const_cast<unsigned char *>(sheet.constScanLine(y)), header.cupsBytesPerLine)
            == header.cupsBytesPerLine;
    }
    if (raster != nullptr) {
        cupsRasterClose(raster);
    }
    file.close();
    if (!written || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

/// Whether `bytes` begin with a sync word of CUPS raster (written in the writer's byte order).
bool isCupsRaster(const QByteArray &bytes)
{
    const QByteArray sync = bytes.left(4);
    return sync == "RaS2" || sync == "RaS3" || sync == "2SaR" || sync == "3SaR";
}

/// What `cupsfilter` makes of `jpegPath` as CUPS raster for the queue's PPD, with the relay's options.
QByteArray cupsRaster(
    const Queue &queue, const QString &ppd, const QString &jpegPath, QString &error, double &ms)
{
    QProcess cupsfilter;
    QStringList arguments { QStringLiteral("-p"), ppd, QStringLiteral("-m"),
        QStringLiteral("application/vnd.cups-raster"), QStringLiteral("-o"),
        QStringLiteral("fit-to-page=true"), QStringLiteral("-o"), QStringLiteral("print-color-mode=color") };
    if (!queue.pageSize.isEmpty()) {
        arguments << QStringLiteral("-o") << QStringLiteral("PageSize=") + QString::fromUtf8(queue.pageSize);
    }
    arguments << jpegPath;
    const auto start = Clock::now();
    cupsfilter.start(QStringLiteral("cupsfilter"), arguments);
    const bool finished = cupsfilter.waitForFinished(300000);
    ms = millisecondsSince(start);
    const QByteArray raster = cupsfilter.readAllStandardOutput();
    if (!finished || cupsfilter.exitCode() != 0 || !isCupsRaster(raster)) {
        error = QStringLiteral("cupsfilter failed: %1")
                    .arg(QString::fromLocal8Bit(cupsfilter.readAllStandardError().right(500)));
        return {};
    }
    return raster;
}

/// Sets up `queue` (a connection, its destination and driver) and makes the page's documents for it.
bool prepare(Queue &queue, const QImage &photo, const QString &folder, QString &error)
{
    queue.http.reset(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
    queue.dest.reset(
        queue.http ? cupsGetNamedDest(queue.http.get(), queue.name.toUtf8().constData(), nullptr) : nullptr);
    queue.info.reset(queue.dest ? cupsCopyDestInfo(queue.http.get(), queue.dest.get()) : nullptr);
    const std::shared_ptr<const QueueDriver> driver
        = queue.info ? QueueDriver::read(queue.http.get(), queue.dest.get()) : nullptr;
    if (!driver || driver->raw) {
        error = QStringLiteral("the scheduler says nothing of a driver for %1").arg(queue.name);
        return false;
    }
    // As the operator's preference of 4 x 6 in photo paper is printed there.
    PrintInfo info;
    info.setPrinterName(queue.name);
    info.setPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch));
    const std::optional<QueueDriver::Media> media = driver->mediaFor(info);
    if (!media) {
        error = QStringLiteral("the driver of %1 lists no paper").arg(queue.name);
        return false;
    }
    const PageGeometry geometry = driver->geometry(*media);
    if (geometry.ppdPageSize) {
        queue.pageSize = media->name;
        if (const pwg_media_t *pwg = pwgMediaForPPD(media->name.constData());
            pwg != nullptr && pwg->pwg != nullptr) {
            queue.media = pwg->pwg;
        }
    } else {
        queue.media = media->name;
    }
    queue.paperText = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(media->name), media->text);
    queue.dotsPerInch = std::clamp(
        geometry.dotsPerInch > 0 ? geometry.dotsPerInch : kDefaultDotsPerInch, 72, kMaxDotsPerInch);

    // The relay decodes the photo at the size the sheet shows it (Printer::imagePixelsNeeded).
    const QSizeF bounds = Printer::composedBounds(QSizeF(photo.size()), PrintType::standard, false);
    const bool landscape
        = Printer::orientation(bounds.width(), bounds.height(), false) == PrintInfo::Orientation::landscape;
    const PagePlacement fullSize = PagePlacement::place(geometry, bounds, landscape, {});
    const qreal pixelsPerImagePixel = fullSize.target.width() / bounds.width() * queue.dotsPerInch / 72.0;
    const QImage decoded = photo.scaled(int(std::ceil(photo.width() * pixelsPerImagePixel - 1e-6)),
        int(std::ceil(photo.height() * pixelsPerImagePixel - 1e-6)), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
    const PrintView view = Printer::makePrintView(decoded, PrintType::standard, false);
    const PagePlacement placement = PagePlacement::place(geometry, view.bounds(), landscape, {});

    const qreal scale = queue.dotsPerInch / 72.0;
    const QSize sheetPixels(
        int(std::lround(geometry.paper.width() * scale)), int(std::lround(geometry.paper.height() * scale)));
    const QRect printablePixels(int(std::lround(geometry.printable.left() * scale)),
        int(std::lround(geometry.printable.top() * scale)),
        int(std::lround(geometry.printable.width() * scale)),
        int(std::lround(geometry.printable.height() * scale)));
    const QImage printable = renderSheet(view, geometry, placement, sheetPixels).copy(printablePixels);

    queue.formats = CupsJobWatcher(queue.name).printerAttribute("document-format-supported");
    const auto add = [&](const char *name, const char *format, QByteArray bytes, bool fitToPage) {
        Document document { QString::fromLatin1(name), format, std::move(bytes), fitToPage, {}, {}, 0, {} };
        if (!queue.formats.contains(QString::fromLatin1(format))) {
            document.skipped = QStringLiteral("not in document-format-supported");
        } else if (document.bytes.isEmpty()) {
            document.skipped = QStringLiteral("could not be made");
        }
        queue.documents.push_back(std::move(document));
    };
    add("pdf (relay's PDF path)", CUPS_FORMAT_PDF, CupsPrintBackend::renderPdfPage(view, geometry, placement),
        false);
    const QByteArray jpeg = encodeJpeg(printable);
    add("jpeg, fit-to-page", CUPS_FORMAT_JPEG, jpeg, true);
    add("png, fit-to-page", "image/png", encodePng(printable), true);
    add("pwg raster", "image/pwg-raster",
        pwgRaster(view, geometry, placement, queue.pageSize, queue.dotsPerInch, folder), false);

    const QString jpegPath = QDir(folder).filePath(queue.name + QStringLiteral(".jpg"));
    QFile jpegFile(jpegPath);
    if (!jpegFile.open(QIODevice::WriteOnly) || jpegFile.write(jpeg) != jpeg.size()) {
        error = QStringLiteral("cannot write %1").arg(jpegPath);
        return false;
    }
    jpegFile.close();
    // The queue's PPD as the scheduler keeps it, with the queue's defaults.
    const QString ppd = QDir(qEnvironmentVariable("FRAMELIGHT_TEST_TMP"))
                            .filePath(QStringLiteral("cups/etc/ppd/%1.ppd").arg(queue.name));
    QString cupsfilterError;
    const QByteArray raster = cupsRaster(queue, ppd, jpegPath, cupsfilterError, queue.cupsfilterMs);
    if (raster.isEmpty()) {
        std::fprintf(
            stderr, "filterchain_bench: %s: %s\n", qPrintable(queue.name), qPrintable(cupsfilterError));
    }
    add("cups raster (floor, relay)", "application/vnd.cups-raster", raster, false);
    return true;
}

/// Submits `document` to the queue as the relay submits a page; true once the scheduler has accepted it.
bool submit(Queue &queue, const Document &document, QString &error)
{
    int count = 0;
    cups_option_t *options = nullptr;
    const auto freeOptions = qScopeGuard([&] { cupsFreeOptions(count, options); });
    count = cupsAddOption(CUPS_COPIES, "1", count, &options);
    count = cupsAddOption(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_COLOR, count, &options);
    if (!queue.pageSize.isEmpty()) {
        count = cupsAddOption("PageSize", queue.pageSize.constData(), count, &options);
    }
    if (!queue.media.isEmpty()) {
        count = cupsAddOption(CUPS_MEDIA, queue.media.constData(), count, &options);
    }
    if (document.fitToPage) {
        count = cupsAddOption("fit-to-page", "true", count, &options);
    }
    http_t *http = queue.http.get();
    int jobId = 0;
    if (cupsCreateDestJob(http, queue.dest.get(), queue.info.get(), &jobId, kJobTitle, count, options)
            != IPP_STATUS_OK
        || jobId <= 0) {
        error = QStringLiteral("Create-Job: %1").arg(QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    if (cupsStartDestDocument(http, queue.dest.get(), queue.info.get(), jobId, kJobTitle,
            document.format.constData(), 0, nullptr, 1)
            != HTTP_STATUS_CONTINUE
        || cupsWriteRequestData(http, document.bytes.constData(), size_t(document.bytes.size()))
            != HTTP_STATUS_CONTINUE) {
        error = QStringLiteral("Send-Document: %1").arg(QString::fromUtf8(cupsLastErrorString()));
        cupsFinishDestDocument(http, queue.dest.get(), queue.info.get());
        cupsCancelDestJob(http, queue.dest.get(), jobId);
        return false;
    }
    if (cupsFinishDestDocument(http, queue.dest.get(), queue.info.get()) != IPP_STATUS_OK) {
        error = QStringLiteral("Send-Document: %1").arg(QString::fromUtf8(cupsLastErrorString()));
        cupsCancelDestJob(http, queue.dest.get(), jobId);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString tmp = qEnvironmentVariable("FRAMELIGHT_TEST_TMP");
    std::vector<Queue> queues;
    for (const char *variable :
        { "FRAMELIGHT_TEST_QUEUE_DNP", "FRAMELIGHT_TEST_QUEUE_SELPHY", "FRAMELIGHT_TEST_QUEUE_IPP" }) {
        queues.push_back(Queue { qEnvironmentVariable(variable), {}, {}, {}, {}, {}, {}, 0, {}, {}, 0 });
        if (queues.back().name.isEmpty() || tmp.isEmpty()) {
            std::fprintf(stderr,
                "filterchain_bench: %s or FRAMELIGHT_TEST_TMP is not set: run inside scripts/testenv "
                "(scripts/bench does)\n",
                variable);
            return 2;
        }
    }
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("5")).toInt());
    const QDir folder(QDir(tmp).filePath(QStringLiteral("filterchain-bench")));
    folder.mkpath(QStringLiteral("."));

    const QImage photo = benchsupport::makePhoto(kWidth, kHeight, 12);
    QString error;
    for (Queue &queue : queues) {
        if (!prepare(queue, photo, folder.path(), error)) {
            std::fprintf(stderr, "filterchain_bench: %s\n", qPrintable(error));
            return 1;
        }
    }

    bool ok = true;
    for (int run = -1; run < runs; ++run) {
        for (Queue &queue : queues) {
            CupsJobWatcher watcher(queue.name);
            for (Document &document : queue.documents) {
                if (!document.skipped.isEmpty() || !document.failure.isEmpty()) {
                    continue;
                }
                const std::optional<int> afterId = watcher.lastJobId();
                const auto start = Clock::now();
                std::optional<double> ms;
                if (!afterId) {
                    error = QStringLiteral("the scheduler cannot list the jobs");
                } else if (submit(queue, document, error)) {
                    ms = watcher.waitUntilEnded(*afterId, 1, start, error);
                }
                if (afterId) {
                    QString ignored;
                    if (const auto jobs = watcher.jobsAfter(*afterId, ignored); jobs && !jobs->empty()) {
                        document.lastJobId = jobs->back().id;
                    }
                }
                if (!ms) {
                    document.failure = error;
                    std::fprintf(stderr, "filterchain_bench: %s, %s: %s\n", qPrintable(queue.name),
                        qPrintable(document.name), qPrintable(error));
                    ok = false;
                } else if (run >= 0) {
                    document.times.push_back(*ms);
                }
            }
        }
    }

    const std::map<int, CupsJobLog::Job> log = CupsJobLog::read(CupsJobLog::testEnvironmentPath());
    std::printf("== the same composed page (a 12-megapixel photo as a standard print) as each document, from "
                "submission until the job completed; %d runs each after one warm-up\n",
        runs);
    for (const Queue &queue : queues) {
        std::printf(
            "\n%s: paper %s, %d dpi; cupsfilter made the CUPS raster in %.0f ms (not in the figures)\n",
            qPrintable(queue.name), qPrintable(queue.paperText), queue.dotsPerInch, queue.cupsfilterMs);
        std::printf("%-24s %8s %9s %9s %9s %8s  %s\n", "document", "MB", "median ms", "min ms", "max ms",
            "/floor", "programs cupsd ran");
        const Document &floor = queue.documents.back();
        const double floorMs = floor.times.empty() ? 0 : benchsupport::median(floor.times);
        for (const Document &document : queue.documents) {
            std::printf("%-24s %8.2f ", qPrintable(document.name), document.bytes.size() / 1e6);
            if (!document.skipped.isEmpty() || !document.failure.isEmpty()) {
                std::printf("%s\n",
                    qPrintable(document.skipped.isEmpty() ? QStringLiteral("failed: ") + document.failure
                                                          : document.skipped));
                continue;
            }
            const double median = benchsupport::median(document.times);
            std::printf("%9.0f %9.0f %9.0f ", median,
                *std::min_element(document.times.begin(), document.times.end()),
                *std::max_element(document.times.begin(), document.times.end()));
            if (floorMs > 0) {
                std::printf("%8.2f", median / floorMs);
            } else {
                std::printf("%8s", "-");
            }
            const auto it = log.find(document.lastJobId);
            std::printf("  %s\n",
                it == log.end() ? "(not in the log)"
                                : qPrintable(it->second.programs.join(QStringLiteral(" > "))));
        }
    }
    std::printf("\n");
    for (const Queue &queue : queues) {
        std::printf("%s document-format-supported: %s\n", qPrintable(queue.name),
            qPrintable(queue.formats.join(QLatin1Char(','))));
    }
    return ok ? 0 : 1;
}
