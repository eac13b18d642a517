/*
 * Checks page geometry twice: as the bare calculation that fits a size into an area, and as a
 * drawing on a canvas whose pixels are read back.
 */
#include "printview.h"
#include "pdftools.h"
#include "qtprinters.h"

#include <QPainter>

#include <gtest/gtest.h>

TEST(PrintView, FittedRectKeepsProportionsAndCentres)
{
    const struct
    {
        QSizeF size;
        QRectF area;
        QRectF expected;
    } rows[] = {
        { { 200, 100 }, { 0, 0, 100, 100 }, { 0, 25, 100, 50 } },
        { { 100, 200 }, { 10, 10, 100, 100 }, { 35, 10, 50, 100 } },
        { { 10, 10 }, { 0, 0, 300, 100 }, { 100, 0, 100, 100 } },
        { { 1200, 1800 }, { 0, 0, 595, 842 },
            { (595 - 1200 * 842 / 1800.0) / 2, 0, 1200 * 842 / 1800.0, 842 } },
        { { 0, 10 }, { 0, 0, 100, 100 }, {} },
        { { 10, 10 }, { 0, 0, 0, 100 }, {} },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height());
        // A 200x100 size in a 100x100 area scales by the smaller ratio, 0.5, to 100x50; the 50
        // left over is split into 25 above and 25 below. A zero side in the size or the area gives
        // an empty rectangle at the origin.
        const QRectF fitted = PrintView::fittedRect(row.size, row.area);
        EXPECT_NEAR(fitted.x(), row.expected.x(), 1e-9);
        EXPECT_NEAR(fitted.y(), row.expected.y(), 1e-9);
        EXPECT_NEAR(fitted.width(), row.expected.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), row.expected.height(), 1e-9);
    }
}

// Frames have their origin at the bottom left: a frame at y = 0 is drawn at the bottom of the page.
TEST(PrintView, DrawsFramesWithTheOriginAtTheBottomLeft)
{
    const QImage photo = pdftools::quadrantImage(40, 20);
    const PrintView view(photo, QSizeF(40, 40), { QRectF(0, 0, 40, 20) });
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.draw(painter, QRectF(0, 0, 100, 100));
    painter.end();

    // The 40x40 page scales by 2.5, so the frame fills rows 50 to 99. A photo drawn upside down
    // would swap the two colour runs.
    EXPECT_EQ(pdftools::runsAlongColumn(canvas, 25), QStringLiteral("rb"));
    EXPECT_EQ(pdftools::contentBox(canvas), QRect(0, 50, 100, 50));
}
