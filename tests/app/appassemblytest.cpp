/*
 * Tests how the application is put together: the composed print server with its name, and the
 * launch and quit behaviour of AppDelegate. The helpers give each test preferences in a temporary
 * folder and an assembly whose server list is empty. The tests change state that belongs to the
 * whole process, such as the settings path, the quit flag, the shared reporter and the crash
 * handler, so each sets what it relies on first.
 */
#include "appdelegate.h"
#include "composedprintserver.h"
#include "crashhandler.h"
#include "localreporter.h"
#include "reportinganalyticsservice.h"
#include "usbprintserver.h"

#include "uifakes.h"
#include "viewcontroller.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A preferences store of its own for each test.
std::unique_ptr<UserPrefs> freshPrefs(const QTemporaryDir &dir, std::shared_ptr<PrintBackend> backend)
{
    // The path applies only to QSettings objects created after this call, so it has to be set
    // before UserPrefs is built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    return std::make_unique<UserPrefs>(std::move(backend), QStringLiteral("FramelightAssemblyTest"),
        QUuid::createUuid().toString(QUuid::Id128));
}

// An assembly without transports, printing and publishing through fakes.
std::unique_ptr<AppDependencies> emptyAssembly(
    const QTemporaryDir &dir, std::unique_ptr<ReportingService> reporting = nullptr)
{
    // Static, because the publisher is given its address and the returned assembly outlives this
    // call.
    static uifakes::Journal journal;
    auto backend = uifakes::makeFakePrintBackend();
    return std::make_unique<AppDependencies>(freshPrefs(dir, backend),
        std::make_unique<ComposedPrintServer>(std::vector<std::unique_ptr<PrintServer>> {}, QString()),
        std::move(reporting), nullptr, backend, std::make_unique<uifakes::FakeNetServicePublisher>(&journal));
}

} // namespace

TEST(MakePrintServer, AllThreeServersStartWithTheStoredNameOrTheDefault)
{
    // The rows separate a name that was never stored, which gives the default, from an empty one
    // that was stored, which stays empty.
    const std::pair<std::optional<QString>, QString> rows[] = {
        { std::nullopt, QStringLiteral("Framelight Print Server") },
        { QStringLiteral("Booth 7"), QStringLiteral("Booth 7") },
        { QString(), QString() },
    };
    for (const auto &[stored, expected] : rows) {
        SCOPED_TRACE(expected.toStdString());
        QTemporaryDir dir;
        auto prefs = freshPrefs(dir, uifakes::makeFakePrintBackend());
        if (stored) {
            prefs->setServerName(*stored);
        }
        // Declared before the server, so it is destroyed after the server that was given its
        // executor.
        OperationQueue queue(QString::fromLatin1(AppDependencies::kUsbQueueName));
        USBPrintServer *usb = nullptr;
        const std::unique_ptr<ComposedPrintServer> server
            = makePrintServer(*prefs, queue.executor(), std::make_shared<RequestLedger>(), &usb);

        EXPECT_EQ(server->serverName(), expected);
        ASSERT_EQ(server->printServers().size(), 2u);
        EXPECT_EQ(server->printServers()[0]->name(), QStringLiteral("Wireless Printer"));
        EXPECT_EQ(server->printServers()[1]->name(), QStringLiteral("USB Print Server"));
        // The raw pointer set through the last argument must be the very object the list owns, not
        // a second USB server.
        EXPECT_EQ(server->printServers()[1].get(), static_cast<PrintServer *>(usb));
        for (const auto &member : server->printServers()) {
            EXPECT_EQ(member->serverName(), expected);
            EXPECT_FALSE(member->isStarted());
        }
    }
}

TEST(AppDelegate, IsFoundThroughTheApplicationAndQuitsWithTheLastWindow)
{
    QTemporaryDir dir;
    // Starting from false shows that the true value below comes from building the delegate.
    qApp->setQuitOnLastWindowClosed(false);
    AppDelegate delegate(emptyAssembly(dir));
    EXPECT_EQ(&AppDelegate::fromApplication(), &delegate);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_EQ(delegate.dependencies().reportingService(), nullptr);
}

// Without a reporting service the reporter is not started; with one, it starts under the application's data
// folder with its crash handler. Kept in one test: the process has one shared reporter.
TEST(AppDelegate, LaunchingFinishedStartsTheReporterOnlyWithAReportingService)
{
    QTemporaryDir dir;
    // Set before any launch, so that the reporter's folder lands below the temporary one, as the
    // directory checks expect.
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("data"))));
    {
        // This case comes first: once the other block has started the shared reporter, isStarted
        // could no longer show that this launch left it alone.
        AppDelegate delegate(emptyAssembly(dir));
        delegate.applicationDidFinishLaunching();
        EXPECT_FALSE(LocalReporter::shared().isStarted());
    }
    {
        auto reporting = std::make_unique<ReportingService>(std::make_unique<ReportingAnalyticsService>());
        AppDelegate delegate(emptyAssembly(dir, std::move(reporting)));
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(LocalReporter::shared().isStarted());
        EXPECT_TRUE(CrashHandler::isInstalled());
        EXPECT_TRUE(LocalReporter::shared().directory().startsWith(dir.path()));
        EXPECT_TRUE(LocalReporter::shared().directory().endsWith(QStringLiteral("/reports")));
        // The handler belongs to the process, so it is removed before later tests run and the
        // temporary folder is deleted.
        CrashHandler::uninstall();
    }
}

TEST(AppDelegate, ClosingTheMainWindowEndsTheApplication)
{
    QTemporaryDir dir;
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate delegate(emptyAssembly(dir));
    ViewController window;
    window.setDialogRunner(std::make_unique<uifakes::ScriptedDialogRunner>());
    window.loadViewIfNeeded();
    window.show();

    // The close fires inside exec. If it does not end the application, the guard exits with 1
    // after ten seconds, so the test fails on the exit code instead of hanging.
    QTimer::singleShot(100, &window, &QWidget::close);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}
