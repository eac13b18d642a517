// The window with a real print history (SQLite in a folder of the test's own): the reasons in the list of
// recent prints, the export for billing, and the last photo, which comes from the history.
#include "recentprintsview.h"
#include "appdelegate.h"
#include "composedprintserver.h"
#include "historymodel.h"
#include "historystore.h"
#include "imagefixtures.h"
#include "imageview.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "uifakes.h"
#include "userprefs.h"
#include "viewcontroller.h"

#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using namespace uifakes;
using namespace std::chrono_literals;

namespace {

/// The relay and its window as the relay assembles them, with a history in `folder` that outlives a
/// restart, fake transports and a fake print back end. The scheduler is out of reach, so that only the
/// test tells the history how the jobs of the fake back end went.
class HistoryApp
{
public:
    HistoryApp()
        : m_cupsServer(qgetenv("CUPS_SERVER"))
    {
        QSettings::setPath(
            QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        qputenv("CUPS_SERVER", dir.filePath(QStringLiteral("no-scheduler.sock")).toLocal8Bit());
    }
    ~HistoryApp()
    {
        stop();
        qputenv("CUPS_SERVER", m_cupsServer);
    }

    QString historyFolder() const { return dir.filePath(QStringLiteral("history")); }

    /// Starts the relay on the history in historyFolder() and loads its window.
    ViewController &launch()
    {
        auto first = std::make_unique<FakePrintServer>(QStringLiteral("Wireless Printer"), &journal);
        http = first.get();
        auto prefs = std::make_unique<UserPrefs>(backend, QStringLiteral("FramelightTest"), m_storeName);
        std::vector<std::unique_ptr<PrintServer>> members;
        members.push_back(std::move(first));
        auto composed = std::make_unique<ComposedPrintServer>(std::move(members), prefs->serverName());
        auto dependencies = std::make_unique<AppDependencies>(std::move(prefs), std::move(composed), nullptr,
            nullptr, backend, std::make_unique<FakeNetServicePublisher>(&journal));
        store = std::make_shared<HistoryStore>(historyFolder());
        dependencies->setHistory(store);
        delegate = std::make_unique<AppDelegate>(std::move(dependencies));
        controller = std::make_unique<ViewController>(delegate->coordinator());
        controller->setDialogRunner(std::make_unique<ScriptedDialogRunner>(dialogs));
        controller->setTerminateAction([] {});
        controller->loadViewIfNeeded();
        EXPECT_TRUE(testsupport::waitUntil([this] { return delegate->coordinator().hasPrintSetups(); }));
        return *controller;
    }

    /// Ends the relay as an orderly end does: the history's writes are finished.
    void stop()
    {
        controller.reset();
        testsupport::runEventLoopFor(20ms);
        store.reset();
        delegate.reset();
    }

    /// Sends a print request of `image` (its PNG kept, as a transport keeps the file) from a transport's
    /// thread and waits for its answer.
    bool print(const QImage &image, const QString &kind = QStringLiteral("standard"), quint64 copies = 1)
    {
        PrintRequest request(
            image, kind, copies, QStringLiteral("guest"), QStringLiteral("4.2"), QStringLiteral("ipad-1"));
        request.setReceived(RequestTransport::wifi, imagefixtures::encode(image, "PNG"));
        std::optional<VoidTask> task;
        std::thread thread([&] { task = http->handler()(request); });
        thread.join();
        return task && testsupport::waitUntil([&] { return task->isFinished(); }) && task->isCompleted();
    }

    QList<HistoryEntry> entries() const
    {
        const Task<QList<HistoryEntry>> task = store->entries(std::nullopt, 100);
        task.waitUntilFinished();
        return task.result().value_or(QList<HistoryEntry>());
    }

    QLabel *caption() const { return controller->findChild<QLabel *>(QStringLiteral("lastPhotoCaption")); }
    ImageView *photo() const { return controller->findChild<ImageView *>(QStringLiteral("lastPhotoView")); }
    QLabel *placeholder() const
    {
        return controller->findChild<QLabel *>(QStringLiteral("lastPhotoPlaceholder"));
    }

    QTemporaryDir dir;
    Journal journal;
    std::shared_ptr<testfakes::FakePrintBackend> backend = makeFakePrintBackend();
    ScriptedDialogRunner dialogs;
    FakePrintServer *http = nullptr;
    std::shared_ptr<HistoryStore> store;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ViewController> controller;

private:
    QByteArray m_cupsServer;
    QString m_storeName = QStringLiteral("RecentPrintsTest-") + QUuid::createUuid().toString(QUuid::Id128);
};

/// Prints recorded straight into the history in `folder`, as an earlier run of the relay left them.
void recordEarlier(const QString &folder, const QList<PrintRecord> &records)
{
    HistoryStore earlier(folder);
    for (const PrintRecord &record : records) {
        earlier.record(record).waitUntilFinished();
    }
}

PrintRecord failedPrint(const QString &reason, const QImage &image = {})
{
    PrintRecord record;
    record.kind = QStringLiteral("standard");
    record.printer = QStringLiteral("framelight-a");
    record.state = PrintState::failed;
    record.error = reason;
    record.image = image;
    return record;
}

bool failedStyle(const QLabel *label)
{
    return label->property("failed").toBool();
}

// A failed print's reason is read in its row at the window's usual size, whole, and a screen reader reads
// it with the row; the tooltip stays.
TEST(RecentPrintsView, AFailedPrintsReasonIsReadableInItsRowAtTheWindowsSize)
{
    HistoryApp app;
    const QString reason = QStringLiteral("The printer is out of paper or ribbon: load a new media pack");
    recordEarlier(app.historyFolder(), { failedPrint(reason) });
    ViewController &window = app.launch();
    window.resize(860, 880);
    window.show();
    QTableView *table = window.recentPrints()->table();
    ASSERT_TRUE(testsupport::waitUntil([&] { return table->model()->rowCount() == 1; }));
    testsupport::runEventLoopFor(50ms);

    const QModelIndex state = table->model()->index(0, HistoryModel::stateColumn);
    const QString shown = state.data().toString();
    EXPECT_TRUE(shown.contains(reason)) << shown.toStdString();
    const QRect cell = table->visualRect(state).adjusted(4, 2, -4, -2);
    const QRect needed = table->fontMetrics().boundingRect(cell, Qt::TextWordWrap, shown);
    EXPECT_LE(needed.width(), cell.width());
    EXPECT_LE(needed.height(), cell.height())
        << "the reason is cut off in a cell of " << cell.width() << "x" << cell.height();

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    QAccessibleInterface *stateCell = accessible->tableInterface()->cellAt(0, HistoryModel::stateColumn);
    ASSERT_NE(stateCell, nullptr);
    EXPECT_TRUE(stateCell->text(QAccessible::Name).contains(reason))
        << stateCell->text(QAccessible::Name).toStdString();
    EXPECT_EQ(state.data(Qt::ToolTipRole).toString(), reason);
}

// Export CSV starts in the documents folder (made when the desktop has none yet) with the day in the file
// name, confirms the file and how many prints it holds, and says clearly when the file cannot be written.
TEST(RecentPrintsView, ExportStartsInTheDocumentsFolderAndConfirmsOrExplains)
{
    HistoryApp app;
    const QString documents = app.dir.filePath(QStringLiteral("Dokumente"));
    const QString config = app.dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toLocal8Bit() + "\"\n");
    dirs.close();
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    recordEarlier(app.historyFolder(), { failedPrint(QStringLiteral("Out of ribbon")), failedPrint({}) });
    ViewController &window = app.launch();
    RecentPrintsView *view = window.recentPrints();
    auto *notice = view->findChild<QLabel *>(QStringLiteral("historyNotice"));
    ASSERT_NE(notice, nullptr);

