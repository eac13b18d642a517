#include "pagegeometry.h"

#include <algorithm>

PageGeometry PageGeometry::ofPaper(QSizeF paper)
{
    PageGeometry geometry;
    geometry.paper = paper;
    geometry.printable = QRectF(QPointF(), paper);
    return geometry;
}

PagePlacement PagePlacement::place(
    const PageGeometry &geometry, QSizeF bounds, bool landscape, const QMarginsF &margins)
{
    PagePlacement placement;
    const QSizeF paper = geometry.paper;
    QRectF printable = geometry.printable.isEmpty() ? QRectF(QPointF(), paper) : geometry.printable;
    // A driver's paper is portrait as fed; a landscape page is turned onto it here. Without a driver the
    // sheet itself takes the job's orientation.
    placement.turned = geometry.fromDriver() && landscape != (paper.width() > paper.height());
    if (placement.turned) {
        placement.sheet = paper.transposed();
        // The inverse of toPaper: paper (x, y) is sheet (H - y, x), H the paper's height.
        printable = QRectF(
            paper.height() - printable.bottom(), printable.left(), printable.height(), printable.width());
    } else if (!geometry.fromDriver() && landscape != (paper.width() > paper.height())) {
        placement.sheet = paper.transposed();
        printable = QRectF(QPointF(), placement.sheet);
    } else {
        placement.sheet = paper;
    }

    const QRectF inset = printable.marginsRemoved(margins);
    placement.area = inset.isEmpty() ? printable : inset;
    if (bounds.isEmpty() || placement.area.isEmpty()) {
        return placement;
    }
    const QRectF area = placement.area;
    const double widthScale = area.width() / bounds.width();
    const double heightScale = area.height() / bounds.height();
    const double fit = std::min(widthScale, heightScale);
    const double fill = std::max(widthScale, heightScale);
    // Filling cuts off 1 - fit / fill of one side of the page.
    const double scale = 1 - fit / fill <= kMaxBleedCrop ? fill : fit;
    const QSizeF size = bounds * scale;
    placement.target = QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
        size.width(), size.height());
    return placement;
}

QTransform PagePlacement::toPaper(QSizeF paper, qreal unitsPerPoint) const
{
    QTransform transform;
    transform.scale(unitsPerPoint, unitsPerPoint);
    if (turned) {
        // Sheet (x, y) lands on paper (y, H - x).
        transform.translate(0, paper.height());
        transform.rotate(-90);
    }
    return transform;
}
