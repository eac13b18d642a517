#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

/// Shows an image scaled to the view with its aspect ratio kept, either fitting inside the view or filling it
/// (the overhang is clipped). Starts in fill mode; a form switches it with the `scalesToFit` property.
/// Main thread only.
class ImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool scalesToFill READ scalesToFill WRITE setScalesToFill)
    Q_PROPERTY(bool scalesToFit READ scalesToFit WRITE setScalesToFit)

public:
    enum class ContentMode
    {
        scaleAspectFit,
        scaleAspectFill
    };

    explicit ImageView(QWidget *parent = nullptr);

    ContentMode contentMode() const { return m_contentMode; }

    /// The image shown; a null image when none is set.
    QImage image() const { return m_image; }
    /// Shows `image` (a null image shows nothing). The image is shared, not copied.
    void setImage(const QImage &image);

    bool scalesToFill() const { return m_contentMode == ContentMode::scaleAspectFill; }
    /// Selects fill, whatever the value.
    void setScalesToFill(bool);
    bool scalesToFit() const { return m_contentMode == ContentMode::scaleAspectFit; }
    /// Selects fit, whatever the value.
    void setScalesToFit(bool);

    /// Where an image of `imageSize` is drawn in `bounds` for `mode`: scaled by min (fit) or max (fill) of
    /// the two ratios and centred, so the origin is ((W − w·s) / 2, (H − h·s) / 2). Empty for an empty size.
    static QRectF placement(const QSizeF &imageSize, const QSizeF &bounds, ContentMode mode);
    /// The placement of the current image in the view's bounds.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setContentMode(ContentMode mode);

    ContentMode m_contentMode = ContentMode::scaleAspectFill;
    QImage m_image;
    // The image scaled once for the current placement, so that painting a large photo stays cheap.
    QPixmap m_scaled;
    QRectF m_scaledFor;
};
