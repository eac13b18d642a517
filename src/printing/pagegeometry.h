#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

/// The sheet a job is printed on, as the printer's driver describes it: the paper in points as the driver
/// takes it (portrait, as fed), the part of it the printer can print on, and the driver's name for it. A
/// borderless photo paper's printable area is the whole photo plus the printer's overspray; a paper that the
/// printer cuts into strips has them side by side within that area.
///
/// Without a driver (a PDF file, a raw queue), the geometry is the paper itself: everything printable, no
/// name, no resolution, and the page keeps the job's orientation.
///
/// A value; any thread.
struct PageGeometry
{
    /// The paper in points, portrait as the driver takes it.
    QSizeF paper;
    /// The printable part of the paper, in points, origin at the paper's top left.
    QRectF printable;
    /// The driver's name for the paper: a PPD PageSize choice or an IPP media name; empty when the paper
    /// comes from the print info alone.
    QByteArray mediaName;
    /// Whether mediaName is a PPD PageSize choice (else an IPP "media" keyword).
    bool ppdPageSize = false;
    /// The driver's resolution in dots per inch; 0 when unknown.
    int dotsPerInch = 0;

    /// Whether the geometry comes from a driver: its pages are drawn upright on the paper as the driver takes
    /// it, and a landscape page is turned onto it by the relay rather than by the print system's filters.
    bool fromDriver() const { return !mediaName.isEmpty(); }

    /// The whole of `paper` (points), printable edge to edge, without a driver name.
    static PageGeometry ofPaper(QSizeF paper);
};

/// Where a composed page goes on a sheet: the sheet in the job's orientation and the rectangle in it that the
/// composed page fills.
struct PagePlacement
{
    /// The sheet as the job sees it (the paper, turned for a landscape job), in points.
    QSizeF sheet;
    /// The area the page is placed in: the printable area of the turned sheet less the operator's margins
    /// (the whole printable area when they leave nothing), in points from the turned sheet's top left.
    QRectF area;
    /// The rectangle the composed page is drawn in, in the same coordinates; it may reach beyond `area` (up
    /// to kMaxBleedCrop of the page is cut off so that a nearly matching photo fills the area without a
    /// band).
    QRectF target;
    /// Whether the page is turned onto portrait paper (a landscape job on a driver's paper).
    bool turned = false;

    /// At most this share of a composed page's width or height is cut off to fill the area edge to edge. A
    /// photo whose proportions differ more is shown whole, with bands.
    static constexpr double kMaxBleedCrop = 0.05;

    /// The placement of a composed page of `bounds` on `geometry` for a job of `landscape` orientation with
    /// the operator's `margins` (points, as the operator sees the turned sheet).
    static PagePlacement place(
        const PageGeometry &geometry, QSizeF bounds, bool landscape, const QMarginsF &margins);

    /// The transform from the turned sheet's coordinates (points) to the paper as the driver takes it, scaled
    /// by `unitsPerPoint`: a quarter turn counter-clockwise for a turned page (its top along the paper's left
    /// edge), else a plain scale.
    QTransform toPaper(QSizeF paper, qreal unitsPerPoint) const;
};
