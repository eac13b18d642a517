// Inside scripts/testenv: the monitor watching the simulated dye-sub queues (tests/support/dyesubbackend) of
// the private scheduler, which these tests stop and restart; CTest runs them on their own (RUN_SERIAL).
#include "printermonitor.h"
#include "printerstatus.h"
#include "qtestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

// An unset or empty variable is recorded as a non-fatal failure and comes back as an empty string,
// since EXPECT does not end the caller. A caller that cannot go on with an empty value checks it
// itself, as SetUp does for the control folder.
QString require(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " is not set: run this test inside scripts/testenv";
    return value;
}

// False covers a program that does not start, one still running after 60 seconds, a crash and an
// exit code other than 0. The tool's output goes to the test's own log.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Each test gets a new monitor and print document, while the queues and their control files are
// shared and outlive it. Tests steer the simulated printers by writing small files, send jobs
// through libcups and compare what the monitor tells with what the printers logged.
class PrinterMonitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        sim = require("FRAMELIGHT_TEST_QUEUE_SIM");
        sim2 = require("FRAMELIGHT_TEST_QUEUE_SIM2");
        simClass = require("FRAMELIGHT_TEST_QUEUE_CLASS");
        control = require("FRAMELIGHT_TEST_SIM_CONTROL");
        // The control file paths are built from this folder, so the test body must not start
        // without it.
        ASSERT_FALSE(control.isEmpty());
        ASSERT_TRUE(document.open());
        document.write("swallowed by the simulated printer\n");
        // libcups opens the document by its name, so the text has to leave this object's buffer
        // first.
        document.flush();
        QObject::connect(&monitor, &PrinterMonitor::healthChanged, [this](const QString &queue) {
            const PrinterHealth health = monitor.health(queue);
            // Only the first stop is timed; later health changes of the stopped queue must not
            // move the time the delay is computed from.
            if (!firstStop && printerStatus(health).stoppedByPrinterError()) {
                firstStop = QDateTime::currentMSecsSinceEpoch();
            }
        });
    }

    // Undoes what a test may have left in the shared queues, even one that ended early at an
    // ASSERT. The scheduler is started first because cancel, cupsenable and cupsaccept need it.
    void TearDown() override
    {
        if (schedulerStopped) {
            EXPECT_TRUE(run(require("FRAMELIGHT_TEST_SERVICE_CTL"), { "start", "cupsd" }));
        }
        for (const QString &queue : { sim, sim2 }) {
            setControl(queue, "error", {});
            setControl(queue, "delay", {});
            setControl(queue, "message", {});
        }
        // The errors are cleared by now and the jobs go before the queue is enabled; otherwise a
        // leftover job would print, or stop its printer again, in the next test.
        for (const QString &queue : { sim, sim2, simClass }) {
            run(QStringLiteral("cancel"), { "-a", queue });
            run(QStringLiteral("cupsenable"), { queue });
            run(QStringLiteral("cupsaccept"), { queue });
        }
    }

    // Empty content truncates the file, which is how a setting is cleared. The file is closed on
    // return, so a job submitted next finds the new content. A failed open returns from this
    // helper only, and the caller runs on.
    void setControl(const QString &queue, const char *file, const QByteArray &content)
    {
        QFile f(control + QLatin1Char('/') + queue + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // A file that cannot be opened reads as empty, so a printer that has logged nothing yet simply
    // has no prints.
    QByteArray readControl(const QString &queue, const char *file) const
    {
        QFile f(control + QLatin1Char('/') + queue + QLatin1Char('/') + QLatin1String(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// The job ids the simulated printer printed, one entry per print.
    std::vector<int> printed(const QString &queue) const
    {
        // The id is the first word of each line, and the empty piece after the last newline is
        // skipped. Repeated ids are kept, so that counting an id shows a job printed twice.
        // TearDown does not empty this log: compare with an earlier size or look for a certain id.
        std::vector<int> ids;
        for (const QByteArray &line : readControl(queue, "completed").split('\n')) {
            if (!line.isEmpty()) {
                ids.push_back(line.split(' ').front().toInt());
            }
        }
        return ids;
    }

    // libcups returns 0 when the job is refused; that is recorded as a failure and 0 is passed on.
    // For a class the id stays the same on the member that prints the job.
    int submit(const QString &queue)
    {
        const int id = cupsPrintFile(queue.toUtf8().constData(),
            QFile::encodeName(document.fileName()).constData(), "Framelight health test", 0, nullptr);
        EXPECT_GT(id, 0) << cupsLastErrorString();
        return id;
    }

    PrinterStatus status(const QString &queue) const { return printerStatus(monitor.health(queue)); }

    // Compares the condition alone and gives up after the timeout, so callers wrap it in
    // ASSERT_TRUE where later steps rely on the state.
    bool waitForCondition(
        const QString &queue, PrinterCondition condition, std::chrono::milliseconds timeout = 10s)
    {
        return waitUntil([&] { return status(queue).condition == condition; }, timeout);
    }

    QString sim, sim2, simClass, control;
    QTemporaryFile document;
    PrinterMonitor monitor;
    // Milliseconds since the epoch at which the monitor first told of a printer error; 0 until
    // then.
    qint64 firstStop = 0;
    // True between stopping and starting the scheduler, so that TearDown starts it again if an
    // assertion ends the test in between.
    bool schedulerStopped = false;
};

} // namespace

TEST_F(PrinterMonitorTest, SeesPaperRunOutDuringARunOfPrintsAndResumesOnceItIsBack)
{
    monitor.setQueues({ sim });
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));

    // The log may already hold prints of earlier tests, so this test counts from here.
    const std::size_t printedBefore = printed(sim).size();
    // Slower prints leave jobs waiting when the error is set below.
    setControl(sim, "delay", "0.3");
    std::vector<int> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs.push_back(submit(sim));
    }
    // One finished print proves that the run has begun, so the paper runs out in the middle of it
    // and not before.
    ASSERT_TRUE(waitUntil([&] { return printed(sim).size() >= printedBefore + 1; }));
    setControl(sim, "error", "media-empty-error");

    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::stoppedByPrinterError));
    // The printer logs the time of its report in seconds. With 1700000000.25 reported and
    // firstStop at 1700000000900, the delay is 1700000000900 - 1700000000250 = 650 ms. A missing
    // file would read as 0, hence the check before the subtraction.
    const double reportedAt = readControl(sim, "reported").trimmed().toDouble();
    ASSERT_GT(reportedAt, 0.0);
    const qint64 delayMs = firstStop - qint64(reportedAt * 1000);
    // Functional deadline: the operator and the capture apps must hear of it within 2 s.
    EXPECT_LT(delayMs, 2000) << "the monitor saw the printer stop " << delayMs << " ms after it reported";

    // One copy serves the checks below, so they all speak of the same moment.
    const PrinterHealth stoppedHealth = monitor.health(sim);
    EXPECT_TRUE(stoppedHealth.stateReasons.contains(QStringLiteral("media-empty-error")))
        << stoppedHealth.stateReasons.join(u',').toStdString();
    EXPECT_FALSE(stoppedHealth.stateMessage.isEmpty());
    const PrinterStatus stoppedStatus = printerStatus(stoppedHealth);
    EXPECT_EQ(stoppedStatus.reason, QStringLiteral("The printer is out of paper."));
    EXPECT_FALSE(stoppedStatus.canPrint);
    EXPECT_FALSE(stoppedStatus.pausedByOperator());
    // Fatal, because the next lines index the first marker.
    ASSERT_EQ(stoppedHealth.markers.size(), 1u);
    EXPECT_EQ(stoppedHealth.markers[0].name, QStringLiteral("Ribbon"));
    EXPECT_EQ(stoppedHealth.markers[0].level, 100);
    // With 3 prints in the log before and 5 now, 2 of the 5 jobs came out and the other 3 must
    // still be in the queue. Pending and held are added up, so an interrupted job may count as
    // either.
    const std::size_t printedWhileStopped = printed(sim).size() - printedBefore;
    EXPECT_LT(printedWhileStopped, jobs.size());
    EXPECT_EQ(stoppedHealth.jobs.pending + stoppedHealth.jobs.held, int(jobs.size() - printedWhileStopped));

    // The error goes before the resume, or the next job would stop the printer again.
    setControl(sim, "error", {});
    const Task<Nothing> resumed = monitor.resumeQueue(sim);
    // Finished includes failed, so a refused resume shows its own error text in the next line
    // instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return resumed.isFinished(); }));
    ASSERT_TRUE(resumed.isCompleted()) << resumed.error()->localizedDescription().toStdString();

    ASSERT_TRUE(waitUntil(
        [&] {
            return monitor.health(sim).jobs.pending == 0
                && printed(sim).size() >= printedBefore + jobs.size();
        },
        30s));
    // Exactly one print for each job: none was lost when the paper ran out, and the interrupted
    // one did not come out twice.
    const std::vector<int> all = printed(sim);
    for (int job : jobs) {
        EXPECT_EQ(std::count(all.begin(), all.end(), job), 1) << "job " << job;
    }
    // The printer's log can be ahead of the monitor, so the condition is waited for rather than
    // read at once.
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));
    EXPECT_FALSE(monitor.health(sim).stateReasons.contains(QStringLiteral("media-empty-error")));
    EXPECT_TRUE(status(sim).canPrint);
}

