// Inside scripts/testenv: photos printed on the test environment's photo printer queues, which run the real
// Gutenprint drivers. What the scheduler kept of each job is run through the queue's own filters down to the
// CUPS raster its driver reads, as the scheduler does; the raster must be the photo edge to edge.
#include "cupstestenv.h"
#include "pdftools.h"
#include "printer.h"
#include "qtestsupport.h"
#include "queuedriver.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <cups/raster.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

/// A photo with no white in it: a white row or column in the raster is paper the photo did not reach. The
/// quadrants show which way up the photo landed.
QImage colourPhoto(QSize size)
{
    return pdftools::quadrantImage(size.width(), size.height());
}

/// One page of CUPS raster as an image, and its header.
QImage readRaster(const QString &path, cups_page_header2_t *headerOut = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) {
        return {};
    }
    QImage image;
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header {};
    if (raster != nullptr && cupsRasterReadHeader2(raster, &header) && header.cupsBitsPerPixel == 24
        && header.cupsColorOrder == CUPS_ORDER_CHUNKED) {
        image = QImage(int(header.cupsWidth), int(header.cupsHeight), QImage::Format_RGB888);
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(raster, image.scanLine(int(y)), header.cupsBytesPerLine)
                != header.cupsBytesPerLine) {
                image = QImage();
                break;
            }
        }
    }
    if (raster != nullptr) {
        cupsRasterClose(raster);
    }
    ::close(fd);
    if (headerOut != nullptr) {
        *headerOut = header;
    }
    return image;
}

bool whiteLine(const QImage &image, bool row, int index)
{
    const int length = row ? image.width() : image.height();
    for (int i = 0; i < length; ++i) {
        const QColor pixel = row ? image.pixelColor(i, index) : image.pixelColor(index, i);
        if (pixel.red() < 250 || pixel.green() < 250 || pixel.blue() < 250) {
            return false;
        }
    }
    return true;
}

struct Bands
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    /// White columns and rows within a few pixels of the middle: a gap where the printer cuts two strips.
    int middleColumns = 0;
    int middleRows = 0;
};

Bands whiteBands(const QImage &image)
{
    Bands bands;
    const auto count = [&](bool row, int from, int step, int limit) {
        int n = 0;
        for (int i = from; n < limit && whiteLine(image, row, i); i += step) {
            ++n;
        }
        return n;
    };
    bands.top = count(true, 0, 1, image.height());
    bands.bottom = count(true, image.height() - 1, -1, image.height());
    bands.left = count(false, 0, 1, image.width());
    bands.right = count(false, image.width() - 1, -1, image.width());
    for (int d = -4; d <= 4; ++d) {
        bands.middleColumns += whiteLine(image, false, image.width() / 2 + d) ? 1 : 0;
        bands.middleRows += whiteLine(image, true, image.height() / 2 + d) ? 1 : 0;
    }
    return bands;
}

/// The job attributes the scheduler hands the filters, as cupsfilter options.
QStringList jobOptions(int jobId)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
        QStringLiteral("ipp://localhost/jobs/%1").arg(jobId).toUtf8().constData());
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QStringList options;
    for (ipp_attribute_t *attr = ippFirstAttribute(response); attr != nullptr;
         attr = ippNextAttribute(response)) {
        const QByteArray name(ippGetName(attr) != nullptr ? ippGetName(attr) : "");
        if (name == "copies") {
            options << QStringLiteral("-n") << QString::number(ippGetInteger(attr, 0));
        } else if (name == "PageSize" || name == "media" || name == "fit-to-page"
            || name == "print-color-mode") {
            char value[256];
            ippAttributeString(attr, value, sizeof value);
            options << QStringLiteral("-o")
                    << QStringLiteral("%1=%2").arg(QString::fromUtf8(name), QString::fromUtf8(value));
        }
    }
    ippDelete(response);
    return options;
}

