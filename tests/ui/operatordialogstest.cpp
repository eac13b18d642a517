/*
 * Drives the operator's dialogs from the window's own actions through to the stored preferences.
 * Each test queues scripted answers in the fixture, launches the window or calls one of its
 * actions, and then compares labels, servers, preferences and the journal of starts, stops and
 * publications. Answers must be queued before the step that opens their dialog, in the order the
 * dialogs appear. Publishing finishes in the event loop, so the tests wait for the net service
 * before they rely on it, while the effects of a confirmed dialog are checked as soon as the
 * action returns.
 */
#include "dialoganswers.h"
#include "discoveryserviceerror.h"
#include "printsettingsviewcontroller.h"
#include "qtestsupport.h"
#include "viewcontrollerfixture.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace uifakes;
using namespace dialoganswers;
using namespace std::chrono_literals;

// Each row types one name into the rename alert. A name that is let through must reach the label,
// the discovery service, the print, HTTP and USB servers and the preferences; a refused one must
// leave the old name in force.
TEST(OperatorDialogs, RenameAppliesANameThatCanBePublishedEverywhere)
{
    // 21 three-byte letters: 63 bytes; one more is 66, past what a DNS-SD instance name holds.
    const QString kanji63 = QString(21, QChar(0x5199));
    // 32 letters of two bytes each make 64 bytes, one over the limit, which shows that the limit
    // counts UTF-8 bytes and not characters.
    const QString eAcute64 = QString(32, QChar(0xE9));
    struct Row
    {
        QString name;
        /// The start of what the dialog says against the name; empty when it is applied.
        QString problem;
    };
    // The accepted names include the current one and one of exactly 63 bytes. A name of blanks
    // only is refused like an empty one, and the last row goes one byte over with a single ASCII
    // letter.
    const Row rows[] = {
        { QStringLiteral("Booth 9"), {} },
        { QStringLiteral("Framelight Print Server"), {} },
        { kanji63, {} },
        { QString(), QStringLiteral("Enter a name") },
        { QStringLiteral("   "), QStringLiteral("Enter a name") },
        { eAcute64,
            QStringLiteral("The name is too long for the network: at most 63 bytes, this one has 64") },
        { kanji63 + QLatin1Char('x'), QStringLiteral("The name is too long") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        // A fresh fixture for each row keeps the journal counts and the stored name of one rename
        // out of the next.
        AppFixture app;
        ViewController &controller = app.launch();
        // The first publication has to be up before the rename, since the test later counts its
        // withdrawal.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
        QStringList shown;
        QString problem;
        app.dialogs.answers->push_back(enterServerName(row.name, &shown, &problem));
        // Taken as a baseline because the launch has already published the default name: for the
        // row that keeps this name the count goes on from there, for \"Booth 9\" it starts at 0.
        const int publicationsBefore = app.journal.count(QStringLiteral("publish ") + row.name);

        controller.changeServerName();

        // The third entry is the text the field started with, so the alert must open with the
        // current name filled in.
        EXPECT_EQ(shown,
            QStringList({ QStringLiteral("Server Name"), QStringLiteral("Enter a new name for the server"),
                QStringLiteral("Framelight Print Server") }));
        // The scripted answer has cancelled the alert here, because its Rename button stayed
        // disabled. The running registration must not have been stopped.
        if (!row.problem.isEmpty()) {
            EXPECT_TRUE(problem.startsWith(row.problem)) << problem.toStdString();
            EXPECT_EQ(controller.nameLabel()->text(), QStringLiteral("Framelight Print Server"));
            EXPECT_EQ(app.prefs().serverName(), QStringLiteral("Framelight Print Server"));
            EXPECT_EQ(app.journal.count(QStringLiteral("stop Framelight Print Server")), 0);
            continue;
        }
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        const QString &newName = row.name;
        EXPECT_EQ(controller.nameLabel()->text(), newName);
        EXPECT_EQ(controller.discoveryService().displayName(), newName);
        EXPECT_EQ(app.printServer->serverName(), newName);
        EXPECT_EQ(app.http->serverName(), newName);
        EXPECT_EQ(app.usb->serverName(), newName);
        EXPECT_EQ(app.prefs().serverName(), newName);
        // The old registration is withdrawn and the service published again under the new name, also when the
        // name did not change; the USB member was told.
        EXPECT_EQ(app.journal.count(QStringLiteral("stop Framelight Print Server")), 1);
        EXPECT_EQ(app.journal.count(QStringLiteral("publish ") + newName), publicationsBefore + 1);
        EXPECT_EQ(app.journal.count(QStringLiteral("USB Print Server renamed ") + newName), 1);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
        EXPECT_EQ(controller.discoveryService().netService()->name(), newName);

        // The next launch starts with the new name.
        app.controller.reset();
        app.prefs().waitUntilFlushed();
        UserPrefs reopened(app.backend, QStringLiteral("FramelightTest"), app.storeName);
        EXPECT_EQ(reopened.serverName(), newName);
    }
}

// The network refuses the name: the alert offers Rename… beside Retry and Quit, and a good name is published.
// A stored name that could never be published (an empty one, from an older version) leads the same way at
// start, without being sent out.
TEST(OperatorDialogs, ANameThePublisherRefusesCanBeRenamedFromTheAlert)
{
    for (const bool storedEmpty : { false, true }) {
        SCOPED_TRACE(storedEmpty ? "stored empty name" : "refused by the network");
        AppFixture app;
        if (storedEmpty) {
            // Written straight to the preferences, past the check in the rename alert, and before
            // the launch that reads it.
            app.prefs().setServerName(QString());
        } else {
            // Queues a single failure: the first publication is refused, and the one after the
            // rename goes through.
            app.failPublications.push_back(DiscoveryServiceError::kBadArgument);
        }
        QStringList alerts;
        QStringList buttons;
        // Answers the first dialog, the alert about the name. It collects the button texts for the
        // checks below and clicks Rename…, which leads to the second dialog, answered by the next
        // entry in the queue.
        app.dialogs.answers->push_back([&](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            EXPECT_NE(box, nullptr);
            if (box == nullptr) {
                return int(QDialog::Rejected);
            }
            alerts << box->text();
            for (QAbstractButton *button : box->buttons()) {
                buttons << button->text();
            }
            // The Escape key must mean Close, so that dismissing the alert by accident does not
            // quit, retry or rename.
            EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Close"));
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QStringLiteral("Rename…")) {
                    button->click();
                }
            }
            return int(QDialog::Accepted);
        });
        QStringList shown;
        app.dialogs.answers->push_back(enterServerName(QStringLiteral("Booth 4"), &shown));
        ViewController &controller = app.launch();

        // Two runs are the alert and the rename dialog. Together with the single alert text below,
        // this shows that the new name raised no second alert.
        ASSERT_TRUE(testsupport::waitUntil([&] { return *app.dialogs.runs == 2; }));
        EXPECT_EQ(alerts.size(), 1);
        for (const char *button : { "Retry", "Quit", "Rename…", "Close" }) {
            EXPECT_TRUE(buttons.contains(QString::fromUtf8(button))) << button;
        }
        EXPECT_EQ(app.journal.count(QStringLiteral("publish ")), 0) << "an empty name was sent out";
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
        EXPECT_EQ(controller.discoveryService().netService()->name(), QStringLiteral("Booth 4"));
        EXPECT_EQ(app.prefs().serverName(), QStringLiteral("Booth 4"));
    }
}

