#include "appdelegate.h"
#include "dialoganswers.h"
#include "discoveryservice.h"
#include "printer.h"
#include "qtestsupport.h"
#include "viewcontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace dialoganswers;

// The probe operator_session_probe, run by Relay.SettingsSurviveARestart as a process of its own (the first
// run of the relay): the real assembly and main window, with the operator's dialogs answered by script, then
// an orderly quit. It is not a test of the suite: it changes the settings of whatever XDG_CONFIG_HOME it is
// given.
TEST(OperatorSession, RenameAndConfigureThenQuit)
{
    const QString other = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER");
    ASSERT_FALSE(other.isEmpty());
    {
        AppDelegate delegate;
        auto controller = std::make_unique<ViewController>();
        uifakes::ScriptedDialogRunner dialogs;
        controller->setDialogRunner(std::make_unique<uifakes::ScriptedDialogRunner>(dialogs));
        controller->loadViewIfNeeded();
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return controller->discoveryService().netService() != nullptr; }));

        QStringList shown;
        dialogs.answers->push_back(enterServerName(QStringLiteral("Booth 7"), &shown));
        controller->changeServerName();
        EXPECT_EQ(controller->nameLabel()->text(), QStringLiteral("Booth 7"));

        dialogs.answers->push_back(
            configure([&](QPrintDialog &panel, PrintSettingsViewController &accessory) {
                auto *printers = panel.findChild<QComboBox *>(QStringLiteral("printers"));
                ASSERT_NE(printers, nullptr);
                const int index = printers->findText(other);
                ASSERT_GE(index, 0) << printers->count();
                printers->setCurrentIndex(index);
                typeMargin(accessory.topMarginField(), QStringLiteral("12.5"));
            }));
        controller->configureStandardPrinter();
        EXPECT_EQ(controller->standardPrinterNameLabel()->text(), other);

        dialogs.answers->push_back(configure([](QPrintDialog &, PrintSettingsViewController &accessory) {
            accessory.singleStripButton()->click();
        }));
        controller->configureStripPrinter();
        EXPECT_TRUE(controller->printer().printInfo(PrintType::strip).singleStripMode());
        EXPECT_EQ(*dialogs.runs, 3);

        controller.reset();
        QCoreApplication::sendPostedEvents();
    }
}
