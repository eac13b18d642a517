/*
 * Draws an image centred in the widget from a scaled pixmap kept between paints. Setters only
 * store state and request a repaint; paintEvent derives the placement and rescales when the pixmap
 * is missing or the placement has moved.
 */
#include "imageview.h"

#include <QPainter>

#include <algorithm>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{ }

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    // A new image of the same size gets the same placement, so only dropping the pixmap here
    // forces a rescale.
    m_scaled = QPixmap();
    update();
}

void ImageView::setScalesToFill(bool)
{
    setContentMode(ContentMode::scaleAspectFill);
}

void ImageView::setScalesToFit(bool)
{
    setContentMode(ContentMode::scaleAspectFit);
}

void ImageView::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    update();
}

QRectF ImageView::placement(const QSizeF &imageSize, const QSizeF &bounds, ContentMode mode)
{
    if (imageSize.isEmpty()) {
        return {};
    }
    const qreal widthRatio = bounds.width() / imageSize.width();
    const qreal heightRatio = bounds.height() / imageSize.height();
    // A 400×200 image in 100×100 has ratios 0.25 and 0.5: fit draws 100×50 at (0, 25), fill
    // 200×100 at (-50, 0).
    const qreal scale = mode == ContentMode::scaleAspectFit ? std::min(widthRatio, heightRatio)
                                                            : std::max(widthRatio, heightRatio);
    const QSizeF drawn = imageSize * scale;
    return { QPointF((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2), drawn };
}

QRectF ImageView::imageRect() const
{
    if (m_image.isNull()) {
        return {};
    }
    return placement(m_image.deviceIndependentSize(), size(), m_contentMode);
}

void ImageView::paintEvent(QPaintEvent *)
{
    const QRectF target = imageRect();
    if (target.isEmpty()) {
        return;
    }
    if (m_scaled.isNull() || m_scaledFor != target) {
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels to stay sharp; the target already has the image's proportions.
        m_scaled = QPixmap::fromImage(m_image.scaled(
            (target.size() * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
        m_scaledFor = target;
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawPixmap(target.topLeft(), m_scaled);
}