/// What the queue's filters make of `document` for the driver of `queue` with `options` (as cupsfilter
/// options), stopping before the driver itself.
QImage filteredToRaster(const QString &queue, const QString &document, const QStringList &options,
    const QString &output, cups_page_header2_t *header = nullptr)
{
    const QString ppd
        = cupstestenv::require("FRAMELIGHT_TEST_TMP") + QStringLiteral("/cups/%1.ppd").arg(queue);
    QProcess filter;
    filter.setStandardOutputFile(output);
    filter.start(QStringLiteral("cupsfilter"),
        QStringList {
            QStringLiteral("-p"), ppd, QStringLiteral("-m"), QStringLiteral("application/vnd.cups-raster") }
            + options + QStringList { document });
    if (!filter.waitForFinished(60000) || filter.exitCode() != 0) {
        ADD_FAILURE() << "cupsfilter failed: " << filter.readAllStandardError().toStdString();
        return {};
    }
    return readRaster(output, header);
}

/// What the driver of `queue` gets for job `jobId`: its kept document through the queue's filters, stopping
/// before the driver itself.
QImage driverRaster(const QString &queue, int jobId, const QTemporaryDir &dir)
{
    return filteredToRaster(queue, cupstestenv::spooledDocument(jobId), jobOptions(jobId),
        dir.filePath(QStringLiteral("job-%1.ras").arg(jobId)));
}

/// The print info of a fresh install whose default printer is `queue`.
PrintInfo freshDefault(const QString &queue)
{
    const QByteArray saved = qgetenv("LPDEST");
    qputenv("LPDEST", queue.toUtf8());
    PrintInfo info;
    // libcups keeps per-thread state: a fresh thread asks anew.
    std::thread([&] { info = CupsPrintBackend().defaultPrintInfo(); }).join();
    saved.isNull() ? qunsetenv("LPDEST") : qputenv("LPDEST", saved);
    return info;
}

/// The print info the print dialog makes when the operator picks `paperKey` of `queue`'s papers for a kind
/// set up as `base`: the dialog starts from the kind's setup and keeps what the operator does not change.
PrintInfo dialogChoice(const PrintInfo &base, const QString &queue, const QString &paperKey)
{
    QPrinter printer(QPrinter::HighResolution);
    base.applyTo(printer);
    printer.setPrinterName(queue);
    bool found = false;
    for (const QPageSize &paper : QPrinterInfo(printer).supportedPageSizes()) {
        if (paper.key() == paperKey) {
            printer.setPageSize(paper);
            found = true;
        }
    }
    EXPECT_TRUE(found) << "the dialog offers no paper " << paperKey.toStdString();
    return PrintInfo::fromPrinter(printer, base);
}

struct Case
{
    const char *name;
    const char *queueVariable;
    /// The paper the driver is asked for; a fresh install takes the queue's default.
    const char *media;
    bool fresh;
    PrintType type;
    QSize photo;
    /// The raster of the printable area at the driver's 300 dpi.
    QSize raster;
    /// The printer cuts the sheet in two across the middle of the raster's width.
    bool cutInTwo;
    /// A grey photo (decoded in one channel), which the relay puts on the raster in colour.
    bool grey;
};

} // namespace