    QString startFolder;
    QString startName;
    const QString written = documents + QStringLiteral("/billing.csv");
    app.dialogs.answers->push_back([&](QDialog &dialog) {
        auto *save = qobject_cast<QFileDialog *>(&dialog);
        EXPECT_NE(save, nullptr);
        if (save == nullptr) {
            return int(QDialog::Rejected);
        }
        EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
        startFolder = save->directory().absolutePath();
        startName = save->selectedFiles().value(0);
        save->selectFile(written);
        dialog.done(QDialog::Accepted);
        return save->result();
    });
    view->exportHistory();
    EXPECT_EQ(startFolder, documents);
    EXPECT_EQ(QFileInfo(startName).fileName(),
        QStringLiteral("prints-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return notice->isVisibleTo(view); }));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("2 print"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QDir::toNativeSeparators(written))) << notice->text().toStdString();
    EXPECT_TRUE(QFile::exists(written));

    // A directory where the file would go cannot be written: an alert names the file and why.
    const QString blocked = documents + QStringLiteral("/taken.csv");
    ASSERT_TRUE(QDir().mkpath(blocked));
    QStringList alert;
    app.dialogs.answers->push_back([&](QDialog &dialog) {
        auto *save = qobject_cast<QFileDialog *>(&dialog);
        save->selectFile(blocked);
        dialog.done(QDialog::Accepted);
        return save->result();
    });
    app.dialogs.answers->push_back([&](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        EXPECT_NE(box, nullptr);
        if (box != nullptr) {
            alert << box->text() << box->informativeText();
        }
        return int(QMessageBox::Ok);
    });
    view->exportHistory();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alert.isEmpty(); }));
    EXPECT_TRUE(alert.at(0).contains(QDir::toNativeSeparators(blocked))) << alert.at(0).toStdString();
    EXPECT_FALSE(alert.at(1).isEmpty());
    EXPECT_FALSE(notice->isVisibleTo(view)) << "the earlier export's confirmation stays on show";

    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// After a restart the last photo is the history's newest print: its thumbnail and how it ended, not the
// placeholder; with no print at all, the placeholder.
TEST(LastPhoto, AfterARestartShowsTheNewestPrintOfTheHistory)
{
    HistoryApp app;
    {
        ViewController &window = app.launch();
        testsupport::runEventLoopFor(100ms);
        EXPECT_TRUE(app.placeholder()->isVisibleTo(&window));
        EXPECT_TRUE(app.photo()->image().isNull());
        app.stop();
    }
    PrintRecord completed = failedPrint({}, imagefixtures::halves(300, 200));
    completed.state = PrintState::completed;
    recordEarlier(app.historyFolder(),
        { completed, failedPrint(QStringLiteral("Out of ribbon"), imagefixtures::halves(200, 400)) });

    ViewController &window = app.launch();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !app.caption()->text().isEmpty(); }));
    EXPECT_TRUE(app.caption()->text().contains(QStringLiteral("Out of ribbon")))
        << app.caption()->text().toStdString();
    EXPECT_TRUE(failedStyle(app.caption()));
    EXPECT_FALSE(app.placeholder()->isVisibleTo(&window));
    EXPECT_EQ(app.photo()->image().size(), QSize(80, 160));
}

