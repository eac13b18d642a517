/*
 * Sends real save-to-file jobs through a Printer into a temporary folder and checks file names,
 * contents and failures. The fixture stores a print info that points at photo.pdf, and each
 * finished job reports the path it wrote in the saving URL of its result. The printer's clock
 * stands still, so jobs collide on the timestamped name as well and have to fall back to a
 * counter.
 */
#include "cupsprintbackend.h"
#include "pdftools.h"
#include "printer.h"
#include "qtprinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QDateTime kFixedNow(QDate(2024, 1, 2), QTime(15, 4, 5));

// A file that cannot be opened gives an empty array, which differs from every real digest, as
// those are 32 bytes long.
QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        : QByteArray();
}

class SaveToFileTest : public testing::Test
{
protected:
    SaveToFileTest()
    {
        PrintInfo info;
        info.setJobDisposition(PrintInfo::JobDisposition::save);
        info.setSavingURL(QUrl::fromLocalFile(target()));
        printer.setPrintInfo(info, PrintType::standard);
    }

    QString target() const { return dir.filePath(QStringLiteral("photo.pdf")); }

    Task<PrintInfo> printOnce()
    {
        Task<PrintInfo> task = printer.print(image, PrintType::standard, 1);
        task.waitUntilFinished();
        return task;
    }

    // Declared before the printer, so the folder is removed only after the printer has been
    // destroyed.
    QTemporaryDir dir;
    QImage image = pdftools::quadrantImage(300, 200);
    // Every job sees the same second, as jobs within one second do.
    Printer printer { std::make_shared<CupsPrintBackend>(), [] { return kFixedNow; } };
};

} // namespace

TEST_F(SaveToFileTest, JobsWithinOneSecondNeverOverwriteEachOther)
{
    // In job order: the plain name while it is free, then the timestamp, then the timestamp with a
    // counter that starts at 2.
    const QString expected[] = {
        target(),
        dir.filePath(QStringLiteral("photo_20240102150405.pdf")),
        dir.filePath(QStringLiteral("photo_20240102150405_2.pdf")),
    };
    QByteArray firstDigest;
    for (const QString &path : expected) {
        SCOPED_TRACE(path.toStdString());
        const Task<PrintInfo> task = printOnce();
        ASSERT_TRUE(task.isCompleted());
        EXPECT_EQ(task.result()->savingURL(), QUrl::fromLocalFile(path));
        const auto info = pdftools::pageInfo(path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pages, 1);
        if (firstDigest.isEmpty()) {
            firstDigest = digest(path);
        }
    }
    // Compared only after the later jobs have run, so a job that wrote over the first file would
    // show here.
    EXPECT_EQ(digest(target()), firstDigest);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    // The name a job had to switch to stays in that job's result; the stored setup keeps the
    // operator's target.
    EXPECT_EQ(printer.printInfo(PrintType::standard).savingURL(), QUrl::fromLocalFile(target()));
}

TEST_F(SaveToFileTest, JobsRunningSideBySideEachGetTheirOwnFile)
{
    std::vector<Task<PrintInfo>> tasks;
    // All six are started before the first wait, so a name has to be claimed while other jobs are
    // still looking for theirs.
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(printer.print(image, PrintType::standard, 1));
    }
    QSet<QString> written;
    for (const auto &task : tasks) {
        task.waitUntilFinished();
        ASSERT_TRUE(task.isCompleted());
        const QString path = task.result()->savingURL()->toLocalFile();
        written.insert(path);
        EXPECT_EQ(pdftools::pageInfo(path).value_or(pdftools::PageInfo {}).pages, 1) << path.toStdString();
    }
    // The set drops duplicates, so six entries mean six different paths.
    EXPECT_EQ(written.size(), 6);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 6);
}

TEST_F(SaveToFileTest, AnUnwritableTargetFailsAndLeavesNothing)
{
    PrintInfo info = printer.printInfo(PrintType::standard);
    info.setSavingURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing folder/photo.pdf"))));
    printer.setPrintInfo(info, PrintType::standard);

    const Task<PrintInfo> task = printOnce();

    ASSERT_TRUE(task.isFailed());
    EXPECT_EQ(task.error()->domain(), QStringLiteral("PrintErrorDomain"));
    // Neither the missing folder nor a partial file may appear. The dot entries are filtered out
    // because they would keep the list from ever being empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