// The launch fails on the HTTP server and the operator picks Quit, which the fixture counts
// instead of ending the process. With the error gone, a rename must start the server again and
// then publish.
TEST(OperatorDialogs, RenameAfterAFailedStartStartsTheServerBeforePublishing)
{
    AppFixture app;
    app.http->startError = Error(QStringLiteral("HttpImageServer"), 98, QStringLiteral("Port in use."));
    app.dialogs.answers->push_back(clickButton(QStringLiteral("Quit")));
    ViewController &controller = app.launch();
    // The alert is answered from the event loop, so the failed launch is over only once the
    // termination has been counted. Clearing the error earlier could let the first start succeed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return app.terminations == 1; }));

    app.http->startError.reset();
    QStringList shown;
    app.dialogs.answers->push_back(enterServerName(QStringLiteral("Booth 2"), &shown));
    controller.changeServerName();
    EXPECT_TRUE(app.printServer->isStarted());
    const auto start = app.journal.firstAfter(QStringLiteral("Wireless Printer start"), 0);
    ASSERT_TRUE(start);
    // Each start overwrites this time until the loop stops at the publication of the new name, so
    // it holds the latest start seen before that entry. A publishAt of -1 means there was no such
    // publication.
    std::optional<qint64> secondStart;
    qint64 publishAt = -1;
    for (const auto &entry : app.journal.entries) {
        if (entry.what == QStringLiteral("Wireless Printer start")) {
            secondStart = entry.atMs;
        }
        if (entry.what == QStringLiteral("publish Booth 2")) {
            publishAt = entry.atMs;
            break;
        }
    }
    EXPECT_EQ(app.journal.count(QStringLiteral("Wireless Printer start")), 2);
    EXPECT_GE(publishAt, *secondStart);
}

