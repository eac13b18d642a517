/*
 * Checks where an image lands inside a box and that the widget really paints it there. The
 * geometry is tested first as plain numbers, then the switches between the two modes, then the
 * pixels of widgets rendered off screen. The canvas starts out transparent, so alpha 0 means that
 * nothing was painted at that point; the last test uses this for the background of a View.
 */
#include "imageview.h"
#include "view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One placement case. `expected` is relative to the bounds, so a negative origin means the image
// overhangs them on the left or at the top.
struct PlacementRow
{
    QSizeF image;
    QSizeF bounds;
    ImageView::ContentMode mode;
    QRectF expected;
};

QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// DrawWindowBackground is left out of the flags on purpose: with it the palette's background would
// cover the canvas and hide what the widget leaves unpainted.
QImage render(QWidget &widget)
{
    QImage canvas(widget.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    widget.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

} // namespace

TEST(ImageView, PlacementFitsOrFillsCentred)
{
    using Mode = ImageView::ContentMode;
    // Fit scales by the smaller ratio of the sides, fill by the larger. For 200x100 in 100x100 the
    // ratios are 0.5 and 1: fit gives 100x50 placed 25 down, fill gives 200x100 starting at (100 -
    // 200) / 2 = -50. An image without a size gives an empty rectangle.
    const PlacementRow rows[] = {
        { { 200, 100 }, { 100, 100 }, Mode::scaleAspectFit, { 0, 25, 100, 50 } },
        { { 200, 100 }, { 100, 100 }, Mode::scaleAspectFill, { -50, 0, 200, 100 } },
        { { 100, 300 }, { 300, 300 }, Mode::scaleAspectFit, { 100, 0, 100, 300 } },
        { { 100, 300 }, { 300, 300 }, Mode::scaleAspectFill, { 0, -300, 300, 900 } },
        { { 40, 20 }, { 400, 200 }, Mode::scaleAspectFit, { 0, 0, 400, 200 } },
        { { 40, 20 }, { 400, 200 }, Mode::scaleAspectFill, { 0, 0, 400, 200 } },
        { { 0, 0 }, { 100, 100 }, Mode::scaleAspectFill, {} },
    };
    for (const PlacementRow &row : rows) {
        SCOPED_TRACE(testing::Message()
            << row.image.width() << "x" << row.image.height() << " in " << row.bounds.width() << "x"
            << row.bounds.height() << " mode " << static_cast<int>(row.mode));
        EXPECT_EQ(ImageView::placement(row.image, row.bounds, row.mode), row.expected);
    }
}

// The value written does not matter: writing false to a mode selects it too, so one of the two
// modes is on after each write.
TEST(ImageView, StartsFillingAndEitherWriteSelectsItsMode)
{
    ImageView view;
    EXPECT_TRUE(view.scalesToFill());
    EXPECT_FALSE(view.scalesToFit());
    EXPECT_TRUE(view.image().isNull());

    view.setScalesToFit(false);
    EXPECT_TRUE(view.scalesToFit());
    EXPECT_FALSE(view.scalesToFill());
    EXPECT_EQ(view.contentMode(), ImageView::ContentMode::scaleAspectFit);

    view.setScalesToFill(false);
    EXPECT_TRUE(view.scalesToFill());
    EXPECT_EQ(view.contentMode(), ImageView::ContentMode::scaleAspectFill);

    // A form sets the modes through the properties.
    view.setProperty("scalesToFit", true);
    EXPECT_TRUE(view.scalesToFit());
}

TEST(ImageView, DrawsTheImageWhereThePlacementSays)
{
    ImageView view;
    view.resize(100, 100);
    view.setImage(solid(200, 100, Qt::red));

    view.setScalesToFit(true);
    EXPECT_EQ(view.imageRect(), QRectF(0, 25, 100, 50));
    QImage fit = render(view);
    EXPECT_EQ(fit.pixelColor(50, 10).alpha(), 0) << "band above the fitted image";
    EXPECT_EQ(fit.pixelColor(50, 90).alpha(), 0) << "band below the fitted image";
    EXPECT_EQ(fit.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(fit.pixelColor(1, 30), QColor(Qt::red));

    view.setScalesToFill(true);
    QImage fill = render(view);
    // The four corners show that fill leaves no gap; the 50 pixels overhanging on each side are
    // cut off by the widget.
    for (QPoint point : { QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99), QPoint(50, 50) }) {
        EXPECT_EQ(fill.pixelColor(point), QColor(Qt::red)) << point.x() << "," << point.y();
    }
}

TEST(View, PaintsItsWholeAreaOnlyWithAColour)
{
    View view;
    view.resize(40, 30);
    EXPECT_FALSE(view.backgroundColor().has_value());
    QImage blank = render(view);
    EXPECT_EQ(blank.pixelColor(20, 15).alpha(), 0);

    view.setBackgroundColor(QColor(10, 20, 30));
    QImage painted = render(view);
    for (QPoint point : { QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29) }) {
        EXPECT_EQ(painted.pixelColor(point), QColor(10, 20, 30));
    }

    view.clearBackgroundColor();
    EXPECT_EQ(render(view).pixelColor(20, 15).alpha(), 0);
}
