#include "cupsprintbackend.h"
#include "pdftools.h"
#include "printer.h"
#include "printerror.h"
#include "qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

QString writeTemp(const QTemporaryDir &dir, const QByteArray &pdf)
{
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return {};
    }
    return path;
}

} // namespace

// One page of the paper in the job's orientation; the whole page fitted inside the margins and centred there.
TEST(CupsPrintBackend, RendersOnePageOfThePaperWithTheViewFittedInsideTheMargins)
{
    const QImage photo = pdftools::quadrantImage(600, 400);
    const struct
    {
        const char *name;
        QPageSize paper;
        PrintInfo::Orientation orientation;
        QMarginsF margins;
        QSizeF pageSize;
        /// The area inside the margins, in points from the top left of the page.
        QRectF area;
    } rows[] = {
        { "A4 portrait, no margins", QPageSize(QPageSize::A4), PrintInfo::Orientation::portrait, {},
            { 595.3, 841.9 }, { 0, 0, 595.3, 841.9 } },
        { "Letter landscape, no margins", QPageSize(QPageSize::Letter), PrintInfo::Orientation::landscape, {},
            { 792, 612 }, { 0, 0, 792, 612 } },
        { "A4 landscape, uneven margins", QPageSize(QPageSize::A4), PrintInfo::Orientation::landscape,
            QMarginsF(144, 36, 72, 108), { 841.9, 595.3 }, { 144, 36, 841.9 - 216, 595.3 - 144 } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        PrintInfo info;
        info.setPaper(row.paper);
        info.setOrientation(row.orientation);
        info.setLeftMargin(row.margins.left());
        info.setTopMargin(row.margins.top());
        info.setRightMargin(row.margins.right());
        info.setBottomMargin(row.margins.bottom());
        const PrintView view = Printer::makePrintView(photo, PrintType::strip, false);

        QTemporaryDir dir;
        const QString path = writeTemp(dir, CupsPrintBackend::renderPdf(view, info));
        const auto pageInfo = pdftools::pageInfo(path);
        ASSERT_TRUE(pageInfo.has_value());
        EXPECT_EQ(pageInfo->pages, 1);
        EXPECT_NEAR(pageInfo->pageSize.width(), row.pageSize.width(), 1);
        EXPECT_NEAR(pageInfo->pageSize.height(), row.pageSize.height(), 1);

        // At 36 dpi one pixel is two points.
        const QImage page = pdftools::renderFirstPage(path, 36);
        ASSERT_FALSE(page.isNull());
        const QRect box = pdftools::contentBox(page);
        const QRectF expected = PrintView::fittedRect(view.bounds(), row.area);
        EXPECT_NEAR(box.left() * 2.0, expected.left(), 3);
        EXPECT_NEAR(box.top() * 2.0, expected.top(), 3);
        EXPECT_NEAR((box.right() + 1) * 2.0, expected.right(), 3);
        EXPECT_NEAR((box.bottom() + 1) * 2.0, expected.bottom(), 3);
        EXPECT_EQ(pdftools::runsAlongRow(page, box.top() + box.height() / 4), QStringLiteral("rgrg"));
    }
}

TEST(CupsPrintBackend, PreviewOpensATemporaryPdfAndWithoutAViewerKeepsItAndSaysWhere)
{
    QList<QUrl> opened;
    bool viewerAvailable = true;
    CupsPrintBackend backend([&](const QUrl &url) {
        opened << url;
        return viewerAvailable;
    });
    PrintInfo info;
    info.setJobDisposition(PrintInfo::JobDisposition::preview);
    const PrintJob job { info,
        Printer::makePrintView(pdftools::quadrantImage(60, 40), PrintType::standard, false) };

    const auto shown = backend.run(job);
    ASSERT_TRUE(std::holds_alternative<PrintReceipt>(shown));
    const QString path = std::get<PrintReceipt>(shown).filePath;
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(path));
    EXPECT_EQ(pdftools::pageInfo(path).value_or(pdftools::PageInfo {}).pages, 1);
    QFile::remove(path);

    viewerAvailable = false;
    const auto refused = backend.run(job);
    ASSERT_TRUE(std::holds_alternative<Error>(refused));
    EXPECT_EQ(std::get<Error>(refused).domain(), QStringLiteral("PrintErrorDomain"));
    ASSERT_EQ(opened.size(), 2);
    // Without a viewer the page is kept, and the operator is told where it is.
    const QString kept = opened.back().toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(std::get<Error>(refused).operatorDescription().contains(kept))
        << std::get<Error>(refused).operatorDescription().toStdString();
    QFile::remove(kept);
}