TEST(DriverQueues, PhotosFillThePrintableAreaOfTheDriversPaper)
{
    // DNP DS620 4 x 6 in: 297.6 x 460.8 pt with the overspray, printable 297.6 x 442.56 pt (1240 x 1844
    // dots); "2x6*2" is the same sheet, cut into two 2 x 6 in strips. SELPHY CP1300 Postcard: 299.52 x 449.28
    // pt, all of it printable (1248 x 1872 dots).
    const Case cases[] = {
        { "DNP, fresh install, standard, landscape photo", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432", true,
            PrintType::standard, { 1800, 1200 }, { 1240, 1844 }, false, false },
        { "DNP, fresh install, standard, portrait photo", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432", true,
            PrintType::standard, { 1200, 1800 }, { 1240, 1844 }, false, false },
        { "DNP, dialog 4x6, standard, landscape photo", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432", false,
            PrintType::standard, { 1800, 1200 }, { 1240, 1844 }, false, false },
        { "DNP, dialog 2x6*2, strip", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432-div2", false, PrintType::strip,
            { 600, 1800 }, { 1240, 1844 }, true, false },
        { "DNP, dialog 2x6*2, landscape strip", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432-div2", false,
            PrintType::landscapeStrip, { 1800, 600 }, { 1240, 1844 }, true, false },
        { "SELPHY, fresh install, standard, landscape photo", "FRAMELIGHT_TEST_QUEUE_SELPHY", "Postcard",
            true, PrintType::standard, { 1800, 1200 }, { 1248, 1872 }, false, false },
        { "SELPHY, dialog Postcard, strip", "FRAMELIGHT_TEST_QUEUE_SELPHY", "Postcard", false,
            PrintType::strip, { 600, 1800 }, { 1248, 1872 }, false, false },
        { "DNP, fresh install, standard, grey landscape photo", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432", true,
            PrintType::standard, { 1800, 1200 }, { 1240, 1844 }, false, true },
    };
    QTemporaryDir dir;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString queue = cupstestenv::require(row.queueVariable);
        // The dialog starts from the setup of a relay that printed to a raw queue on A4.
        PrintInfo before;
        before.setPrinterName(cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DEFAULT"));
        before.setPaper(QPageSize(QPageSize::A4));
        const PrintInfo info
            = row.fresh ? freshDefault(queue) : dialogChoice(before, queue, QString::fromLatin1(row.media));
        ASSERT_EQ(info.printerName(), queue);
        EXPECT_EQ(info.mediaName(), QByteArray(row.media));

        auto backend = std::make_shared<cupstestenv::RecordingCupsBackend>();
        Printer printer(backend);
        printer.setPrintInfo(info, row.type);
        const QImage photo = row.grey ? colourPhoto(row.photo).convertToFormat(QImage::Format_Grayscale8)
                                      : colourPhoto(row.photo);
        const Task<PrintInfo> task = printer.printOnThisThread(photo, row.type, 1);
        ASSERT_TRUE(task.result().has_value());
        ASSERT_EQ(backend->jobIds().size(), 1u);
        const int jobId = backend->jobIds().front();

        const QImage raster = driverRaster(queue, jobId, dir);
        ASSERT_FALSE(raster.isNull());
        EXPECT_NEAR(raster.width(), row.raster.width(), 2);
        EXPECT_NEAR(raster.height(), row.raster.height(), 2);
        const Bands bands = whiteBands(raster);
        // A pixel of antialiasing at an edge is no band; a quarter of a millimetre is.
        EXPECT_LE(bands.top, 1);
        EXPECT_LE(bands.bottom, 1);
        EXPECT_LE(bands.left, 1);
        EXPECT_LE(bands.right, 1);
        EXPECT_EQ(bands.middleColumns, 0) << "a gap between the strips";
        EXPECT_EQ(bands.middleRows, 0);
        if (row.cutInTwo) {
            // Each strip ends at the cut: the colours left and right of it differ from those of the other
            // strip's same edge only by the photo's own content, so both halves carry a whole strip.
            const QColor leftOfCut = raster.pixelColor(raster.width() / 2 - 3, raster.height() / 4);
            const QColor rightOfCut = raster.pixelColor(raster.width() / 2 + 3, raster.height() / 4);
            const QColor leftEdge = raster.pixelColor(3, raster.height() / 4);
            EXPECT_EQ(pdftools::classify(leftEdge), pdftools::classify(rightOfCut))
                << "both strips start with the photo's same side";
            EXPECT_NE(pdftools::classify(leftOfCut), pdftools::classify(rightOfCut));
        }
    }
}

