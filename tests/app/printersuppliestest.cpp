// What is left of the loaded paper: the count itself, and the watch following real jobs on the simulated
// dye-sub printers of the test environment (tests/support/dyesubbackend) through the real printer monitor.
#include "printersupplies.h"
#include "fakeprintbackend.h"
#include "printermonitor.h"
#include "printerror.h"
#include "printerwatch.h"
#include "qtestsupport.h"
#include "userprefs.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>

#include <cups/cups.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::waitUntil;

TEST(PrinterSupplies, CountsEachCompletedJobOnceAndKeepsEverythingAcrossARestart)
{
    const QString dnp = QStringLiteral("dnp");
    PrinterSupplies supplies;
    EXPECT_FALSE(supplies.supply(dnp).isCounted());
    supplies.setLoaded(dnp, 20);

    // A job the scheduler already lists as completed when the relay hears it was spooled counts at once.
    EXPECT_TRUE(supplies.jobSpooled(dnp, 7, 2, { 3, 7 }));
    EXPECT_FALSE(supplies.jobSpooled(dnp, 8, 3, { 3, 7 }));
    EXPECT_FALSE(supplies.jobSpooled(dnp, 9, 1, { 3, 7 }));
    EXPECT_EQ(supplies.supply(dnp), (PrinterSupply { 20, 2 }));

    // Job 9 completes before job 8; a later list still holding 7 and 9 counts neither again. Job 8 never
    // completes (cancelled, aborted) and never counts.
    EXPECT_TRUE(supplies.jobsCompleted(dnp, { 3, 7, 9 }));
    EXPECT_FALSE(supplies.jobsCompleted(dnp, { 3, 7, 9, 10 }));
    EXPECT_EQ(supplies.supply(dnp), (PrinterSupply { 20, 3 }));
    EXPECT_FALSE(supplies.jobsCompleted(QStringLiteral("other"), { 8 }));

    // Restarted from what was stored, job 8 still waits; it completing now counts.
    PrinterSupplies restarted(supplies.toJson());
    EXPECT_EQ(restarted.supply(dnp), (PrinterSupply { 20, 3 }));
    EXPECT_TRUE(restarted.jobsCompleted(dnp, { 8 }));
    EXPECT_EQ(restarted.supply(dnp).left(), 14);

    // New paper: the count starts again, jobs still waiting count against the new paper.
    restarted.setLoaded(dnp, 18);
    EXPECT_EQ(restarted.supply(dnp), (PrinterSupply { 18, 0 }));

    for (const QByteArray &damaged : { QByteArray("not json"), QByteArray("[1,2]"),
             QByteArray(R"({"dnp":{"loaded":-5,"used":"x","pending":{"a":1,"4":0}}})") }) {
        PrinterSupplies read(damaged);
        EXPECT_EQ(read.supply(dnp), PrinterSupply {}) << damaged.constData();
        EXPECT_FALSE(read.jobsCompleted(dnp, { 4 })) << damaged.constData();
    }
}

TEST(PrinterSupplies, LowAtATenthLeftAndNeverBelowNothing)
{
    struct Case
    {
        int loaded;
        int used;
        int left;
        bool low;
    };
    for (const Case &c : { Case { 0, 0, 0, false }, Case { 0, 5, 0, false }, Case { 700, 629, 71, false },
             Case { 700, 630, 70, true }, Case { 18, 16, 2, false }, Case { 18, 17, 1, true },
             Case { 18, 25, 0, true } }) {
        const PrinterSupply supply { c.loaded, c.used };
        EXPECT_EQ(supply.left(), c.left) << c.loaded << "/" << c.used;
        EXPECT_EQ(supply.isLow(), c.low) << c.loaded << "/" << c.used;
    }
}

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

class PrinterWatchOnScheduler : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideTestEnvironment());
        sim = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM");
        sim2 = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_SIM2");
        simClass = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_CLASS");
        control = qEnvironmentVariable("FRAMELIGHT_TEST_SIM_CONTROL");
        ASSERT_TRUE(document.open());
        document.write("swallowed by the simulated printer\n");
        document.flush();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        application = QUuid::createUuid().toString(QUuid::Id128);
    }

    void TearDown() override
    {
        for (const QString &queue : { sim, sim2 }) {
            setControl(queue, "error", {});
            setControl(queue, "level", {});
        }
        for (const QString &queue : { sim, sim2, simClass }) {
            run(QStringLiteral("cancel"), { QStringLiteral("-a"), queue });
            run(QStringLiteral("cupsenable"), { queue });
        }
    }

    static bool insideTestEnvironment() { return !qEnvironmentVariableIsEmpty("FRAMELIGHT_TEST_QUEUE_SIM"); }

    std::unique_ptr<UserPrefs> prefs() const
    {
        return std::make_unique<UserPrefs>(std::make_shared<testfakes::FakePrintBackend>(),
            QStringLiteral("FramelightSuppliesTest"), application);
    }

    void setControl(const QString &queue, const char *name, const QByteArray &value)
    {
        QFile file(control + QLatin1Char('/') + queue + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(value);
    }

    int submit(const QString &queue, int options = 0, cups_option_t *optionList = nullptr)
    {
        const int id
            = cupsPrintFile(queue.toUtf8().constData(), QFile::encodeName(document.fileName()).constData(),
                "Framelight supplies test", options, optionList);
        EXPECT_GT(id, 0) << cupsLastErrorString();
        return id;
    }

    QString sim, sim2, simClass, control;
    QTemporaryDir settings;
    QString application;
    QTemporaryFile document;
};

} // namespace

