/*
 * Checks PrintInfo as a value that is set, saved as JSON, passed through a QPrinter and read back.
 * The typed getters for flags, copies and the saving URL read from one attribute map and give
 * false or nothing when the stored value has the wrong type. JSON must restore each value with its
 * exact type or be refused as a whole. Margins are stored as given, and whether they suit the
 * paper is a separate question to ask.
 */
#include "printinfo.h"
#include "qtprinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

/// A print info in which every member differs from the default.
PrintInfo everyMemberSet()
{
    PrintInfo info;
    info.setPrinterName(QStringLiteral("Photo Printer ü"));
    // This is 4 x 6 in given in millimetres. ExactMatch keeps Qt from replacing it with a standard
    // paper of nearly the same size.
    info.setPaper(QPageSize(QSizeF(101.6, 152.4), QPageSize::Millimeter, QStringLiteral("4x6 borderless"),
        QPageSize::ExactMatch));
    info.setTopMargin(12.5);
    info.setBottomMargin(0.1);
    // A negative margin and the huge one below fit no paper, but the setters keep them, so saving
    // has to keep them too.
    info.setLeftMargin(-3);
    info.setRightMargin(1e6);
    info.setOrientation(PrintInfo::Orientation::landscape);
    info.setHorizontalPagination(PrintInfo::Pagination::fit);
    info.setVerticalPagination(PrintInfo::Pagination::clip);
    info.setJobDisposition(PrintInfo::JobDisposition::save);
    // A JSON number read as a double would turn 2^64 - 1 into 2^64, so this count shows whether
    // all its digits survive.
    info.setCopies(std::numeric_limits<quint64>::max());
    // The space and the # have a special meaning in a URL and are lost or misread unless they are
    // encoded.
    info.setSavingURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a folder/photo #1.pdf")));
    info.setTransposeOrientation(true);
    info.setSingleStripMode(true);
    // Here a qint64 and below an int, so that a reader which restores both as one integer type is
    // noticed.
    info.setAttribute(QStringLiteral("signed"), qint64(-5));
    info.setAttribute(QStringLiteral("small"), 7);
    // The sum is slightly more than 0.3 and needs 17 significant digits to come back as the same
    // double.
    info.setAttribute(QStringLiteral("ratio"), 0.1 + 0.2);
    info.setAttribute(QStringLiteral("text"), QStringLiteral("x\ny"));
    // The length is given because the first byte is zero and would otherwise end the array. The
    // byte 0xff is not valid UTF-8, so these bytes cannot be kept as plain text.
    info.setAttribute(QStringLiteral("bytes"), QByteArray("\0\xff", 2));
    return info;
}

} // namespace

TEST(PrintInfo, NewPrintInfoHasZeroMarginsAndNoFlags)
{
    const PrintInfo info;
    EXPECT_EQ(info.margins(), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(info.jobDisposition(), PrintInfo::JobDisposition::spool);
    EXPECT_TRUE(info.paper().isValid());
    EXPECT_FALSE(info.transposeOrientation());
    EXPECT_FALSE(info.singleStripMode());
    // Copies that were never set are reported as missing, which callers must tell apart from a
    // count of 0 or 1.
    EXPECT_EQ(info.copies(), std::nullopt);
    EXPECT_EQ(info.savingURL(), std::nullopt);
    EXPECT_TRUE(PrintInfo::transposeOrientationKey.startsWith(PrintInfo::kKeyPrefix));
    EXPECT_TRUE(PrintInfo::singleStripModeKey.startsWith(PrintInfo::kKeyPrefix));
    EXPECT_TRUE(PrintInfo::kKeyPrefix.endsWith(QLatin1Char('.')));
}

// Only a real bool counts: numbers and texts that look like true do not.
TEST(PrintInfo, FlagsAreTrueOnlyForBooleanTrue)
{
    const struct
    {
        // QVariant's own toBool() gives true for 1, 1.0, "true" and the bytes "1", so the getters
        // have to check the stored type before the value.
        QVariant value;
        bool expected;
    } rows[] = {
        { QVariant(true), true },
        { QVariant(false), false },
        { QVariant(1), false },
        { QVariant(1.0), false },
        { QVariant(QStringLiteral("true")), false },
        { QVariant(QByteArray("1")), false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value.toString().toStdString() + " " + row.value.typeName());
        PrintInfo info;
        // The setter accepts these values under a flag's key; it is the getter that treats them as
        // false.
        ASSERT_TRUE(info.setAttribute(PrintInfo::singleStripModeKey, row.value));
        ASSERT_TRUE(info.setAttribute(PrintInfo::transposeOrientationKey, row.value));
        EXPECT_EQ(info.singleStripMode(), row.expected);
        EXPECT_EQ(info.transposeOrientation(), row.expected);
    }
    PrintInfo info;
    info.setAttribute(PrintInfo::kSavingURLKey, QStringLiteral("/not/a/url/object.pdf"));
    EXPECT_EQ(info.savingURL(), std::nullopt);
    // A negative number must not wrap around to a huge unsigned count, so the getter gives
    // nothing.
    info.setAttribute(PrintInfo::kCopiesKey, -2);
    EXPECT_EQ(info.copies(), std::nullopt);
}

TEST(PrintInfo, JsonRestoresEveryMemberWithItsType)
{
    const PrintInfo original = everyMemberSet();
    const auto restored = PrintInfo::fromJson(original.toJson());
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, original);
    // Equality of QVariants compares numbers across types; the types must survive too.
    for (auto it = original.attributes().cbegin(); it != original.attributes().cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(restored->attribute(it.key()).typeId(), it.value().typeId());
        EXPECT_EQ(restored->attribute(it.key()), it.value());
    }
    EXPECT_EQ(restored->copies(), std::numeric_limits<quint64>::max());
    // definitionSize() is in the unit the paper was defined in, so this fails if the size is saved
    // only after rounding to points.
    EXPECT_EQ(restored->paper().definitionSize(), QSizeF(101.6, 152.4));
    EXPECT_EQ(restored->paper().name(), QStringLiteral("4x6 borderless"));

    // A standard paper comes back as the same standard paper.
    PrintInfo letter;
    letter.setPaper(QPageSize(QPageSize::Letter));
    EXPECT_EQ(PrintInfo::fromJson(letter.toJson())->paper().id(), QPageSize::Letter);
}

