// A first run: while a kind of print has no printer of the operator's choosing, the window says so above the
// printers and offers the photo printers of the print system with their papers, to set up in one step. Inside
// scripts/testenv: the photo printers are its real Gutenprint dye-sub queues.
#include "photoprinters.h"
#include "printer.h"
#include "qtestsupport.h"
#include "relaycoordinator.h"
#include "viewcontrollerfixture.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace uifakes;

namespace {

QComboBox *choice(ViewController &controller, const char *name)
{
    return controller.firstRunBanner()
        ? controller.firstRunBanner()->findChild<QComboBox *>(QLatin1String(name))
        : nullptr;
}

QString bannerText(ViewController &controller, const char *name)
{
    QLabel *label = controller.firstRunBanner()
        ? controller.firstRunBanner()->findChild<QLabel *>(QLatin1String(name))
        : nullptr;
    return label ? label->text() : QString();
}

/// Waits until the banner has the print system's answer.
bool photoPrintersListed(ViewController &controller)
{
    return testsupport::waitUntil([&] {
        return controller.firstRunBanner() == nullptr
            || !bannerText(controller, "firstRunFound").startsWith(QStringLiteral("Looking"));
    });
}

} // namespace

// Nothing stored: both kinds are offered the dye-sub printers (the raw and office queues are not), standard
// prints on the DNP's default 4x6, strips on its 2x6*2 cut; one click sets up both through the configure
// path, stores them, and the line goes.
TEST(FirstRun, OffersThePhotoPrintersAndSetsUpBothKindsInOneStep)
{
    const QString dnp = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString selphy = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SELPHY");
    ASSERT_FALSE(dnp.isEmpty()) << "run inside scripts/testenv";
    AppFixture fixture;
    ViewController &controller = fixture.launch();

    ASSERT_NE(controller.firstRunBanner(), nullptr);
    EXPECT_FALSE(controller.firstRunBanner()->isHidden());
    EXPECT_EQ(bannerText(controller, "firstRunText"),
        QStringLiteral("No printer has been chosen for standard prints or strips yet: they go to this "
                       "computer's default printer."));
    ASSERT_TRUE(photoPrintersListed(controller));
    EXPECT_TRUE(bannerText(controller, "firstRunFound").startsWith(QStringLiteral("Choose a photo printer")));

    QComboBox *standard = choice(controller, "firstRunStandardChoice");
    QComboBox *strip = choice(controller, "firstRunStripChoice");
    ASSERT_TRUE(standard && strip);
    ASSERT_GT(standard->count(), 2);
    for (int i = 0; i < standard->count(); ++i) {
        const QString item = standard->itemText(i);
        EXPECT_TRUE(
            item.startsWith(dnp + QStringLiteral(" · ")) || item.startsWith(selphy + QStringLiteral(" · ")))
            << item.toStdString();
    }
    EXPECT_EQ(standard->currentText(), dnp + QStringLiteral(" · 4x6 (Dai Nippon Printing DS620)"));
    EXPECT_EQ(strip->currentText(), dnp + QStringLiteral(" · 2x6*2 (Dai Nippon Printing DS620)"));

    auto *use = controller.firstRunBanner()->findChild<QPushButton *>(QStringLiteral("firstRunUseButton"));
    ASSERT_NE(use, nullptr);
    ASSERT_TRUE(use->isEnabled());
    use->click();

    const struct
    {
        PrintType type;
        QByteArray media;
    } expected[] = { { PrintType::standard, "w288h432" }, { PrintType::strip, "w288h432-div2" } };
    for (const auto &[type, media] : expected) {
        SCOPED_TRACE(wireString(type).toStdString());
        const std::optional<UserPrefs::StoredPrintInfo> stored = fixture.prefs().storedPrintInfo(type);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->printerName, dnp);
        EXPECT_EQ(stored->printInfo.mediaName(), media);
        EXPECT_EQ(stored->printInfo.jobDisposition(), PrintInfo::JobDisposition::spool);
    }
    // The landscape strip follows the strip, as after Configure….
    EXPECT_EQ(
        controller.printer().printInfo(PrintType::landscapeStrip).mediaName(), QByteArray("w288h432-div2"));
    EXPECT_EQ(controller.printer().printInfo(PrintType::standard).paper().size(QPageSize::Point).toSize(),
        QSize(298, 461));
    EXPECT_EQ(controller.standardPrinterNameLabel()->text(), dnp);
    EXPECT_TRUE(testsupport::waitUntil([&] { return controller.firstRunBanner() == nullptr; }));
    EXPECT_EQ(*fixture.dialogs.runs, 0) << "the first run asks nothing in a dialog";
}