// A machine without any printer (here: no scheduler to ask) still gets output: a PDF in the Pictures folder.
TEST(CupsPrintBackend, WithoutAnyPrinterTheDefaultSavesToThePicturesFolder)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedServer = qgetenv("CUPS_SERVER");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("CUPS_SERVER", home.filePath(QStringLiteral("no-scheduler.sock")).toUtf8());

    PrintInfo info;
    // libcups reads CUPS_SERVER once per thread: ask from a fresh one.
    std::thread([&] { info = CupsPrintBackend().defaultPrintInfo(); }).join();

    qputenv("HOME", savedHome);
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
    savedServer.isNull() ? qunsetenv("CUPS_SERVER") : qputenv("CUPS_SERVER", savedServer);

    EXPECT_EQ(info.jobDisposition(), PrintInfo::JobDisposition::save);
    ASSERT_TRUE(info.savingURL().has_value());
    const QFileInfo target(info.savingURL()->toLocalFile());
    EXPECT_EQ(target.absolutePath(), QDir(home.path()).filePath(QStringLiteral("Pictures")));
    EXPECT_TRUE(target.suffix() == QStringLiteral("pdf"));
    EXPECT_TRUE(QFileInfo(target.absolutePath()).isDir());
    EXPECT_EQ(info.margins(), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(Printer::printerDisplayName(info), QStringLiteral("Save to File"));
}

// Saving keeps a floor of free space: below it nothing is written and the operator's description of the error
// says where and how much is left; the app hears only the unknown print error, never a folder of the
// operator's. Above the floor the file is saved.
TEST(CupsPrintBackend, SavingStopsWithAClearErrorBelowTheFreeSpaceFloor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.pdf"));
    PrintInfo info;
    info.setJobDisposition(PrintInfo::JobDisposition::save);
    info.setSavingURL(QUrl::fromLocalFile(path));
    const PrintJob job { info,
        Printer::makePrintView(pdftools::quadrantImage(60, 40), PrintType::standard, false) };
    const qint64 free = QStorageInfo(dir.path()).bytesAvailable();
    ASSERT_GT(free, 0);

    // A floor above what this disk has free stands for a disk nearly full.
    const auto refused = CupsPrintBackend({}, free + (qint64(1) << 40)).run(job);
    ASSERT_TRUE(std::holds_alternative<Error>(refused));
    const Error &error = std::get<Error>(refused);
    EXPECT_EQ(error.domain(), QLatin1String(PrintError::kDomain));
    EXPECT_EQ(error.code(), qint64(PrintError::Code::diskAlmostFull));
    EXPECT_TRUE(error.operatorDescription().contains(dir.path()))
        << error.operatorDescription().toStdString();
    EXPECT_EQ(error.localizedDescription(), PrintError::unknown().localizedDescription())
        << "an app was told the operator's folder";
    EXPECT_FALSE(QFileInfo::exists(path));

    // The printer hands the reason on, instead of "an unknown error".
    Printer printer(
        std::make_shared<CupsPrintBackend>(CupsPrintBackend::PreviewOpener {}, free + (qint64(1) << 40)));
    printer.setPrintInfo(info, PrintType::standard);
    const Task<PrintInfo> printed
        = printer.printOnThisThread(pdftools::quadrantImage(60, 40), PrintType::standard, 1);
    ASSERT_TRUE(printed.isFailed());
    EXPECT_EQ(printed.error()->code(), qint64(PrintError::Code::diskAlmostFull));

    const auto saved = CupsPrintBackend({}, 0).run(job);
    ASSERT_TRUE(std::holds_alternative<PrintReceipt>(saved));
    EXPECT_TRUE(QFileInfo(path).size() > 0);
}