TEST(PrintInfo, AttributesOfTypesJsonCannotKeepAreRefused)
{
    PrintInfo info;
    EXPECT_FALSE(info.setAttribute(QStringLiteral("size"), QSizeF(1, 2)));
    EXPECT_FALSE(info.setAttribute(QStringLiteral("nothing"), QVariant()));
    // A refused value leaves no entry behind, not even an empty one under its key.
    EXPECT_TRUE(info.attributes().isEmpty());
}

TEST(PrintInfo, DamagedOrForeignJsonGivesNothing)
{
    // Most rows change a single key of this valid document, so a refusal can only be due to that
    // change.
    const QJsonObject good = QJsonDocument::fromJson(everyMemberSet().toJson()).object();
    const auto without = [&](const QString &key) {
        QJsonObject copy = good;
        copy.remove(key);
        return QJsonDocument(copy).toJson();
    };
    const auto with = [&](const QString &key, const QJsonValue &value) {
        QJsonObject copy = good;
        // insert() replaces the value when the key is already there, so the rest of the document
        // stays valid.
        copy.insert(key, value);
        return QJsonDocument(copy).toJson();
    };
    const struct
    {
        const char *name;
        // One bad attribute is enough to refuse everything: the last row names the known type
        // uint64, but its text "-1" is not an unsigned number.
        QByteArray bytes;
    } rows[] = {
        { "empty", QByteArray() },
        { "garbage", QByteArray("\x01\x02garbage\xff") },
        { "a binary property list", QByteArray("bplist00\xd4\x01\x02") },
        { "a JSON array", QByteArray("[1,2]") },
        { "another format", with(QStringLiteral("format"), QStringLiteral("something.else")) },
        { "a newer version", with(QStringLiteral("version"), 2) },
        { "no version", without(QStringLiteral("version")) },
        { "no paper", without(QStringLiteral("paper")) },
        { "margins not numbers",
            with(QStringLiteral("margins"), QJsonObject { { QStringLiteral("top"), QStringLiteral("1") } }) },
        { "unknown orientation", with(QStringLiteral("orientation"), QStringLiteral("diagonal")) },
        { "unknown disposition", with(QStringLiteral("jobDisposition"), QStringLiteral("fax")) },
        { "attribute of unknown type",
            with(QStringLiteral("attributes"),
                QJsonObject { { QStringLiteral("k"),
                    QJsonObject { { QStringLiteral("type"), QStringLiteral("date") },
                        { QStringLiteral("value"), 1 } } } }) },
        { "attribute value of the wrong type",
            with(QStringLiteral("attributes"),
                QJsonObject { { QStringLiteral("k"),
                    QJsonObject { { QStringLiteral("type"), QStringLiteral("uint64") },
                        { QStringLiteral("value"), QStringLiteral("-1") } } } }) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PrintInfo::fromJson(row.bytes), std::nullopt);
    }
}

