/*
 * Lays out a composed page inside a target rectangle and paints its image frames. Both drawing
 * paths start from frameRects, which fits the page and flips its y axis; draw then either copies
 * images prescaled by pixelFrames or lets the painter scale the original. The object is not
 * changed by drawing.
 */
#include "printview.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>

PrintView::PrintView(QImage image, QSizeF bounds, QList<QRectF> imageFrames)
    : m_image(std::move(image))
    , m_bounds(bounds)
    , m_imageFrames(std::move(imageFrames))
{ }

// The smaller of the two ratios wins, so neither side overflows: 200 x 100 in a 100 x 100 area
// scales by 0.5 to 100 x 50, placed 25 below the top.
QRectF PrintView::fittedRect(QSizeF size, const QRectF &area)
{
    if (size.isEmpty() || area.isEmpty()) {
        return {};
    }
    const qreal scale = std::min(area.width() / size.width(), area.height() / size.height());
    const QSizeF fitted = size * scale;
    return QRectF(area.x() + (area.width() - fitted.width()) / 2,
        area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

void PrintView::draw(QPainter &painter, const QRectF &area) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // On pixels without a turn the photo is scaled once to the pixels it covers and copied; the painter's
    // own smooth scaling costs several times more. A PDF keeps the photo's own pixels.
    const bool onPixels = painter.device() != nullptr && painter.device()->devType() == QInternal::Image
        && painter.transform().type() <= QTransform::TxScale;
    if (onPixels) {
        // Frames come back in device pixels, so the transform has to be used here before it is
        // reset; otherwise it would apply twice.
        const QList<PixelFrame> frames = pixelFrames(painter.transform(), area);
        painter.resetTransform();
        for (const PixelFrame &frame : frames) {
            painter.drawImage(frame.topLeft, frame.image);
        }
    } else {
        for (const QRectF &frame : frameRects(area)) {
            painter.drawImage(fittedRect(m_image.size(), frame), m_image);
        }
    }
    painter.restore();
}

QList<QRectF> PrintView::frameRects(const QRectF &area) const
{
    const QRectF page = fittedRect(m_bounds, area);
    QList<QRectF> frames;
    // Also guards the division below: a non-empty page implies bounds of non-zero width.
    if (page.isEmpty() || m_image.isNull()) {
        return frames;
    }
    const qreal scale = page.width() / m_bounds.width();
    for (const QRectF &frame : m_imageFrames) {
        // The page's y axis grows upwards, the painter's downwards.
        frames.append(
            QRectF(page.x() + frame.x() * scale, page.y() + (m_bounds.height() - frame.bottom()) * scale,
                frame.width() * scale, frame.height() * scale));
    }
    return frames;
}

QList<PrintView::PixelFrame> PrintView::pixelFrames(const QTransform &toPixels, const QRectF &area) const
{
    QList<PixelFrame> placed;
    QImage scaled;
    for (const QRectF &frame : frameRects(area)) {
        // Rounds outwards to whole pixels: a frame from 10.4 to 20.2 covers 10 to 21. The aspect
        // ratio can then be off by a fraction of a pixel, hence IgnoreAspectRatio.
        const QRect pixels = toPixels.mapRect(fittedRect(m_image.size(), frame)).toAlignedRect();
        if (scaled.size() != pixels.size()) {
            scaled = m_image.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        placed.append(PixelFrame { scaled, pixels.topLeft() });
    }
    return placed;
}
