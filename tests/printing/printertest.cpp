/*
 * Drives Printer against a fake back end that records each job it is given, so the tests can
 * compare what would reach the scheduler with what the caller asked for. A test stores a print
 * info for a print type, prints an image, waits for the returned task and then looks at the newest
 * record. Other tests call the steps behind a print directly: the sheet count, the configured
 * print info with its file name, the display name and the pixels an image needs. The clock is
 * fixed, so timestamped names can be compared as plain text.
 */
#include "printer.h"
#include "fakeprintbackend.h"
#include "printerror.h"
#include "qtprinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using testfakes::FakePrintBackend;

namespace {

// Month, day, minute and second have one digit each, so the expected file names also show that the
// timestamp pads them with zeros.
const QDateTime kFixedNow(QDate(2024, 1, 2), QTime(15, 4, 5));

// GoogleTest builds a new fixture for each test, so the record list, the call counter and the
// stored print infos start afresh every time.
class PrinterTest : public testing::Test
{
protected:
    PrinterTest()
    {
        // The members are already built here, and printer shares this back end. Setting the
        // default now still works because Printer asks for it only when a print info is first
        // needed.
        backend->defaultInfo.setPrinterName(QStringLiteral("fake-default"));
        // The printer's own default has margins; a kind's first print info must not.
        backend->defaultInfo.setTopMargin(9);
        backend->defaultInfo.setLeftMargin(9);
    }

    /// Waits for the task of a print and returns it.
    static Task<PrintInfo> finished(Task<PrintInfo> task)
    {
        // The back end works on another thread, so the outcome and the record may be looked at
        // only after this wait.
        task.waitUntilFinished();
        return task;
    }

    // Declared before printer because members are initialised in this order and printer's
    // initialiser uses the pointer. The test keeps its own share to set up failures and read the
    // records.
    std::shared_ptr<FakePrintBackend> backend = std::make_shared<FakePrintBackend>();
    Printer printer { backend, [] { return kFixedNow; } };
};

} // namespace