// Sheets count when the printer really finished them: a held job that is cancelled never counts. The
// driver's own ribbon level says more than the count: low is when it is, once. A restarted relay goes on
// from where it was.
TEST_F(PrinterWatchOnScheduler, CountsTheSheetsOfCompletedJobsAndWarnsOnceWhenLow)
{
    auto store = prefs();
    {
        PrinterMonitor monitor;
        PrinterWatch watch(&monitor, *store);
        QSignalSpy low(&watch, &PrinterWatch::suppliesRunningLow);
        watch.setQueues({ sim });
        watch.setLoaded(sim, 10);

        watch.jobSpooled(sim, submit(sim), 4);
        ASSERT_TRUE(waitUntil([&] { return watch.supply(sim).used == 4; }, 20s));

        cups_option_t *hold = nullptr;
        const int holdCount = cupsAddOption("job-hold-until", "indefinite", 0, &hold);
        const int held = submit(sim, holdCount, hold);
        cupsFreeOptions(holdCount, hold);
        watch.jobSpooled(sim, held, 3);
        watch.jobSpooled(sim, submit(sim), 5);
        ASSERT_TRUE(waitUntil([&] { return watch.supply(sim).used == 9; }, 20s));
        // A tenth of the count is left, but the printer says its ribbon is full.
        EXPECT_FALSE(watch.suppliesLow(sim));
        ASSERT_EQ(cupsCancelJob2(CUPS_HTTP_DEFAULT, sim.toUtf8().constData(), held, 0), IPP_STATUS_OK);

        setControl(sim, "level", "8");
        watch.jobSpooled(sim, submit(sim), 1);
        ASSERT_TRUE(waitUntil([&] { return watch.supply(sim).used == 10 && watch.suppliesLow(sim); }, 20s));
        EXPECT_EQ(low.count(), 1);
        watch.jobSpooled(sim, submit(sim), 1);
        ASSERT_TRUE(waitUntil([&] { return watch.supply(sim).used == 11; }, 20s));
        EXPECT_EQ(watch.supply(sim).left(), 0);
        EXPECT_EQ(low.count(), 1);
        store->waitUntilFlushed();
    }
    store.reset();

    // Without the printer's word, the count tells.
    const auto reopened = prefs();
    PrinterWatch watch(nullptr, *reopened);
    EXPECT_EQ(watch.supply(sim), (PrinterSupply { 10, 11 }));
    EXPECT_TRUE(watch.suppliesLow(sim));
    watch.setLoaded(sim, 18);
    EXPECT_EQ(watch.supply(sim), (PrinterSupply { 18, 0 }));
    EXPECT_FALSE(watch.suppliesLow(sim));
}

// A class prints on while one of its printers is out of paper; once the paper is back the watch resumes that
// printer within a round of resuming, and leaves the other printer, paused by an operator, paused.
TEST_F(PrinterWatchOnScheduler, ResumesAClassPrinterStoppedByItsErrorButNotOnePausedByAnOperator)
{
    auto store = prefs();
    PrinterMonitor monitor;
    PrinterWatch watch(&monitor, *store);
    watch.setQueues({ simClass });
    const auto memberState = [&](const QString &queue) {
        for (const PrinterHealth &member : watch.health(simClass).members) {
            if (member.queue == queue) {
                return std::optional(printerStatus(member).condition);
            }
        }
        return std::optional<PrinterCondition>();
    };

    setControl(sim, "error", "media-empty-error");
    submit(sim);
    ASSERT_TRUE(waitUntil([&] { return memberState(sim) == PrinterCondition::stoppedByPrinterError; }, 20s));
    EXPECT_TRUE(watch.status(simClass).canPrint);
    ASSERT_TRUE(run(QStringLiteral("cupsdisable"), { sim2 }));
    ASSERT_TRUE(waitUntil([&] { return memberState(sim2) == PrinterCondition::pausedByOperator; }, 20s));

    setControl(sim, "error", {});
    ASSERT_TRUE(waitUntil([&] { return memberState(sim) == PrinterCondition::ready; },
        std::chrono::milliseconds(PrinterWatch::kResumeIntervalMs) + 15s));
    EXPECT_EQ(memberState(sim2), PrinterCondition::pausedByOperator);
}

// While a printer is out of paper its prints are refused with the reason, unless the operator lets them wait
// for it; the choice is kept.
TEST_F(PrinterWatchOnScheduler, PrintsToAStoppedPrinterAreRefusedUnlessTheOperatorAcceptsThem)
{
    auto store = prefs();
    PrinterMonitor monitor;
    PrinterWatch watch(&monitor, *store);
    watch.setQueues({ sim });
    ASSERT_TRUE(waitUntil([&] { return watch.status(sim).condition == PrinterCondition::ready; }, 20s));
    EXPECT_EQ(watch.availability()->refusal(sim), std::nullopt);

    setControl(sim, "error", "media-empty-error");
    submit(sim);
    ASSERT_TRUE(waitUntil([&] { return watch.status(sim).stoppedByPrinterError(); }, 20s));
    const std::optional<Error> refused = watch.availability()->refusal(sim);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain(), QStringLiteral("PrintErrorDomain"));
    EXPECT_EQ(refused->code(), qint64(PrintError::Code::printerUnavailable));
    EXPECT_EQ(refused->localizedDescription(), QStringLiteral("The printer is out of paper."));
    // A queue the relay does not print on is never refused.
    EXPECT_EQ(watch.availability()->refusal(sim2), std::nullopt);

    EXPECT_FALSE(watch.acceptPrintsWhileStopped());
    watch.setAcceptPrintsWhileStopped(true);
    EXPECT_EQ(watch.availability()->refusal(sim), std::nullopt);
    store->waitUntilFlushed();
    EXPECT_TRUE(prefs()->acceptPrintsWhileStopped());
}