TEST(PrintInfo, PrinterSettingsRoundTripThroughQPrinter)
{
    QTemporaryDir dir;
    PrintInfo info = everyMemberSet();
    info.setPaper(QPageSize(QPageSize::A5));
    // The shared example's left margin of -3 and right margin of 1e6 cannot be set on a page, so
    // values that fit A5 take their place before the QPrinter sees them.
    info.setLeftMargin(18);
    info.setRightMargin(36);
    info.setSavingURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("out.pdf"))));

    QPrinter printer;
    // A save job with a local URL has to turn the printer to PDF output with that path as its file
    // name.
    info.applyTo(printer);
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), dir.filePath(QStringLiteral("out.pdf")));

    // The second argument supplies what a QPrinter has no place for, such as the flags and the
    // caller's own attributes.
    const PrintInfo back = PrintInfo::fromPrinter(printer, info);
    EXPECT_EQ(back.paper().id(), QPageSize::A5);
    EXPECT_EQ(back.orientation(), PrintInfo::Orientation::landscape);
    // The margins pass through Qt's page layout, where units are converted and rounded, so they
    // are compared within a hundredth of a point.
    EXPECT_NEAR(back.topMargin(), 12.5, 0.01);
    EXPECT_NEAR(back.bottomMargin(), 0.1, 0.01);
    EXPECT_NEAR(back.leftMargin(), 18, 0.01);
    EXPECT_NEAR(back.rightMargin(), 36, 0.01);
    EXPECT_EQ(back.jobDisposition(), PrintInfo::JobDisposition::save);
    EXPECT_EQ(back.savingURL(), info.savingURL());
    EXPECT_EQ(back.attributes(), info.attributes());

    // The operator chose a printer instead of a file: the job spools to it, the flags stay.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    // The print info passed in still says save and holds a URL, but the printer's present output
    // must decide.
    const PrintInfo spooled = PrintInfo::fromPrinter(printer, info);
    EXPECT_EQ(spooled.jobDisposition(), PrintInfo::JobDisposition::spool);
    EXPECT_TRUE(spooled.singleStripMode());
    EXPECT_TRUE(spooled.transposeOrientation());
}

// Margins must leave a part of the paper to print on, as the paper stands: each at least 0, top and bottom
// together under its height, left and right under its width.
TEST(PrintInfo, MarginsFitOnlyWhereTheyLeaveSomethingToPrintOn)
{
    // 4 x 6 in: 288 x 432 pt portrait.
    const QPageSize fourBySix(
        QSizeF(288, 432), QPageSize::Point, QStringLiteral("4x6"), QPageSize::ExactMatch);
    struct Row
    {
        const char *name;
        QMarginsF margins; // left, top, right, bottom
        PrintInfo::Orientation orientation;
        // The sums must be strictly smaller than the paper: 200 + 231.9 = 431.9 fits in 432, while
        // 216 + 216 = 432 leaves nothing. NaN needs care because each comparison with it is false,
        // so a test for "below 0" alone would let it pass.
        bool fits;
        // The room for one side is the paper's length in that direction less the opposite margin;
        // the side's own margin does not count. With a bottom margin of 20 the top has 432 - 20 =
        // 412. The result is not cut off at 0: a bottom of 2832 gives -2400.
        qreal topRoom;
        qreal leftRoom;
    };
    const Row rows[] = {
        { "none", {}, PrintInfo::Orientation::portrait, true, 432, 288 },
        { "ordinary", { 10, 20, 10, 20 }, PrintInfo::Orientation::portrait, true, 412, 278 },
        { "a negative top", { 0, -14.17, 0, 0 }, PrintInfo::Orientation::portrait, false, 432, 288 },
        { "a negative right", { 0, 0, -0.01, 0 }, PrintInfo::Orientation::portrait, false, 432, 288.01 },
        { "bottom far past the paper", { 1.5, -14.17, 2.5, 2832 }, PrintInfo::Orientation::portrait, false,
            -2400, 285.5 },
        { "top and bottom just under the height", { 0, 200, 0, 231.9 }, PrintInfo::Orientation::portrait,
            true, 200.1, 288 },
        { "top and bottom exactly the height", { 0, 216, 0, 216 }, PrintInfo::Orientation::portrait, false,
            216, 288 },
        { "left and right exactly the width", { 144, 0, 144, 0 }, PrintInfo::Orientation::portrait, false,
            432, 144 },
        // Landscape: 432 wide, 288 high.
        { "landscape, top and bottom over its height", { 0, 150, 0, 150 }, PrintInfo::Orientation::landscape,
            false, 138, 432 },
        { "landscape, left and right under its width", { 200, 0, 200, 0 }, PrintInfo::Orientation::landscape,
            true, 288, 232 },
        { "not a number", { 0, qQNaN(), 0, 0 }, PrintInfo::Orientation::portrait, false, 432, 288 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo info;
        info.setPaper(fourBySix);
        // The paper itself stays defined as 288 x 432. For landscape the two lengths change
        // places, so a bottom margin of 150 leaves 288 - 150 = 138 for the top.
        info.setOrientation(row.orientation);
        info.setLeftMargin(row.margins.left());
        info.setTopMargin(row.margins.top());
        info.setRightMargin(row.margins.right());
        info.setBottomMargin(row.margins.bottom());
        EXPECT_EQ(info.marginsFit(), row.fits);
        EXPECT_NEAR(info.marginRoom(PrintInfo::MarginSide::top), row.topRoom, 0.001);
        EXPECT_NEAR(info.marginRoom(PrintInfo::MarginSide::left), row.leftRoom, 0.001);
        // Margins that do not fit are neither refused nor clamped, so code that prints has to ask
        // marginsFit() itself. The bottom is a number in every row; the NaN top could not be
        // compared this way, as NaN does not equal itself.
        EXPECT_EQ(info.margin(PrintInfo::MarginSide::bottom), row.margins.bottom()) << "stored as given";
    }
}