// A driver that renders from CUPS raster is handed the raster itself, so that the scheduler runs nothing but
// the driver; it must be the raster the queue's image filter makes of a JPEG of the same page (the document
// sent before): the same page header, so that the driver prints the same paper, area and copies, and the same
// pixels but for the JPEG's loss.
TEST(DriverQueues, DriversGetTheRasterTheirImageFilterWouldMake)
{
    const struct
    {
        const char *name;
        const char *queueVariable;
        const char *media;
        PrintType type;
        QSize photo;
        quint64 copies;
        /// The photo's quadrants (red, green / blue, yellow) met across the raster near its top and down it
        /// near its left edge: which way up the photo lies on the paper, in which colours.
        const char *across;
        const char *down;
    } cases[] = {
        // Turned a quarter counter-clockwise onto the portrait paper: the photo's top along its left edge.
        { "DNP 4x6, standard, landscape photo", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432", PrintType::standard,
            { 1800, 1200 }, 1, "gy", "gr" },
        { "DNP 2x6*2, strip, two copies", "FRAMELIGHT_TEST_QUEUE_DNP", "w288h432-div2", PrintType::strip,
            { 600, 1800 }, 2, "rgrg", "rb" },
        { "SELPHY Postcard, landscape strip, three copies", "FRAMELIGHT_TEST_QUEUE_SELPHY", "Postcard",
            PrintType::landscapeStrip, { 1800, 600 }, 3, "gygy", "gr" },
    };
    QTemporaryDir dir;
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const QString queue = cupstestenv::require(row.queueVariable);
        PrintInfo before;
        before.setPrinterName(cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DEFAULT"));
        PrintInfo info = dialogChoice(before, queue, QString::fromLatin1(row.media));
        info.setCopies(row.copies);
        auto backend = std::make_shared<cupstestenv::RecordingCupsBackend>();
        Printer printer(backend);
        printer.setPrintInfo(info, row.type);
        const Task<PrintInfo> task = printer.printOnThisThread(colourPhoto(row.photo), row.type, row.copies);
        ASSERT_TRUE(task.result().has_value());
        ASSERT_EQ(backend->jobIds().size(), 1u);
        const int jobId = backend->jobIds().front();

        cups_page_header2_t sent {};
        const QImage page = readRaster(cupstestenv::spooledDocument(jobId), &sent);
        ASSERT_FALSE(page.isNull()) << "the scheduler was not sent one page of 8-bit RGB raster";
        EXPECT_EQ(pdftools::runsAlongRow(page, page.height() / 8), QString::fromLatin1(row.across));
        EXPECT_EQ(pdftools::runsAlongColumn(page, page.width() / 8), QString::fromLatin1(row.down));

        const QString jpeg = dir.filePath(QStringLiteral("page-%1.jpg").arg(jobId));
        ASSERT_TRUE(page.save(jpeg, "JPEG", 95));
        cups_page_header2_t filtered {};
        const QImage expected = filteredToRaster(queue, jpeg,
            jobOptions(jobId) + QStringList { QStringLiteral("-o"), QStringLiteral("fit-to-page=true") },
            dir.filePath(QStringLiteral("page-%1.ras").arg(jobId)), &filtered);
        ASSERT_FALSE(expected.isNull());

        const auto bytes = [](const auto &field) {
            return QByteArray(reinterpret_cast<const char *>(&field), sizeof field).toHex().toStdString();
        };
#define EXPECT_SAME_FIELD(field) EXPECT_EQ(bytes(sent.field), bytes(filtered.field)) << #field
        EXPECT_SAME_FIELD(PageSize);
        EXPECT_SAME_FIELD(HWResolution);
        EXPECT_SAME_FIELD(ImagingBoundingBox);
        EXPECT_SAME_FIELD(Margins);
        EXPECT_SAME_FIELD(NumCopies);
        EXPECT_SAME_FIELD(cupsWidth);
        EXPECT_SAME_FIELD(cupsBitsPerPixel);
        EXPECT_SAME_FIELD(cupsColorSpace);
        EXPECT_SAME_FIELD(cupsPageSize);
        EXPECT_SAME_FIELD(cupsPageSizeName);
        EXPECT_SAME_FIELD(MediaType);
#undef EXPECT_SAME_FIELD
        // The image filter works the printable area out in single-precision floats and cuts its height in
        // dots down: 1.5e-5 pt off at an edge, and a row fewer where the area is a whole number of dots.
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(sent.cupsImagingBBox[i], filtered.cupsImagingBBox[i], 0.001)
                << "cupsImagingBBox " << i;
        }
        EXPECT_NEAR(double(sent.cupsHeight), double(filtered.cupsHeight), 1.0);
        cups_page_header2_t rest = sent;
        std::copy(std::begin(filtered.cupsImagingBBox), std::end(filtered.cupsImagingBBox),
            std::begin(rest.cupsImagingBBox));
        rest.cupsHeight = filtered.cupsHeight;
        EXPECT_EQ(std::memcmp(&rest, &filtered, sizeof rest), 0) << "another field of the header differs";

        ASSERT_EQ(page.width(), expected.width());
        qint64 difference = 0;
        for (int y = 0; y < expected.height(); ++y) {
            const uchar *a = page.constScanLine(int(qint64(y) * page.height() / expected.height()));
            const uchar *b = expected.constScanLine(y);
            for (int x = 0; x < page.width() * 3; ++x) {
                difference += std::abs(int(a[x]) - int(b[x]));
            }
        }
        EXPECT_LT(double(difference) / (qint64(expected.width()) * expected.height() * 3), 2.0)
            << "mean difference per colour value";
    }
}