// Runs each of the three actions that open a dialog and rejects it. Printer setups, labels,
// preferences and journal must all be as they were.
TEST(OperatorDialogs, CancellingADialogChangesNothing)
{
    using Action = void (ViewController::*)();
    const std::pair<const char *, Action> actions[] = {
        { "rename", &ViewController::changeServerName },
        { "standard printer", &ViewController::configureStandardPrinter },
        { "strip printer", &ViewController::configureStripPrinter },
    };
    for (const auto &[label, action] : actions) {
        SCOPED_TRACE(label);
        AppFixture app;
        ViewController &controller = app.launch();
        // Without this wait the launch's own publication could still add to the journal after its
        // size is taken, and would look like an effect of the cancelled dialog.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return controller.discoveryService().netService() != nullptr; }));
        const PrintInfo standardBefore = controller.printer().printInfo(PrintType::standard);
        const PrintInfo stripBefore = controller.printer().printInfo(PrintType::strip);
        const QString labelsBefore = controller.nameLabel()->text()
            + controller.standardPrinterNameLabel()->text() + controller.stripPrinterNameLabel()->text();
        const auto journalBefore = app.journal.entries.size();

        app.dialogs.answers->push_back(cancel());
        (controller.*action)();

        EXPECT_EQ(*app.dialogs.runs, 1);
        EXPECT_EQ(controller.printer().printInfo(PrintType::standard), standardBefore);
        EXPECT_EQ(controller.printer().printInfo(PrintType::strip), stripBefore);
        // Compared with the strip setup on purpose: the landscape strip shares it.
        EXPECT_EQ(controller.printer().printInfo(PrintType::landscapeStrip), stripBefore);
        // Nothing may be stored at all, not even the unchanged defaults, or the kind would count
        // as set up by the operator.
        EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::standard));
        EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::strip));
        EXPECT_EQ(app.prefs().serverName(), QStringLiteral("Framelight Print Server"));
        EXPECT_EQ(controller.nameLabel()->text() + controller.standardPrinterNameLabel()->text()
                + controller.stripPrinterNameLabel()->text(),
            labelsBefore);
        // Gives work queued by the action time to reach the journal; comparing at once would miss
        // a late publication.
        testsupport::runEventLoopFor(50ms);
        EXPECT_EQ(app.journal.entries.size(), journalBefore) << "no rename, start or publication";
    }
}

