#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cups/raster.h>

#include <functional>
#include <memory>

typedef struct ppd_file_s ppd_file_t;

/// The CUPS raster a PPD driver that renders from raster reads for one of its papers: the page header its
/// queue's image filter would make for the relay's job options, and the pixels of the printable area. Handing
/// the driver this page directly spares the scheduler the image filter (imagetoraster), which would decode a
/// JPEG of the same pixels and write the same raster.
///
/// Only the colour model photo printers' drivers print with is written (8-bit RGB, chunked); for any other
/// (a queue set to grey, 16 bits or planes) there is no DriverRaster and the driver gets an image instead.
///
/// A value; any thread.
class DriverRaster
{
public:
    /// The document format of CUPS raster.
    static constexpr const char *kFormat = "application/vnd.cups-raster";

    /// The raster for the paper `pageSize` of `ppd` as the driver's image filter would make it for a job
    /// with exactly the options DriverRaster::jobOptions() names; nothing when the driver's colour model is
    /// not one written here. Marks `ppd`: the caller must own it alone meanwhile.
    static std::shared_ptr<const DriverRaster> forPaper(
        ppd_file_t *ppd, const QByteArray &pageSize, const QByteArray &ippMedia);

    /// The job options the header was made for, besides the copies: the PPD paper, its IPP name (when it has
    /// one) and colour. The job must be sent with these.
    static void addJobOptions(const QByteArray &pageSize, const QByteArray &ippMedia,
        const std::function<void(const char *, const QByteArray &)> &add);

    /// The printable area in dots, as the raster holds it.
    QSize pixels() const { return QSize(int(m_header.cupsWidth), int(m_header.cupsHeight)); }
    int dotsPerInch() const { return int(m_header.HWResolution[0]); }
    const cups_page_header2_t &header() const { return m_header; }

    /// Receives the raster stream piece by piece; false to stop writing.
    using Sink = std::function<bool(const unsigned char *data, size_t length)>;

    /// Whether a job of `copies` copies can be sent as this raster: the driver makes the copies from one
    /// page, or there is one. (A driver that cannot would be sent the page once per copy, megabytes each.)
    bool takes(quint64 copies) const { return copies == 1 || (!m_manualCopies && copies <= kMaxCopies); }

    /// Draws the part `area` of the page, in the pixels of the sheet as it is drawn (pixels(), transposed
    /// when turned), into `band`, an image of Format_RGB32 of the area's size.
    using DrawPart = std::function<void(QImage &band, const QRect &area)>;

    /// Writes the page `draw` draws as a raster stream of one page for `copies` copies, which takes() must
    /// allow, a band of lines at a time: the page is never held whole. The sheet is drawn upright as the
    /// driver takes the paper; or, when `turned`, to be turned a quarter counter-clockwise onto the paper
    /// (its top along the paper's left edge), which is done here while the lines are written. False when the
    /// sink stopped.
    bool write(const DrawPart &draw, bool turned, quint64 copies, const Sink &sink) const;

private:
    /// What a page header can tell the driver (the scheduler allows far fewer).
    static constexpr quint64 kMaxCopies = 0xffffffffu;

    cups_page_header2_t m_header {};
    /// The driver cannot make copies itself (PPD cupsManualCopies).
    bool m_manualCopies = true;
};
