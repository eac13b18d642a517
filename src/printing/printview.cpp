#include "printview.h"

#include <QPainter>

#include <algorithm>

PrintView::PrintView(QImage image, QSizeF bounds, QList<QRectF> imageFrames)
    : m_image(std::move(image))
    , m_bounds(bounds)
    , m_imageFrames(std::move(imageFrames))
{ }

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
    const QRectF page = fittedRect(m_bounds, area);
    if (page.isEmpty() || m_image.isNull()) {
        return;
    }
    const qreal scale = page.width() / m_bounds.width();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // On pixels without a turn the photo is scaled once to the pixels it covers and copied; the painter's
    // own smooth scaling costs several times more. A PDF keeps the photo's own pixels.
    const bool onPixels = painter.device() != nullptr && painter.device()->devType() == QInternal::Image
        && painter.transform().type() <= QTransform::TxScale;
    QImage scaled;
    for (const QRectF &frame : m_imageFrames) {
        // The page's y axis grows upwards, the painter's downwards.
        const QRectF target(page.x() + frame.x() * scale,
            page.y() + (m_bounds.height() - frame.bottom()) * scale, frame.width() * scale,
            frame.height() * scale);
        const QRectF fitted = fittedRect(m_image.size(), target);
        if (!onPixels) {
            painter.drawImage(fitted, m_image);
            continue;
        }
        const QRect pixels = painter.transform().mapRect(fitted).toAlignedRect();
        if (scaled.size() != pixels.size()) {
            scaled = m_image.scaled(pixels.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.save();
        painter.resetTransform();
        painter.drawImage(pixels.topLeft(), scaled);
        painter.restore();
    }
    painter.restore();
}
