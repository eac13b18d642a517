// Inside scripts/testenv: the print history of the real relay, and prints repeated and cancelled from it on
// the private scheduler.
#include "appdependencies.h"
#include "composedprintserver.h"
#include "cupsprintbackend.h"
#include "historystore.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "relayprocess.h"
#include "uifakes.h"
#include "usbmuxdsimulator.h"
#include "userprefs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

using namespace relaytest;
using namespace std::chrono_literals;

namespace {

template<typename T> std::optional<T> await(const Task<T> &task)
{
    EXPECT_TRUE(testsupport::waitUntil([&] { return task.isFinished(); }, 20s));
    return task.result();
}

QList<HistoryEntry> allEntries(HistoryStore &store)
{
    return await(store.entries(std::nullopt, 100)).value_or(QList<HistoryEntry>());
}

QStringList newJobs(const QString &queue, const QStringList &before)
{
    QStringList jobs = jobsOn(queue);
    for (const QString &job : before) {
        jobs.removeAll(job);
    }
    return jobs;
}

/// The prints a running relay's history holds, and how many of them it has seen completed, read beside it
/// from its database (the relay writes them on a thread of its own, after the reply).
std::pair<int, int> printsAndCompleted(const QString &historyFolder)
{
    const QString connection = QStringLiteral("beside-the-relay");
    std::pair<int, int> counts { -1, -1 };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(historyFolder).filePath(HistoryStore::kDatabaseFileName));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(state = ?), 0) FROM prints"));
            query.addBindValue(storedText(PrintState::completed));
            if (query.exec() && query.next()) {
                counts = { query.value(0).toInt(), query.value(1).toInt() };
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return counts;
}

/// A PDF's first page drawn small in grey, for comparing what two documents show.
QByteArray drawnPage(const QString &pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("24"), QStringLiteral("-gray"), QStringLiteral("-singlefile"),
            pdf });
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

/// The document the scheduler kept for a job (the test scheduler preserves job files).
QString spooledDocument(int jobId)
{
    return qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_SPOOL")
        + QStringLiteral("/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
}

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

} // namespace