// A queue whose driver is set to more than 8 bits a colour gets a raster the relay does not write: it is sent
// the JPEG of the printable area, which its image filter turns into that raster.
TEST(DriverQueues, ADriverSetToARasterNotWrittenHereGetsAJpeg)
{
    const QString queue = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DNP");
    const auto setPrecision = [&](const char *choice) {
        return QProcess::execute(QStringLiteral("lpadmin"),
                   { QStringLiteral("-p"), queue, QStringLiteral("-o"),
                       QStringLiteral("StpColorPrecision=%1").arg(QLatin1String(choice)) })
            == 0;
    };
    ASSERT_TRUE(setPrecision("Best"));
    const auto restore = qScopeGuard([&] {
        EXPECT_TRUE(setPrecision("Normal"));
        QueueDriver::forgetAll();
    });
    QueueDriver::forgetAll();

    auto backend = std::make_shared<cupstestenv::RecordingCupsBackend>();
    Printer printer(backend);
    printer.setPrintInfo(freshDefault(queue), PrintType::standard);
    const Task<PrintInfo> task
        = printer.printOnThisThread(colourPhoto({ 1800, 1200 }), PrintType::standard, 1);
    ASSERT_TRUE(task.result().has_value());
    ASSERT_EQ(backend->jobIds().size(), 1u);
    QFile spooled(cupstestenv::spooledDocument(backend->jobIds().front()));
    ASSERT_TRUE(spooled.open(QIODevice::ReadOnly));
    EXPECT_TRUE(spooled.read(3) == QByteArray("\xff\xd8\xff")) << "not a JPEG";
}

