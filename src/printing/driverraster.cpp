#include "driverraster.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <vector>

// The PPD is the driver's own word on its raster (see queuedriver.cpp); libcups marks it deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The bits per colour the PPD's PostScript asks for beyond cupsBitsPerColor, seen by the interpreter's
// callback (which has no context of its own).
thread_local int t_preferredBits = 0;

int notePreferredBits(cups_page_header2_t * /*header*/, int preferredBits)
{
    t_preferredBits = preferredBits;
    return 0;
}

ssize_t toSink(void *context, unsigned char *data, size_t length)
{
    const auto &sink = *static_cast<const DriverRaster::Sink *>(context);
    return sink(data, length) ? ssize_t(length) : -1;
}

struct RasterClose
{
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

} // namespace

void DriverRaster::addJobOptions(const QByteArray &pageSize, const QByteArray &ippMedia,
    const std::function<void(const char *, const QByteArray &)> &add)
{
    // The driver's own paper, by the driver's own name: IPP media names cannot tell a whole sheet from the
    // same sheet cut in strips.
    add("PageSize", pageSize);
    // For the scheduler's records and for filters that read IPP media only; the PPD option decides.
    if (!ippMedia.isEmpty()) {
        add(CUPS_MEDIA, ippMedia);
    }
    // Raw queues default to monochrome; the photo keeps its colours.
    add(CUPS_PRINT_COLOR_MODE, CUPS_PRINT_COLOR_MODE_COLOR);
}

std::shared_ptr<const DriverRaster> DriverRaster::forPaper(
    ppd_file_t *ppd, const QByteArray &pageSize, const QByteArray &ippMedia)
{
    int count = 0;
    cups_option_t *options = nullptr;
    addJobOptions(pageSize, ippMedia, [&](const char *name, const QByteArray &value) {
        count = cupsAddOption(name, value.constData(), count, &options);
    });
    // As the image filter does with the job's options: the queue's defaults, then the job's choices.
    ppdMarkDefaults(ppd);
    cupsMarkOptions(ppd, count, options);
    auto raster = std::shared_ptr<DriverRaster>(new DriverRaster);
    t_preferredBits = 0;
    const int failed = cupsRasterInterpretPPD(&raster->m_header, ppd, count, options, notePreferredBits);
    cupsFreeOptions(count, options);
    ppdMarkDefaults(ppd);

    const cups_page_header2_t &header = raster->m_header;
    if (failed != 0 || header.cupsColorSpace != CUPS_CSPACE_RGB || header.cupsColorOrder != CUPS_ORDER_CHUNKED
        || header.cupsBitsPerColor != 8 || header.cupsBitsPerPixel != 24 || t_preferredBits > 8
        || header.cupsWidth == 0 || header.cupsHeight == 0
        || header.cupsBytesPerLine != header.cupsWidth * 3) {
        return nullptr;
    }
    raster->m_manualCopies = ppd->manual_copies != 0;
    return raster;
}

bool DriverRaster::write(const DrawPart &draw, bool turned, quint64 copies, const Sink &sink) const
{
    if (!takes(copies)) {
        return false;
    }
    cups_page_header2_t header = m_header;
    // One page; the driver makes the copies (the image filter does the same for such a driver).
    header.NumCopies = unsigned(copies);
    header.Collate = CUPS_FALSE;

    std::unique_ptr<cups_raster_t, RasterClose> raster(
        cupsRasterOpenIO(toSink, const_cast<Sink *>(&sink), CUPS_RASTER_WRITE));
    if (!raster || !cupsRasterWriteHeader2(raster.get(), &header)) {
        return false;
    }
    const int width = int(header.cupsWidth);
    const int height = int(header.cupsHeight);
    const auto put = [](unsigned char *out, QRgb pixel) {
        out[0] = uchar(qRed(pixel));
        out[1] = uchar(qGreen(pixel));
        out[2] = uchar(qBlue(pixel));
    };
    // A band of lines at a time. A turned page's line is a column of the sheet: a band of lines is a band of
    // the sheet's columns, each of whose rows gives one pixel to each line.
    constexpr int kBand = 64;
    std::vector<unsigned char> lines(std::size_t(kBand) * header.cupsBytesPerLine);
    QImage band;
    for (int top = 0; top < height; top += kBand) {
        const int count = std::min(kBand, height - top);
        // Line y of the paper is column (height - 1 - y) of a turned sheet, read from its top down.
        const QRect area
            = turned ? QRect(height - top - count, 0, count, width) : QRect(0, top, width, count);
        if (band.size() != area.size()) {
            band = QImage(area.size(), QImage::Format_RGB32);
        }
        draw(band, area);
        // The band's rows by address: a turned line takes one pixel from every row.
        const uchar *bits = band.constBits();
        const qsizetype bytesPerRow = band.bytesPerLine();
        for (int i = 0; i < count; ++i) {
            unsigned char *out = &lines[std::size_t(i) * header.cupsBytesPerLine];
            if (turned) {
                const uchar *pixel = bits + qsizetype(count - 1 - i) * 4;
                for (int x = 0; x < width; ++x, out += 3, pixel += bytesPerRow) {
                    put(out, *reinterpret_cast<const QRgb *>(pixel));
                }
            } else {
                const auto *row = reinterpret_cast<const QRgb *>(band.constScanLine(i));
                for (int x = 0; x < width; ++x, out += 3) {
                    put(out, row[x]);
                }
            }
        }
        const unsigned bytes = unsigned(count) * header.cupsBytesPerLine;
        if (cupsRasterWritePixels(raster.get(), lines.data(), bytes) != bytes) {
            return false;
        }
    }
    return true;
}
