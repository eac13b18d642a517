// Inside scripts/testenv: the real relay printing on the simulated dye-sub printers of the test environment
// (tests/support/dyesubbackend), whose paper runs out and comes back as a real printer's does.
#include "printinfo.h"
#include "printtype.h"
#include "qtestsupport.h"
#include "relayprocess.h"
#include "relaysetups.h"
#include "usbmuxdsimulator.h"
#include "userprefs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace relaytest;

namespace {

QString controlFile(const QString &queue, const char *name)
{
    return QDir(qEnvironmentVariable("FRAMELIGHT_TEST_SIM_CONTROL"))
        .filePath(queue + QLatin1Char('/') + QLatin1String(name));
}

void writeControl(const QString &queue, const char *name, const QByteArray &value)
{
    QFile file(controlFile(queue, name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(value);
}

/// The job ids the simulated printer printed, one per job.
QStringList printedJobs(const QString &queue)
{
    QFile file(controlFile(queue, "completed"));
    QStringList jobs;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                jobs << QString::fromLatin1(line.split(' ').front());
            }
        }
    }
    return jobs;
}

bool queueEnabled(const QString &queue)
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), { QStringLiteral("-p"), queue });
    return lpstat.waitForFinished(10000) && lpstat.readAllStandardOutput().contains("enabled");
}

bool succeeds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace

// Paper runs out: the apps are told so over Wi-Fi and USB instead of "printed"; the paper comes back: the
// relay resumes the printer by itself, the print that was under way when it stopped comes out once, and new
// prints are taken again. An operator's pause of the other printer is refused alike but never lifted.
TEST(RelayPrinterHealth, AStoppedPrinterIsToldToTheAppsAndResumedOnceItsPaperIsBack)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM");
    const QString paused = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM2");
    ASSERT_FALSE(queue.isEmpty());
    const QString folder = freshFolder(QStringLiteral("printer-health"));
    const QString configHome = QDir(folder).filePath(QStringLiteral("config"));
    PrintInfo standardSetup;
    standardSetup.setPrinterName(queue);
    PrintInfo stripSetup;
    stripSetup.setPrinterName(paused);
    ASSERT_TRUE(storePrintSetups(
        configHome, { { PrintType::standard, standardSetup }, { PrintType::strip, stripSetup } }));
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);
    writeControl(queue, "error", {});
    const int printedBefore = int(printedJobs(queue).size());

    RelayProcess relay(configHome, QDir(folder).filePath(QStringLiteral("data")), socket);
    ASSERT_TRUE(relay.start());
    const auto standard = [] {
        return postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") } });
    };
    const auto first = standard();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);

    // The paper runs out during the next print: it was taken, and stops the printer.
    writeControl(queue, "error", "media-empty-error");
    const auto underWay = standard();
    ASSERT_TRUE(underWay);
    EXPECT_EQ(underWay->status, 200);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !queueEnabled(queue); }, std::chrono::seconds(20)));

    const QString outOfPaper = QStringLiteral("The printer is out of paper.");
    // The relay hears of the stop within moments; a print sent before that is taken, and printed later.
    int printedReplies = 2;
    std::optional<HttpReply> refused;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            refused = standard();
            printedReplies += refused && refused->status == 200 ? 1 : 0;
            return refused && refused->status == 400;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(refused->body.value(QStringLiteral("status")), QJsonValue(false));
    EXPECT_EQ(refused->body.value(QStringLiteral("human_error")).toString(), outOfPaper);
    EXPECT_EQ(refused->body.value(QStringLiteral("error")).toString(), outOfPaper);
    // No copies print nothing: that succeeds whatever the printer's state.
    const auto noCopies = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
        { QStringLiteral("number_of_copies"), QStringLiteral("0") } });
    ASSERT_TRUE(noCopies);
    EXPECT_EQ(noCopies->status, 200) << "0 copies were refused while the printer is stopped";

    const auto device = usbmuxd.waitForConnection(1, std::chrono::seconds(20));
    ASSERT_TRUE(device);
    const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(photoBase64()) },
        { QStringLiteral("type"), QStringLiteral("standard") }, { QStringLiteral("count"), 1 } };
    ASSERT_TRUE(device->writeFrame(423, 9, QJsonDocument(request).toJson(QJsonDocument::Compact)));
    const auto usbReply = device->readFrame(std::chrono::seconds(60));
    ASSERT_TRUE(usbReply);
    EXPECT_EQ(usbReply->type, 421u);
    const QJsonObject usbError = QJsonDocument::fromJson(usbReply->payload).object();
    EXPECT_EQ(usbError.value(QStringLiteral("code")).toInt(), 1);
    EXPECT_EQ(usbError.value(QStringLiteral("localized_description")).toString(), outOfPaper);

    // An operator pauses the strip printer: refused with that reason, and left paused.
    ASSERT_TRUE(succeeds(QStringLiteral("cupsdisable"), { paused }));
    std::optional<HttpReply> strip;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            strip = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("strip") } });
            return strip && strip->status == 400;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(strip->body.value(QStringLiteral("human_error")).toString(),
        QStringLiteral("The printer was paused by the operator."));

    // Paper loaded: within the next round of resuming, the printer is back and the stopped print comes out.
    writeControl(queue, "error", {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return queueEnabled(queue); }, std::chrono::seconds(45)));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return printedJobs(queue).size() >= printedBefore + printedReplies; },
            std::chrono::seconds(20)));
    const auto again = standard();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    ++printedReplies;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return printedJobs(queue).size() >= printedBefore + printedReplies; },
            std::chrono::seconds(20)));
    QTest::qWait(2000);

    // Every print reported printed came out exactly once; nothing refused was printed.
    const QStringList jobs = printedJobs(queue).mid(printedBefore);
    EXPECT_EQ(jobs.size(), printedReplies) << jobs.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QSet<QString>(jobs.cbegin(), jobs.cend()).size(), jobs.size());
    EXPECT_FALSE(queueEnabled(paused)) << "an operator's pause was lifted";
    ASSERT_TRUE(succeeds(QStringLiteral("cupsenable"), { paused }));
}