// The papers as the DNP's PPD lists them: exact sheets and printable areas, the default the queue was set up
// with, and the sizes the driver's own paper names stand for, which tell apart papers of one sheet.
TEST(DriverQueues, ReadsTheDriversPapersFromItsPpd)
{
    const QString queue = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_DNP");
    http_t *http
        = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    ASSERT_NE(http, nullptr);
    cups_dest_t *dest = cupsGetNamedDest(http, queue.toUtf8().constData(), nullptr);
    ASSERT_NE(dest, nullptr);
    QueueDriver::forgetAll();
    const std::shared_ptr<const QueueDriver> driver = QueueDriver::read(http, dest);
    cupsFreeDests(1, dest);
    httpClose(http);
    ASSERT_TRUE(driver);

    EXPECT_TRUE(driver->ppd);
    EXPECT_TRUE(driver->rasterDriver);
    EXPECT_FALSE(driver->raw);
    EXPECT_EQ(driver->dotsPerInch, 300);
    ASSERT_GE(driver->defaultMedia, 0);
    const QueueDriver::Media &fourBySix = driver->media.at(driver->defaultMedia);
    EXPECT_EQ(fourBySix.name, QByteArray("w288h432"));
    EXPECT_EQ(fourBySix.text, QStringLiteral("4x6"));
    EXPECT_NEAR(fourBySix.size.width(), 297.6, 0.01);
    EXPECT_NEAR(fourBySix.size.height(), 460.8, 0.01);
    EXPECT_NEAR(fourBySix.printable.top(), 9.12, 0.01);
    EXPECT_NEAR(fourBySix.printable.height(), 442.56, 0.01);
    EXPECT_EQ(fourBySix.nominal, QSizeF(288, 432));
    EXPECT_EQ(fourBySix.ippName, QByteArray("na_index-4x6_4x6in"));

    const struct
    {
        QSizeF points;
        const char *expected;
    } rows[] = { { { 288, 432 }, "w288h432" }, { { 144, 432 }, "w144h432" }, { { 432, 576 }, "w432h576" } };
    for (const auto &row : rows) {
        PrintInfo info;
        info.setPaper(
            QPageSize(row.points, QPageSize::Point, QStringLiteral("Custom"), QPageSize::ExactMatch));
        const auto media = driver->mediaFor(info);
        ASSERT_TRUE(media.has_value());
        EXPECT_EQ(media->name, QByteArray(row.expected))
            << row.points.width() << " x " << row.points.height();
    }
}

// A class of printers (lpadmin -c) is offered by the print dialog like a printer; the relay's job goes to the
// class and one of its printers prints it.
TEST(DriverQueues, AClassChosenInTheDialogPrintsOnOneOfItsPrinters)
{
    const QString group = cupstestenv::require("FRAMELIGHT_TEST_QUEUE_CLASS");
    const QDir control(cupstestenv::require("FRAMELIGHT_TEST_SIM_CONTROL"));
    EXPECT_TRUE(QPrinterInfo::availablePrinterNames().contains(group));

    QPrinter dialog(QPrinter::HighResolution);
    dialog.setPrinterName(group);
    const PrintInfo info = PrintInfo::fromPrinter(dialog, PrintInfo());
    ASSERT_EQ(info.printerName(), group);
    ASSERT_EQ(info.jobDisposition(), PrintInfo::JobDisposition::spool);

    auto backend = std::make_shared<cupstestenv::RecordingCupsBackend>();
    Printer printer(backend);
    printer.setPrintInfo(info, PrintType::standard);
    const Task<PrintInfo> task = printer.printOnThisThread(colourPhoto({ 600, 400 }), PrintType::standard, 1);
    ASSERT_TRUE(task.result().has_value());
    ASSERT_EQ(backend->jobIds().size(), 1u);
    const QString job = QString::number(backend->jobIds().front());
    EXPECT_EQ(task.result()->jobId(), backend->jobIds().front());

    const auto printedBy = [&](const char *member) {
        QFile completed(control.filePath(cupstestenv::require(member) + QStringLiteral("/completed")));
        if (!completed.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray &line : completed.readAll().split('\n')) {
            if (QString::fromLatin1(line.split(' ').front()) == job) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return printedBy("FRAMELIGHT_TEST_QUEUE_SIM") != printedBy("FRAMELIGHT_TEST_QUEUE_SIM2"); },
        std::chrono::seconds(20)))
        << "job " << job.toStdString() << " printed by no printer of the class, or by both";
}
