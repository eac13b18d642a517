#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QTransform;

/// The composed page of one job: bounds of W × H and the frames in which the image is shown, in the page's
/// own coordinates with the origin at the bottom left and y growing upwards. Every frame shows the same
/// image, scaled proportionally to the frame; the image is shared, never copied.
///
/// An immutable value; it may be built on one thread and drawn on another.
class PrintView
{
public:
    PrintView() = default;
    PrintView(QImage image, QSizeF bounds, QList<QRectF> imageFrames);

    const QImage &image() const { return m_image; }
    /// W × H of the composed page.
    QSizeF bounds() const { return m_bounds; }
    /// The image frames, bottom-left origin, in the order they were added.
    const QList<QRectF> &imageFrames() const { return m_imageFrames; }

    /// The rectangle of `area` in which content of `size` is shown whole: scaled up or down with its
    /// proportions kept, centred. Empty when `size` or `area` is.
    static QRectF fittedRect(QSizeF size, const QRectF &area);

    /// Draws the whole page fitted into `area` of `painter` (whose y grows downwards).
    void draw(QPainter &painter, const QRectF &area) const;

    /// One image frame as it lands on pixels: the image scaled to the pixels the frame covers, and where.
    struct PixelFrame
    {
        QImage image;
        QPoint topLeft;
    };
    /// The image frames of the page fitted into `area`, on pixels that `toPixels` (a scale and a shift, no
    /// turn) maps `area`'s coordinates to, as draw() puts them on an image; frames of one size share one
    /// scaled image.
    QList<PixelFrame> pixelFrames(const QTransform &toPixels, const QRectF &area) const;

private:
    /// The image frames of the page fitted into `area`, in `area`'s coordinates (y downwards).
    QList<QRectF> frameRects(const QRectF &area) const;

    QImage m_image;
    QSizeF m_bounds;
    QList<QRectF> m_imageFrames;
};