TEST(OperatorDialogs, ConfiguringStandardPrintsOffersNoSingleStripOptionAndStoresTheConfirmedSetup)
{
    AppFixture app;
    ViewController &controller = app.launch();
    const QString stripLabelBefore = controller.stripPrinterNameLabel()->text();
    int beeps = 0;
    // This runs while configureStandardPrinter() is showing the dialog, so `beeps` and the
    // accessory are alive throughout.
    app.dialogs.answers->push_back(configure([&](QPrintDialog &, PrintSettingsViewController &accessory) {
        EXPECT_FALSE(accessory.singleStripModeEnabled());
        // An index of -1 means the container is not in the layout at all, so it takes up no space,
        // rather than being merely hidden in place.
        EXPECT_EQ(accessory.checkboxStackView()->layout()->indexOf(accessory.singleStripContainer()), -1);
        EXPECT_FALSE(accessory.singleStripContainer()->isVisible());
        EXPECT_TRUE(accessory.transposeOrientationButton()->isVisible());
        EXPECT_EQ(accessory.localizedSummaryItems().size(), 2);
        accessory.marginDelegates().front()->setBeep([&] { ++beeps; });
        typeMargin(accessory.topMarginField(), QStringLiteral("12.5"));
        // Letters are no margin: they must beep and leave the 12.5 typed before in force, which
        // the stored value confirms further down.
        typeMargin(accessory.topMarginField(), QStringLiteral("twelve"));
        accessory.transposeOrientationButton()->click();
    }));

    controller.configureStandardPrinter();

    EXPECT_GT(beeps, 0);
    // Millimetres in the C locale of the tests, stored as points.
    constexpr double kMillimetre = 72.0 / 25.4;
    const PrintInfo stored = controller.printer().printInfo(PrintType::standard);
    // 12.5 mm is 12.5 * 72 / 25.4, about 35.43 points.
    EXPECT_DOUBLE_EQ(stored.topMargin(), 12.5 * kMillimetre);
    EXPECT_TRUE(stored.transposeOrientation());
    // Read back from the preferences, since the checks above cover only the setup the running
    // printer holds.
    const std::optional<PrintInfo> saved = app.prefs().loadPrintInfo(PrintType::standard);
    ASSERT_TRUE(saved);
    EXPECT_DOUBLE_EQ(saved->topMargin(), 12.5 * kMillimetre);
    EXPECT_TRUE(saved->transposeOrientation());
    EXPECT_EQ(saved->jobDisposition(), stored.jobDisposition());
    EXPECT_EQ(controller.standardPrinterNameLabel()->text(), Printer::printerDisplayName(stored));
    // The window sums the setup up in the same unit as the dialog.
    auto *details = controller.findChild<QLabel *>(QStringLiteral("standardPrinterDetailsLabel"));
    ASSERT_NE(details, nullptr);
    // The top margin comes first; the other three were not touched and stay 0.
    EXPECT_TRUE(details->text().contains(QStringLiteral("margins 12.5/0/0/0 mm")))
        << details->text().toStdString();
    EXPECT_EQ(controller.stripPrinterNameLabel()->text(), stripLabelBefore);
    EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::strip));
}

// Confirming the strip dialog once must change the setup of both strip kinds in the running
// printer, while only the strip's own entry is stored.
TEST(OperatorDialogs, ConfiguringStripsOffersSingleStripModeAndSetsBothStripKinds)
{
    AppFixture app;
    ViewController &controller = app.launch();
    app.dialogs.answers->push_back(configure([](QPrintDialog &, PrintSettingsViewController &accessory) {
        // This tells whether the accessory offers the mode, not whether it is switched on: it is
        // true before the button is clicked. The click below is what sets singleStripMode in the
        // setup.
        EXPECT_TRUE(accessory.singleStripModeEnabled());
        EXPECT_GE(accessory.checkboxStackView()->layout()->indexOf(accessory.singleStripContainer()), 0);
        EXPECT_TRUE(accessory.singleStripButton()->isVisible());
        accessory.singleStripButton()->click();
        typeMargin(accessory.leftMarginField(), QStringLiteral("18"));
    }));

    controller.configureStripPrinter();

    for (PrintType type : { PrintType::strip, PrintType::landscapeStrip }) {
        const PrintInfo info = controller.printer().printInfo(type);
        EXPECT_TRUE(info.singleStripMode());
        // 18 * 72 / 25.4 is about 51.02 points.
        EXPECT_DOUBLE_EQ(info.leftMargin(), 18 * 72.0 / 25.4) << "18 mm, stored as points";
    }
    const std::optional<PrintInfo> saved = app.prefs().loadPrintInfo(PrintType::strip);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->singleStripMode());
    // The landscape strip has no entry of its own: it takes over the strip's setup, so a second
    // stored copy could come to differ from it.
    EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::landscapeStrip));
    EXPECT_FALSE(app.prefs().loadPrintInfo(PrintType::standard));
    EXPECT_EQ(controller.stripPrinterNameLabel()->text(),
        Printer::printerDisplayName(controller.printer().printInfo(PrintType::strip)));
}