// A kind already set up is not offered again; the line goes once the other one is set up, by Configure… as
// well; with both set up there is no line at all.
TEST(FirstRun, OffersOnlyTheKindsWithoutAStoredSetup)
{
    ASSERT_FALSE(qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP").isEmpty()) << "run inside scripts/testenv";
    PrintInfo chosen;
    chosen.setPrinterName(QStringLiteral("framelight-b"));
    struct Case
    {
        std::vector<PrintType> stored;
        QString text;
    };
    const Case cases[] = {
        { { PrintType::standard },
            QStringLiteral(
                "No printer has been chosen for strips yet: they go to this computer's default printer.") },
        { { PrintType::strip },
            QStringLiteral(
                "No printer has been chosen for standard prints yet: they go to this computer's default "
                "printer.") },
        { { PrintType::standard, PrintType::strip }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        AppFixture fixture;
        for (PrintType type : c.stored) {
            fixture.prefs().savePrintInfo(chosen, type);
        }
        ViewController &controller = fixture.launch();
        if (c.text.isEmpty()) {
            EXPECT_EQ(controller.firstRunBanner(), nullptr);
            continue;
        }
        ASSERT_NE(controller.firstRunBanner(), nullptr);
        EXPECT_EQ(bannerText(controller, "firstRunText"), c.text);
        const bool standardStored = c.stored.front() == PrintType::standard;
        EXPECT_EQ(choice(controller, "firstRunStandardChoice")->isHidden(), standardStored);
        EXPECT_EQ(choice(controller, "firstRunStripChoice")->isHidden(), !standardStored);
        ASSERT_TRUE(photoPrintersListed(controller));

        // The other kind set up by Configure… (its print dialog confirmed), not by the line.
        controller.coordinator().configurePrinter(
            standardStored ? PrintType::strip : PrintType::standard, chosen);
        EXPECT_TRUE(testsupport::waitUntil([&] { return controller.firstRunBanner() == nullptr; }));
        // The setup stored before is the one in force: the line changed nothing.
        for (PrintType type : { PrintType::standard, PrintType::strip }) {
            EXPECT_EQ(fixture.prefs().storedPrintInfo(type)->printerName, QStringLiteral("framelight-b"));
        }
    }
}

// Without any queue the scheduler answers for (here: no scheduler), the line says that no photo printer was
// found and offers nothing to use; the relay still starts.
TEST(FirstRun, SaysSoWhenNoPhotoPrinterIsFound)
{
    // Every thread of this test started from now on asks this scheduler, which is not there.
    const QByteArray scheduler = qgetenv("CUPS_SERVER");
    const auto restore = qScopeGuard([&] { qputenv("CUPS_SERVER", scheduler); });
    qputenv("CUPS_SERVER", QByteArrayLiteral("/nonexistent/framelight-no-scheduler.sock"));
    AppFixture fixture;
    ViewController &controller = fixture.launch();
    ASSERT_NE(controller.firstRunBanner(), nullptr);
    ASSERT_TRUE(photoPrintersListed(controller));
    EXPECT_TRUE(
        bannerText(controller, "firstRunFound").startsWith(QStringLiteral("No photo printer was found.")))
        << bannerText(controller, "firstRunFound").toStdString();
    EXPECT_EQ(choice(controller, "firstRunStandardChoice")->count(), 0);
    EXPECT_FALSE(controller.firstRunBanner()
                     ->findChild<QPushButton *>(QStringLiteral("firstRunUseButton"))
                     ->isEnabled());
    auto *again
        = controller.firstRunBanner()->findChild<QPushButton *>(QStringLiteral("firstRunLookAgainButton"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEnabled());
    EXPECT_FALSE(fixture.prefs().storedPrintInfo(PrintType::standard));
}