// Composition, orientation and sheets of every kind, as the job reaches the back end.
TEST_F(PrinterTest, ComposesOrientsAndCountsSheetsForEveryKind)
{
    const struct
    {
        const char *name;
        PrintType type;
        QSize image;
        // An invalid QVariant means the attribute is left unset. A plain bool could not express
        // that, nor the row that stores 1 and a text instead of booleans.
        QVariant singleStrip;
        QVariant transpose;
        quint64 copies;
        // The page is measured in image pixels. Two strips of 600 x 1800 side by side give 1200 x
        // 1800 with the second frame at x = 600; two of 1800 x 600 stacked give 1800 x 1200 with
        // the second at y = 600.
        QSizeF bounds;
        QList<QRectF> frames;
        // Follows the composed page: wider than high is landscape, anything else, a square
        // included, is portrait. The transpose flag then swaps the two, so the 1200 x 1800 strip
        // page becomes landscape while its frames stay where they were.
        PrintInfo::Orientation orientation;
        // Two-up strips need half the copies, rounded up: 5 copies take 3 sheets. With one image
        // on the page, sheets equal copies.
        quint64 sheets;
    } rows[] = {
        { "standard wide", PrintType::standard, { 600, 400 }, {}, {}, 2, { 600, 400 }, { { 0, 0, 600, 400 } },
            PrintInfo::Orientation::landscape, 2 },
        { "strip side by side", PrintType::strip, { 600, 1800 }, false, {}, 5, { 1200, 1800 },
            { { 0, 0, 600, 1800 }, { 600, 0, 600, 1800 } }, PrintInfo::Orientation::portrait, 3 },
        { "landscape strip stacked", PrintType::landscapeStrip, { 1800, 600 }, {}, {}, 1, { 1800, 1200 },
            { { 0, 0, 1800, 600 }, { 0, 600, 1800, 600 } }, PrintInfo::Orientation::landscape, 1 },
        { "strip, single-strip mode", PrintType::strip, { 600, 1800 }, true, {}, 5, { 600, 1800 },
            { { 0, 0, 600, 1800 } }, PrintInfo::Orientation::portrait, 5 },
        { "landscape strip, single-strip mode", PrintType::landscapeStrip, { 1800, 600 }, true, {}, 3,
            { 1800, 600 }, { { 0, 0, 1800, 600 } }, PrintInfo::Orientation::landscape, 3 },
        { "strip transposed", PrintType::strip, { 600, 1800 }, {}, true, 5, { 1200, 1800 },
            { { 0, 0, 600, 1800 }, { 600, 0, 600, 1800 } }, PrintInfo::Orientation::landscape, 3 },
        { "strip, two copies on one sheet", PrintType::strip, { 600, 1800 }, {}, {}, 2, { 1200, 1800 },
            { { 0, 0, 600, 1800 }, { 600, 0, 600, 1800 } }, PrintInfo::Orientation::portrait, 1 },
        { "square", PrintType::standard, { 500, 500 }, {}, {}, 1, { 500, 500 }, { { 0, 0, 500, 500 } },
            PrintInfo::Orientation::portrait, 1 },
        { "square transposed", PrintType::standard, { 500, 500 }, {}, true, 1, { 500, 500 },
            { { 0, 0, 500, 500 } }, PrintInfo::Orientation::landscape, 1 },
        { "standard ignores single-strip mode", PrintType::standard, { 400, 600 }, true, {}, 4, { 400, 600 },
            { { 0, 0, 400, 600 } }, PrintInfo::Orientation::portrait, 4 },
        { "flags that are not booleans count as false", PrintType::strip, { 600, 1800 }, 1,
            QStringLiteral("true"), 5, { 1200, 1800 }, { { 0, 0, 600, 1800 }, { 600, 0, 600, 1800 } },
            PrintInfo::Orientation::portrait, 3 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo stored;
        stored.setPrinterName(QStringLiteral("photo-printer"));
        stored.setTopMargin(5);
        // An unset flag has to be skipped, since setAttribute() refuses an invalid value and the
        // row is meant to test the missing attribute.
        if (row.singleStrip.isValid()) {
            stored.setAttribute(PrintInfo::singleStripModeKey, row.singleStrip);
        }
        if (row.transpose.isValid()) {
            stored.setAttribute(PrintInfo::transposeOrientationKey, row.transpose);
        }
        printer.setPrintInfo(stored, row.type);
        // All rows share one back end, so the check below is for one more record than before, not
        // for a fixed number.
        const size_t before = backend->records().size();

        // The pixels are left uninitialised; only the size and the identity of the image matter
        // here.
        QImage image(row.image, QImage::Format_RGB32);
        const Task<PrintInfo> task = finished(printer.print(image, row.type, row.copies));

        ASSERT_TRUE(task.isCompleted());
        const auto records = backend->records();
        ASSERT_EQ(records.size(), before + 1);
        const PrintJob &job = records.back().job;
        EXPECT_EQ(job.view.bounds(), row.bounds);
        EXPECT_EQ(job.view.imageFrames(), row.frames);
        // The page shows the request's image itself, not a copy of it.
        EXPECT_EQ(job.view.image().cacheKey(), image.cacheKey());
        EXPECT_EQ(job.printInfo.orientation(), row.orientation);
        EXPECT_EQ(job.printInfo.copies(), row.sheets);
        // The stored print info sets no pagination, so fit in both directions has to come from
        // Printer, while the printer name and the margin below must carry over from the stored
        // one.
        EXPECT_EQ(job.printInfo.horizontalPagination(), PrintInfo::Pagination::fit);
        EXPECT_EQ(job.printInfo.verticalPagination(), PrintInfo::Pagination::fit);
        EXPECT_EQ(job.printInfo.printerName(), QStringLiteral("photo-printer"));
        EXPECT_EQ(job.printInfo.topMargin(), 5);
        // Printing must not block the thread the application object lives on.
        EXPECT_NE(records.back().thread, QCoreApplication::instance()->thread());
        // The task gives the job's print info with the scheduler's id of the job; the stored one is untouched.
        PrintInfo used = job.printInfo;
        // The fake numbers its jobs by their place in the record list, so the first row's job has
        // id 1 and the second row's id 2.
        used.setJobId(int(records.size()));
        EXPECT_EQ(task.result(), used);
        EXPECT_EQ(printer.printInfo(row.type), stored);
    }
}

TEST_F(PrinterTest, SheetsAreHalfTheCopiesRoundedUpForTwoUpStripsAtAnyCount)
{
    // This is 2^64 - 1, where rounding up with (copies + 1) / 2 would wrap around to 0. Halving
    // first and then adding the remainder gives the expected 2^63.
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    const struct
    {
        quint64 copies;
        // The large odd counts catch arithmetic in floating point: 2^53 + 1 has no exact double,
        // so halving it there gives 2^52 and loses the last sheet.
        quint64 twoUp;
    } rows[] = {
        { 1, 1 },
        { 2, 1 },
        { 3, 2 },
        { 5, 3 },
        // Single-precision arithmetic gives 2^23 here.
        { (quint64(1) << 24) + 1, (quint64(1) << 23) + 1 },
        { (quint64(1) << 53) + 1, (quint64(1) << 52) + 1 },
        { kMax, quint64(1) << 63 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.copies);
        EXPECT_EQ(Printer::numberOfSheets(PrintType::strip, false, row.copies), row.twoUp);
        EXPECT_EQ(Printer::numberOfSheets(PrintType::landscapeStrip, false, row.copies), row.twoUp);
        // One image per page means one sheet per copy, whether through single-strip mode or
        // because the type is standard.
        EXPECT_EQ(Printer::numberOfSheets(PrintType::strip, true, row.copies), row.copies);
        EXPECT_EQ(Printer::numberOfSheets(PrintType::standard, false, row.copies), row.copies);
    }
}

TEST_F(PrinterTest, ZeroCopiesPrintsNothingAndCompletesAtOnce)
{
    PrintInfo stored;
    stored.setPrinterName(QStringLiteral("strip-printer"));
    printer.setPrintInfo(stored, PrintType::strip);

    const Task<PrintInfo> task = printer.print(QImage(600, 1800, QImage::Format_RGB32), PrintType::strip, 0);

    // There is no wait before this check on purpose: the task must already be complete when
    // print() returns.
    ASSERT_TRUE(task.isCompleted());
    EXPECT_EQ(task.result(), stored);
    // A real print is run to its end, so the single record below must be this one and the request
    // for zero copies left none.
    printer.print(QImage(10, 10, QImage::Format_RGB32), PrintType::strip, 1).waitUntilFinished();
    EXPECT_EQ(backend->records().size(), 1u);
}

TEST_F(PrinterTest, AKindNeverSetGetsTheDefaultPrinterWithZeroMarginsOnce)
{
    const PrintInfo first = printer.printInfo(PrintType::landscapeStrip);
    EXPECT_EQ(first.printerName(), QStringLiteral("fake-default"));
    EXPECT_EQ(first.margins(), QMarginsF(0, 0, 0, 0));
    // The second request must return the remembered print info. The counter below shows that the
    // back end was asked for its default only once.
    EXPECT_EQ(printer.printInfo(PrintType::landscapeStrip), first);
    EXPECT_EQ(backend->defaultInfoCalls.load(), 1);

    // Kinds are independent, and a set print info is a copy of the caller's.
    PrintInfo mine;
    mine.setLeftMargin(7);
    printer.setPrintInfo(mine, PrintType::standard);
    mine.setLeftMargin(99);
    EXPECT_EQ(printer.printInfo(PrintType::standard).leftMargin(), 7);
    EXPECT_EQ(printer.printInfo(PrintType::landscapeStrip), first);
}

// Whatever the back end reports, the caller gets PrintError.unknown; a cancel job never reaches the back end.
TEST_F(PrinterTest, FailuresAndCancelledJobsFailWithPrintErrorUnknown)
{
    // ASSERT_TRUE leaves only this lambda when it fails, which keeps the lines below from
    // dereferencing the error of a task that has none.
    const auto expectPrintErrorUnknown = [](const Task<PrintInfo> &task) {
        ASSERT_TRUE(task.isFailed());
        EXPECT_EQ(task.error()->domain(), QStringLiteral("PrintErrorDomain"));
        EXPECT_EQ(task.error()->code(), 0);
        EXPECT_EQ(task.error()->localizedDescription(),
            QStringLiteral("The print server generated an unknown error."));
        EXPECT_EQ(*task.error(), PrintError::unknown());
    };

    backend->fail = true;
    expectPrintErrorUnknown(
        finished(printer.print(QImage(600, 400, QImage::Format_RGB32), PrintType::standard, 1)));
    // The fake records a job even when it fails it, so this count shows that the job did reach the
    // back end.
    EXPECT_EQ(backend->records().size(), 1u);

    // With the back end working again, the second failure can only come from the cancel
    // disposition, and the count has to stay at 1.
    backend->fail = false;
    PrintInfo cancel;
    cancel.setJobDisposition(PrintInfo::JobDisposition::cancel);
    printer.setPrintInfo(cancel, PrintType::standard);
    expectPrintErrorUnknown(
        finished(printer.print(QImage(600, 400, QImage::Format_RGB32), PrintType::standard, 1)));
    EXPECT_EQ(backend->records().size(), 1u);
}

TEST_F(PrinterTest, SaveJobsGetATimestampedNameOnlyWhenTheTargetExists)
{
    // All rows share this folder and files stay in it, so their order matters: the first row needs
    // photo.pdf to be missing, and the second creates it.
    QTemporaryDir dir;
    const struct
    {
        const char *existing;
        const char *target;
        // The timestamp goes before the last suffix only, so photo.final.pdf keeps "photo.final"
        // together. A name without a suffix gets it at the end.
        const char *expected;
    } rows[] = {
        { nullptr, "photo.pdf", "photo.pdf" },
        { "photo.pdf", "photo.pdf", "photo_20240102150405.pdf" },
        { "photo.final.pdf", "photo.final.pdf", "photo.final_20240102150405.pdf" },
        { "photo", "photo", "photo_20240102150405" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target);
        if (row.existing != nullptr) {
            // An empty file is enough, since only its existence counts. It is closed at the end of
            // this block and stays on disk.
            QFile file(dir.filePath(QString::fromLatin1(row.existing)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        PrintInfo info;
        info.setJobDisposition(PrintInfo::JobDisposition::save);
        info.setSavingURL(QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(row.target))));
        // This only works out the name and writes nothing, so the timestamped file does not exist
        // for later rows.
        const PrintInfo job = printer.configuredPrintInfo(info, 1, 600, 400);
        EXPECT_EQ(job.savingURL(), QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(row.expected))));
        // The new name belongs to the returned copy; the print info passed in keeps its own URL.
        EXPECT_EQ(info.savingURL(), QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(row.target))));
    }

    // Not a save job, or no URL to test: nothing changes.
    PrintInfo spool;
    // The rows above have created photo.pdf by now, so a save job with this URL would be renamed.
    // Only the spool disposition prevents it.
    spool.setSavingURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("photo.pdf"))));
    EXPECT_EQ(printer.configuredPrintInfo(spool, 1, 1, 1).savingURL(), spool.savingURL());
    PrintInfo noUrl;
    noUrl.setJobDisposition(PrintInfo::JobDisposition::save);
    // The path is stored as text, not as a QUrl, so savingURL() gives nothing although the file
    // exists. The attribute must come through as it was.
    noUrl.setAttribute(PrintInfo::kSavingURLKey, dir.filePath(QStringLiteral("photo.pdf")));
    EXPECT_EQ(printer.configuredPrintInfo(noUrl, 1, 1, 1).attribute(PrintInfo::kSavingURLKey),
        noUrl.attribute(PrintInfo::kSavingURLKey));
}