// Takes one queue through stop, resume and ready for each row. A row relies on the one before it
// having left the queue ready; otherwise the wait for a stop could be met by the old error.
TEST_F(PrinterMonitorTest, TellsEachPrinterErrorInWords)
{
    struct Row
    {
        const char *reason;
        const char *message;
        const char *words;
    };
    const Row rows[] = {
        { "marker-supply-empty-error", "", "The printer is out of ribbon or ink." },
        { "media-jam-error", "", "The paper is jammed in the printer." },
        { "door-open-error", "", "The printer's cover is open." },
        // The scheduler drops offline-report when the job ends; the backend's own words remain.
        { "offline-report", "Printer not responding", "Printer not responding" },
    };
    monitor.setQueues({ sim });
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        setControl(sim, "error", row.reason);
        // Written for each row, also when empty, so that no message of an earlier row remains.
        // Both files must be in place before the job starts.
        setControl(sim, "message", row.message);
        const int job = submit(sim);
        ASSERT_TRUE(waitForCondition(sim, PrinterCondition::stoppedByPrinterError));
        EXPECT_EQ(status(sim).reason.toStdString(), row.words);
        setControl(sim, "error", {});
        const Task<Nothing> resumed = monitor.resumeQueue(sim);
        ASSERT_TRUE(waitUntil([&] { return resumed.isCompleted(); }));
        // The job that met the error is kept and printed once after the resume.
        ASSERT_TRUE(waitUntil([&] {
            const auto all = printed(sim);
            return std::count(all.begin(), all.end(), job) == 1;
        }));
        ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));
    }
}