// Prints from Wi-Fi and USB are recorded with the photo exactly as it came, followed to their end in the
// scheduler and still there after the relay ends; one is printed again from its kept photo (a new job,
// recorded as a reprint of it), and a print still waiting is cancelled in the scheduler.
TEST(RelayHistory, PrintsAreKeptAcrossARestartAndCanBePrintedAgainOrCancelled)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString folder = freshFolder(QStringLiteral("history"));
    const QString dataHome = QDir(folder).filePath(QStringLiteral("data"));
    const QString historyFolder
        = QDir(dataHome).filePath(QStringLiteral("Framelight/Framelight Print Relay"));
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    usbmuxd.attach(1);
    const QByteArray photo = QByteArray::fromBase64(photoBase64());
    const QStringList jobsBefore = jobsOn(queue);
    {
        RelayProcess relay(QDir(folder).filePath(QStringLiteral("config")), dataHome, socket);
        ASSERT_TRUE(relay.start());
        const auto reply = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("2") },
            { QStringLiteral("device_id"), QStringLiteral("ipad-1") } });
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        const auto device = usbmuxd.waitForConnection(1, 20s);
        ASSERT_TRUE(device);
        const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(photoBase64()) },
            { QStringLiteral("type"), QStringLiteral("strip") }, { QStringLiteral("count"), 3 } };
        ASSERT_TRUE(device->writeFrame(423, 2, QJsonDocument(request).toJson(QJsonDocument::Compact)));
        const auto printed = device->readFrame(60s);
        ASSERT_TRUE(printed);
        ASSERT_EQ(printed->type, 424u);
        ASSERT_TRUE(testsupport::waitUntil([&] { return newJobs(queue, jobsBefore).size() == 2; }, 20s));
        // The raw queue finishes at once; the relay reads the end within its next look at the jobs (every 2
        // s, however long a loaded machine takes to run the job). A wait that ends when it holds costs
        // nothing.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return printsAndCompleted(historyFolder) == std::pair(2, 2); }, 60s))
            << printsAndCompleted(historyFolder).first << " prints, "
            << printsAndCompleted(historyFolder).second << " completed\n"
            << relay.output().toStdString();
        EXPECT_EQ(relay.stop(), 0);
    }

    // What the relay kept, read as the next relay would.
    auto store = std::make_shared<HistoryStore>(historyFolder);
    const QList<HistoryEntry> entries = allEntries(*store);
    ASSERT_EQ(entries.size(), 2);
    // Copies: a reference into a list that shares its data with the task's result dangles once the list
    // detaches and the store's thread lets go of the result (which it does when it likes).
    const HistoryEntry usb = entries.at(0);
    const HistoryEntry wifi = entries.at(1);
    EXPECT_EQ(usb.transport, PrintTransport::usb);
    EXPECT_EQ(usb.kind, QStringLiteral("strip"));
    EXPECT_EQ(usb.copies, 3u);
    EXPECT_EQ(usb.sheets, 2u);
    EXPECT_EQ(wifi.transport, PrintTransport::wifi);
    EXPECT_EQ(wifi.kind, QStringLiteral("standard"));
    EXPECT_EQ(wifi.copies, 2u);
    EXPECT_EQ(wifi.deviceID, QStringLiteral("ipad-1"));
    for (const HistoryEntry &entry : entries) {
        EXPECT_EQ(entry.printer, queue);
        EXPECT_EQ(entry.state, PrintState::completed) << storedText(entry.state).toStdString();
        EXPECT_EQ(entry.jobIds.size(), 1);
        EXPECT_FALSE(entry.thumbnail.isEmpty());
        EXPECT_EQ(await(store->photo(entry.id)), photo) << "the photo was not kept as it came";
    }

    // The next relay prints one of them again.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // The desktop's PDF viewer is not run here: the file it would be given is kept instead.
    std::mutex previewMutex;
    QStringList previewed;
    auto backend = std::make_shared<CupsPrintBackend>([&](const QUrl &file) {
        std::lock_guard lock(previewMutex);
        previewed.append(file.toLocalFile());
        return true;
    });
    uifakes::Journal journal;
    std::vector<std::unique_ptr<PrintServer>> members;
    auto prefs = std::make_unique<UserPrefs>(
        backend, QStringLiteral("FramelightHistoryTest"), QUuid::createUuid().toString(QUuid::Id128));
    auto server = std::make_unique<ComposedPrintServer>(std::move(members), prefs->serverName());
    AppDependencies dependencies(std::move(prefs), std::move(server), nullptr, nullptr, backend,
        std::make_unique<uifakes::FakeNetServicePublisher>(&journal));
    dependencies.setHistory(store);
    RelayCoordinator coordinator(dependencies);

    const QStringList jobsBeforeReprint = jobsOn(queue);
    const Task<Nothing> reprinted = coordinator.reprint(wifi.id, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reprinted.isFinished(); }, 30s));
    ASSERT_TRUE(reprinted.isCompleted()) << reprinted.error()->localizedDescription().toStdString();
    const QStringList reprintJobs = newJobs(queue, jobsBeforeReprint);
    ASSERT_EQ(reprintJobs.size(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return allEntries(*store).size() == 3; }, 30s));
    const HistoryEntry reprint = allEntries(*store).front();
    EXPECT_EQ(reprint.transport, PrintTransport::reprint);
    EXPECT_EQ(reprint.reprintOf, wifi.id);
    EXPECT_EQ(reprint.copies, 1u);
    EXPECT_EQ(reprint.jobIds, QList<int> { reprintJobs.front().toInt() });
    EXPECT_EQ(await(store->photo(reprint.id)), photo);
    // The new job shows the same photo on the same page as the first one did.
    ASSERT_EQ(wifi.jobIds.size(), 1);
    const QByteArray firstPage = drawnPage(spooledDocument(wifi.jobIds.front()));
    ASSERT_FALSE(firstPage.isEmpty()) << "the scheduler kept no document of job " << wifi.jobIds.front();
    EXPECT_EQ(drawnPage(spooledDocument(reprint.jobIds.front())), firstPage);

    // Preview opens that page in the viewer, and prints nothing.
    const QStringList jobsBeforePreview = jobsOn(queue);
    const Task<QString> preview = coordinator.previewPrint(wifi.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview.isFinished(); }, 30s));
    ASSERT_TRUE(preview.isCompleted()) << preview.error()->localizedDescription().toStdString();
    {
        std::lock_guard lock(previewMutex);
        EXPECT_EQ(previewed, QStringList { *preview.result() });
    }
    EXPECT_EQ(drawnPage(*preview.result()), firstPage);
    QFile::remove(*preview.result());
    EXPECT_EQ(newJobs(queue, jobsBeforePreview), QStringList());
    EXPECT_EQ(allEntries(*store).size(), 3) << "a preview is not a print";

    // A print that waits (its printer paused) is cancelled in the scheduler.
    ASSERT_TRUE(runTool(QStringLiteral("cupsdisable"), { queue }));
    const Task<Nothing> waiting = coordinator.reprint(usb.id, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return waiting.isFinished(); }, 30s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return allEntries(*store).size() == 4; }, 30s));
    const HistoryEntry queued = allEntries(*store).front();
    EXPECT_EQ(queued.state, PrintState::queued);
    const Task<Nothing> cancelled = coordinator.cancelPrint(queued.id);
    EXPECT_TRUE(testsupport::waitUntil([&] { return cancelled.isFinished(); }, 20s));
    EXPECT_TRUE(cancelled.isCompleted());
    runTool(QStringLiteral("cupsenable"), { queue });
    ASSERT_EQ(queued.jobIds.size(), 1);
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"),
        { QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"), queue });
    ASSERT_TRUE(lpstat.waitForFinished(10000));
    EXPECT_FALSE(QString::fromLocal8Bit(lpstat.readAllStandardOutput())
                     .contains(QStringLiteral("%1-%2 ").arg(queue).arg(queued.jobIds.front())));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const QList<HistoryEntry> now = allEntries(*store);
            return !now.isEmpty() && now.front().state == PrintState::cancelled;
        },
        30s));
}