TEST(PrinterDisplayName, FollowsTheJobDisposition)
{
    const struct
    {
        PrintInfo::JobDisposition disposition;
        const char *expected;
    } rows[] = {
        { PrintInfo::JobDisposition::spool, "Studio Printer" },
        { PrintInfo::JobDisposition::save, "Save to File" },
        { PrintInfo::JobDisposition::preview, "Open in Preview" },
        { PrintInfo::JobDisposition::cancel, "Cancel" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.expected);
        PrintInfo info;
        // The printer name is set in every row, but only a spooled job may show it.
        info.setPrinterName(QStringLiteral("Studio Printer"));
        info.setJobDisposition(row.disposition);
        EXPECT_EQ(Printer::printerDisplayName(info), QString::fromLatin1(row.expected));
    }
}

// The pixels an image can show on paper: its share of the page at 300 pixels per inch, for the kind's
// composition, orientation and margins; files keep the whole image.
TEST_F(PrinterTest, ImagePixelsNeededFollowThePageOfTheKind)
{
    const QPageSize fourBySix(QSizeF(4, 6), QPageSize::Inch);
    const struct
    {
        const char *name;
        PrintType type;
        QSize image;
        // In points and applied to all four sides: 36 is half an inch, which leaves 5 x 3 in of
        // the landscape 6 x 4 in page. A 4:3 photo then fills the 3 in of height and is 4 in wide,
        // hence 1200 x 900 pixels.
        qreal margin;
        bool singleStrip;
        bool transpose;
        PrintInfo::JobDisposition disposition;
        // The result depends on the image's shape, not on its pixel count, so a 400 x 300 photo
        // gives the same 1600 x 1200 as a 4000 x 3000 one and callers can get a size larger than
        // their image. No value means there is no size to go by: the job goes to a file or
        // preview, or the image has an empty side.
        std::optional<QSize> needed;
    } rows[] = {
        // Landscape 6 x 4 in: the 4:3 photo fills the height, 4 in = 1200 pixels.
        { "standard", PrintType::standard, { 4000, 3000 }, 0, false, false, PrintInfo::JobDisposition::spool,
            QSize(1600, 1200) },
        { "standard with half-inch margins", PrintType::standard, { 4000, 3000 }, 36, false, false,
            PrintInfo::JobDisposition::spool, QSize(1200, 900) },
        { "orientation swapped", PrintType::standard, { 4000, 3000 }, 0, false, true,
            PrintInfo::JobDisposition::spool, QSize(1200, 900) },
        // Two side by side across 6 in: 3 in each.
        { "strip", PrintType::strip, { 4000, 3000 }, 0, false, false, PrintInfo::JobDisposition::spool,
            QSize(900, 675) },
        { "strip in single-strip mode", PrintType::strip, { 4000, 3000 }, 0, true, false,
            PrintInfo::JobDisposition::spool, QSize(1600, 1200) },
        // Two stacked on portrait 4 x 6 in: each 4 in wide, 3 in tall.
        { "landscape strip", PrintType::landscapeStrip, { 4000, 3000 }, 0, false, false,
            PrintInfo::JobDisposition::spool, QSize(1200, 900) },
        { "a small photo is not enlarged here either", PrintType::standard, { 400, 300 }, 0, false, false,
            PrintInfo::JobDisposition::spool, QSize(1600, 1200) },
        { "saved to a file", PrintType::standard, { 4000, 3000 }, 0, false, false,
            PrintInfo::JobDisposition::save, std::nullopt },
        { "previewed", PrintType::standard, { 4000, 3000 }, 0, false, false,
            PrintInfo::JobDisposition::preview, std::nullopt },
        { "no image", PrintType::standard, { 0, 3000 }, 0, false, false, PrintInfo::JobDisposition::spool,
            std::nullopt },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new Printer for each row, because the fixture's would still hold the print info of an
        // earlier row of the same type. Unlike printInfo(), this call does not fetch the back
        // end's default, so it has no answer until one is set.
        Printer fresh(backend, [] { return kFixedNow; });
        EXPECT_EQ(fresh.imagePixelsNeeded(row.type, row.image), std::nullopt) << "no print info yet";
        PrintInfo info;
        info.setPaper(fourBySix);
        info.setTopMargin(row.margin);
        info.setBottomMargin(row.margin);
        info.setLeftMargin(row.margin);
        info.setRightMargin(row.margin);
        info.setSingleStripMode(row.singleStrip);
        info.setTransposeOrientation(row.transpose);
        info.setJobDisposition(row.disposition);
        fresh.setPrintInfo(info, row.type);
        EXPECT_EQ(fresh.imagePixelsNeeded(row.type, row.image), row.needed);
    }
}