// A failed print, then the same photo printed again successfully: the caption is no longer a failure, and
// it follows what the scheduler later tells of the job.
TEST(LastPhoto, FollowsAReprintAndTheLaterFateOfItsJob)
{
    HistoryApp app;
    ViewController &window = app.launch();
    const QImage image = imagefixtures::halves(120, 80);
    app.backend->fail = true;
    EXPECT_FALSE(app.print(image));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QList<HistoryEntry> entries = app.entries();
        return entries.size() == 1 && entries.front().state == PrintState::failed
            && failedStyle(app.caption());
    }));
    EXPECT_FALSE(app.placeholder()->isVisibleTo(&window));
    // The preview of the photo itself, larger than the history's thumbnail.
    EXPECT_EQ(app.photo()->image().size(), image.size());
    const qint64 failedId = app.entries().front().id;

    app.backend->fail = false;
    const Task<Nothing> reprinted = app.delegate->coordinator().reprint(failedId, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return reprinted.isFinished(); }));
    ASSERT_TRUE(reprinted.isCompleted()) << reprinted.error()->operatorDescription().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return app.caption()->text().contains(QStringLiteral("Queued")) && !failedStyle(app.caption());
    })) << app.caption()->text().toStdString();
    EXPECT_EQ(app.photo()->image().size(), image.size());
    const HistoryEntry reprint = app.entries().front();
    ASSERT_EQ(reprint.reprintOf, failedId);
    ASSERT_EQ(reprint.jobIds.size(), 1);

    const auto jobIs = [&](PrintState state, const QString &message) {
        const Task<Nothing> updated
            = app.store->updateJobStates({ { reprint.jobIds.front(), state, message } });
        updated.waitUntilFinished();
    };
    jobIs(PrintState::printing, {});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return app.caption()->text().contains(QStringLiteral("Printing"));
    })) << app.caption()->text().toStdString();
    jobIs(PrintState::failed, QStringLiteral("Paper jam"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return app.caption()->text().contains(QStringLiteral("Paper jam")) && failedStyle(app.caption());
    })) << app.caption()->text().toStdString();
}

// A print that succeeds shows its own photo and its outcome from the history; "Clear history" empties it.
TEST(LastPhoto, ShowsAPrintFromAnAppAndIsEmptiedWithTheHistory)
{
    HistoryApp app;
    ViewController &window = app.launch();
    const QImage image = imagefixtures::halves(90, 140);
    ASSERT_TRUE(app.print(image, QStringLiteral("strip"), 3));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return app.caption()->text().contains(QStringLiteral("Queued"));
    })) << app.caption()->text().toStdString();
    EXPECT_TRUE(app.caption()->text().contains(QStringLiteral("3 copies")))
        << app.caption()->text().toStdString();
    EXPECT_EQ(app.photo()->image().size(), image.size());
    EXPECT_FALSE(failedStyle(app.caption()));

    app.store->updateJobStates({ { app.entries().front().jobIds.value(0), PrintState::completed, {} } })
        .waitUntilFinished();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return app.caption()->text().contains(QStringLiteral("Completed")); }));
    app.store->clear().waitUntilFinished();
    EXPECT_TRUE(testsupport::waitUntil([&] { return app.placeholder()->isVisibleTo(&window); }));
    EXPECT_TRUE(app.photo()->image().isNull());
    EXPECT_TRUE(app.caption()->text().isEmpty());
}

} // namespace