// A queue stopped with cupsdisable is in the same stopped state as one with an error, yet must be
// told apart from it.
TEST_F(PrinterMonitorTest, AnOperatorsPauseIsNoPrinterError)
{
    monitor.setQueues({ sim });
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));
    ASSERT_TRUE(run(QStringLiteral("cupsdisable"), { sim }));
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::pausedByOperator));
    const PrinterStatus paused = status(sim);
    EXPECT_FALSE(paused.canPrint);
    EXPECT_FALSE(paused.stoppedByPrinterError());
    EXPECT_EQ(paused.reason, QStringLiteral("The printer was paused by the operator."));

    // Rejecting starts while the queue is still paused, so that lifting the pause leads straight
    // to notAccepting without a moment of ready.
    ASSERT_TRUE(run(QStringLiteral("cupsreject"), { sim }));
    ASSERT_TRUE(run(QStringLiteral("cupsenable"), { sim }));
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::notAccepting));
    EXPECT_FALSE(status(sim).canPrint);
    ASSERT_TRUE(run(QStringLiteral("cupsaccept"), { sim }));
    EXPECT_TRUE(waitForCondition(sim, PrinterCondition::ready));
}

// Stops the two members one after the other: the class can print until the second is down, and
// resuming the class has to reach both.
TEST_F(PrinterMonitorTest, AClassPrintsWhileOneOfItsPrintersCan)
{
    monitor.setQueues({ simClass });
    ASSERT_TRUE(waitForCondition(simClass, PrinterCondition::ready));
    ASSERT_EQ(monitor.health(simClass).members.size(), 2u);
    EXPECT_TRUE(monitor.health(simClass).isClass);

    setControl(sim, "error", "media-empty-error");
    // The error file takes effect when a job runs, so a job is sent to this member directly.
    submit(sim);
    ASSERT_TRUE(waitUntil([&] {
        const PrinterHealth health = monitor.health(simClass);
        return std::any_of(health.members.begin(), health.members.end(), [&](const PrinterHealth &m) {
            return m.queue == sim && m.state == PrinterHealth::State::stopped;
        });
    }));
    // The class still takes prints, but its reason already tells the operator which trouble one
    // member has.
    EXPECT_TRUE(status(simClass).canPrint);
    EXPECT_EQ(status(simClass).reason, QStringLiteral("The printer is out of paper."));
    // With the first member stopped, the job can come out only on the second, under the id the
    // class gave it.
    const int job = submit(simClass);
    ASSERT_TRUE(waitUntil([&] {
        const auto all = printed(sim2);
        return std::count(all.begin(), all.end(), job) == 1;
    }));

    setControl(sim2, "error", "media-jam-error");
    submit(sim2);
    ASSERT_TRUE(waitUntil([&] { return !status(simClass).canPrint; }));
    EXPECT_TRUE(status(simClass).stoppedByPrinterError());

    setControl(sim, "error", {});
    setControl(sim2, "error", {});
    const Task<Nothing> resumed = monitor.resumeQueue(simClass);
    ASSERT_TRUE(waitUntil([&] { return resumed.isFinished(); }));
    ASSERT_TRUE(resumed.isCompleted());
    // Any state but stopped will do, as the jobs that met the errors may be printing again.
    EXPECT_TRUE(waitUntil([&] {
        const PrinterHealth health = monitor.health(simClass);
        return std::all_of(health.members.begin(), health.members.end(),
            [](const PrinterHealth &m) { return m.state != PrinterHealth::State::stopped; });
    }));
}

