#include "pagegeometry.h"
#include "queuedriver.h"

#include <gtest/gtest.h>

namespace {

/// A DNP DS620's 4 x 6 in sheet as its driver describes it: 297.6 x 460.8 pt with the overspray, printable
/// from 9.12 pt below the top to 9.12 pt above the bottom.
PageGeometry dnp4x6()
{
    PageGeometry geometry;
    geometry.paper = QSizeF(297.6, 460.8);
    geometry.printable = QRectF(0, 9.12, 297.6, 442.56);
    geometry.mediaName = "w288h432";
    geometry.ppdPageSize = true;
    geometry.dotsPerInch = 300;
    return geometry;
}

void expectRect(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 0.01);
    EXPECT_NEAR(actual.top(), expected.top(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

} // namespace

TEST(PagePlacement, PlacesThePageOnThePrintableAreaFillingItWhenTheProportionsNearlyMatch)
{
    const PageGeometry dnp = dnp4x6();
    const PageGeometry a4 = PageGeometry::ofPaper(QSizeF(595.3, 841.9));
    const struct
    {
        const char *name;
        PageGeometry geometry;
        QSizeF bounds;
        bool landscape;
        QMarginsF margins;
        QSizeF sheet;
        bool turned;
        QRectF area;
        /// Whether the page covers the area (cut off a little) rather than fitting inside it.
        bool fills;
    } rows[] = {
        { "3:2 portrait photo on the driver's sheet", dnp, { 1200, 1800 }, false, {}, { 297.6, 460.8 }, false,
            { 0, 9.12, 297.6, 442.56 }, true },
        // The printable band runs along the turned sheet's left and right edges.
        { "3:2 landscape photo, turned onto the sheet", dnp, { 1800, 1200 }, true, {}, { 460.8, 297.6 }, true,
            { 9.12, 0, 442.56, 297.6 }, true },
        { "4:3 photo: too much would be cut, shown whole", dnp, { 1600, 1200 }, true, {}, { 460.8, 297.6 },
            true, { 9.12, 0, 442.56, 297.6 }, false },
        { "the operator's margins on top of the printable area", dnp, { 1200, 1800 }, false,
            QMarginsF(10, 20, 60, 40), { 297.6, 460.8 }, false, { 10, 29.12, 227.6, 382.56 }, false },
        { "margins that leave nothing are ignored", dnp, { 1200, 1800 }, false, QMarginsF(200, 0, 200, 0),
            { 297.6, 460.8 }, false, { 0, 9.12, 297.6, 442.56 }, true },
        // Without a driver the sheet itself takes the job's orientation; nothing is turned.
        { "A4 landscape without a driver", a4, { 1800, 600 }, true, QMarginsF(36, 36, 36, 36),
            { 841.9, 595.3 }, false, { 36, 36, 769.9, 523.3 }, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const PagePlacement placement
            = PagePlacement::place(row.geometry, row.bounds, row.landscape, row.margins);
        EXPECT_NEAR(placement.sheet.width(), row.sheet.width(), 0.01);
        EXPECT_NEAR(placement.sheet.height(), row.sheet.height(), 0.01);
        EXPECT_EQ(placement.turned, row.turned);
        expectRect(placement.area, row.area);
        const QRectF target = placement.target;
        // The page keeps its proportions and stays centred on the area.
        EXPECT_NEAR(target.width() / target.height(), row.bounds.width() / row.bounds.height(), 1e-6);
        EXPECT_NEAR(target.center().x(), row.area.center().x(), 0.01);
        EXPECT_NEAR(target.center().y(), row.area.center().y(), 0.01);
        if (row.fills) {
            EXPECT_TRUE(target.adjusted(-0.01, -0.01, 0.01, 0.01).contains(row.area)) << "a band is left";
            // No more is cut off than the proportions demand.
            EXPECT_TRUE(qAbs(target.width() - row.area.width()) < 0.01
                || qAbs(target.height() - row.area.height()) < 0.01);
        } else {
            EXPECT_TRUE(row.area.adjusted(-0.01, -0.01, 0.01, 0.01).contains(target)) << "the page is cut";
        }
    }
}

TEST(PagePlacement, TurnedPagesLieWithTheirTopAlongThePapersLeftEdge)
{
    const PageGeometry dnp = dnp4x6();
    const PagePlacement placement = PagePlacement::place(dnp, { 1800, 1200 }, true, {});
    ASSERT_TRUE(placement.turned);
    const QTransform toPaper = placement.toPaper(dnp.paper, 2);
    // Sheet corners (460.8 x 297.6) onto the paper (297.6 x 460.8), two units to the point.
    EXPECT_EQ(toPaper.map(QPointF(0, 0)), QPointF(0, 921.6));
    EXPECT_EQ(toPaper.map(QPointF(460.8, 0)), QPointF(0, 0));
    EXPECT_EQ(toPaper.map(QPointF(460.8, 297.6)), QPointF(595.2, 0));
    // The printable area maps back onto the driver's printable area.
    expectRect(toPaper.mapRect(placement.area), QRectF(0, 18.24, 595.2, 885.12));
    const PagePlacement upright = PagePlacement::place(dnp, { 1200, 1800 }, false, {});
    EXPECT_EQ(upright.toPaper(dnp.paper, 2).map(QPointF(10, 20)), QPointF(20, 40));
}

TEST(QueueDriver, FindsTheDriversPaperByNameThenBySize)
{
    const auto media = [](const char *name, const char *text, QSizeF nominal) {
        return QueueDriver::Media { name, QString::fromUtf8(text), { 297.6, 460.8 },
            { 0, 9.12, 297.6, 442.56 }, nominal, {}, {} };
    };
    QueueDriver driver;
    driver.ppd = true;
    // As a DS620's PPD lists them: four papers on one sheet size, the 2 x 6 in strip first.
    driver.media = { media("w144h432", "2x6", { 144, 432 }), media("w288h432", "4x6", { 288, 432 }),
        media("w288h432-div2", "2x6*2", { 288, 432 }),
        QueueDriver::Media {
            "B7", "3.5x5", { 261.12, 460.8 }, { 0, 44.64, 261.12, 371.52 }, { 261.12, 460.8 }, {}, {} } };
    driver.defaultMedia = 1;

    const auto withPaper = [](const QPageSize &paper, const QByteArray &mediaName = {}) {
        PrintInfo info;
        info.setPaper(paper);
        info.setMediaName(mediaName);
        return info;
    };
    const struct
    {
        const char *name;
        PrintInfo info;
        QByteArray expected;
    } rows[] = {
        { "the chosen media name", withPaper(QPageSize(QPageSize::A4), "w288h432-div2"), "w288h432-div2" },
        { "the paper's name as the driver shows it",
            withPaper(QPageSize(
                QSizeF(298, 461), QPageSize::Point, QStringLiteral("2x6*2"), QPageSize::ExactMatch)),
            "w288h432-div2" },
        { "the size a name stands for",
            withPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch, QString(), QPageSize::ExactMatch)),
            "w288h432" },
        // An unnamed sheet of the driver's size is the default paper, not the first of that size (a strip
        // on half the sheet).
        { "the sheet's size",
            withPaper(
                QPageSize(QSizeF(104.99, 162.56), QPageSize::Millimeter, QString(), QPageSize::ExactMatch)),
            "w288h432" },
        // What an earlier relay stored for 4 x 6 in paper, before it knew the driver's name for it.
        { "a 4 x 6 in paper of no name",
            withPaper(QPageSize(QSizeF(288, 432), QPageSize::Point, QStringLiteral("Custom (4in x 6in)"),
                QPageSize::ExactMatch)),
            "w288h432" },
        { "an unknown media name, then no paper like it",
            withPaper(QPageSize(QPageSize::A4), "iso_a4_210x297mm"), "w288h432" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = driver.mediaFor(row.info);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, row.expected);
    }
    EXPECT_FALSE(QueueDriver().mediaFor(PrintInfo()).has_value());

    const PageGeometry geometry = driver.geometry(driver.media.at(2));
    EXPECT_EQ(geometry.mediaName, QByteArray("w288h432-div2"));
    EXPECT_TRUE(geometry.ppdPageSize);
    EXPECT_TRUE(geometry.fromDriver());
}