TEST_F(PrinterMonitorTest, ASchedulerRestartIsAStateNotACrash)
{
    // A name the scheduler does not know gets a condition of its own and does not disturb the real
    // queue beside it.
    monitor.setQueues({ sim, QStringLiteral("framelight-no-such-queue") });
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready));
    EXPECT_TRUE(waitForCondition(QStringLiteral("framelight-no-such-queue"), PrinterCondition::queueMissing));

    ASSERT_TRUE(run(require("FRAMELIGHT_TEST_SERVICE_CTL"), { "stop", "cupsd" }));
    schedulerStopped = true;
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::unreachable));
    EXPECT_EQ(monitor.health(sim).availability, PrinterHealth::Availability::schedulerUnreachable);
    // Without a scheduler the task has to end as failed, with a code callers can tell apart, and
    // not stay open.
    const Task<Nothing> refused = monitor.resumeQueue(sim);
    ASSERT_TRUE(waitUntil([&] { return refused.isFinished(); }));
    ASSERT_TRUE(refused.isFailed());
    EXPECT_TRUE(refused.error()->is(
        PrinterMonitor::kErrorDomain, int(PrinterMonitor::ResumeError::schedulerUnreachable)));

    ASSERT_TRUE(run(require("FRAMELIGHT_TEST_SERVICE_CTL"), { "start", "cupsd" }));
    schedulerStopped = false;
    // Longer than the default wait, as the scheduler has to come up and the monitor has to find it
    // again.
    ASSERT_TRUE(waitForCondition(sim, PrinterCondition::ready, 20s));
    // Events flow again on a new subscription: a pause is seen without waiting for a full read.
    ASSERT_TRUE(run(QStringLiteral("cupsdisable"), { sim }));
    EXPECT_TRUE(waitForCondition(sim, PrinterCondition::pausedByOperator, 5s));
}

// Restarting a printer is an administrator's right; refused it, the monitor says how a desktop user gets it
// instead of failing in silence, and the printer stays as it was.
TEST_F(PrinterMonitorTest, ARefusedResumeSaysHowToGetTheRight)
{
    const QString locked = require("FRAMELIGHT_TEST_QUEUE_LOCKED");
    monitor.setQueues({ locked });
    setControl(locked, "error", "media-empty-error");
    submit(locked);
    ASSERT_TRUE(waitForCondition(locked, PrinterCondition::stoppedByPrinterError, 20s));
    // With the cause gone, a printer still stopped at the end shows that the resume was refused,
    // not that a new print failed.
    setControl(locked, "error", {});

    const Task<Nothing> resumed = monitor.resumeQueue(locked);
    ASSERT_TRUE(waitUntil([&] { return resumed.isFinished(); }));
    ASSERT_TRUE(resumed.isFailed());
    EXPECT_EQ(resumed.error()->code(), int(PrinterMonitor::ResumeError::notAllowed));
    EXPECT_TRUE(resumed.error()->localizedDescription().contains(QStringLiteral("usermod -aG lpadmin")))
        << resumed.error()->localizedDescription().toStdString();
    EXPECT_TRUE(status(locked).stoppedByPrinterError());
    // TearDown does not cover this queue, so its waiting job is removed here.
    run(QStringLiteral("cancel"), { "-a", locked });
}
