// Stops the private scheduler of scripts/testenv, so it runs on its own (RUN_SERIAL), never beside other
// tests.
#include "cupstestenv.h"
#include "logcapture.h"
#include "pdftools.h"
#include "printer.h"
#include "qtprinters.h"

#include <gtest/gtest.h>

using namespace cupstestenv;

namespace {

class SchedulerStoppedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        queue = require("FRAMELIGHT_TEST_QUEUE_DEFAULT");
        ASSERT_FALSE(require("FRAMELIGHT_TEST_SERVICE_CTL").isEmpty());
        ASSERT_FALSE(queue.isEmpty());
        PrintInfo info;
        info.setPrinterName(queue);
        printer.setPrintInfo(info, PrintType::standard);
    }

    // A failed ASSERT leaves the test body early, so the restart is repeated here; otherwise the
    // scheduler would stay down for the tests that follow.
    void TearDown() override
    {
        if (stopped) {
            EXPECT_TRUE(serviceCtl(QStringLiteral("start"), QStringLiteral("cupsd")));
        }
    }

    Task<PrintInfo> printOnce()
    {
        Task<PrintInfo> task = printer.print(pdftools::quadrantImage(60, 40), PrintType::standard, 1);
        task.waitUntilFinished();
        return task;
    }

    QString queue;
    bool stopped = false;
    // Shared with the printer, so the test can ask which job ids were handed out.
    std::shared_ptr<RecordingCupsBackend> backend = std::make_shared<RecordingCupsBackend>();
    Printer printer { backend };
};

} // namespace

TEST_F(SchedulerStoppedTest, JobsFailWhileTheSchedulerIsDownAndSucceedOnceItIsBack)
{
    // Shows that the queue works beforehand, so the next failure can be put down to the stopped
    // scheduler.
    ASSERT_TRUE(printOnce().isCompleted());

    ASSERT_TRUE(serviceCtl(QStringLiteral("stop"), QStringLiteral("cupsd")));
    // Set only once the stop has succeeded, and cleared only once the start has, so TearDown()
    // restarts the scheduler exactly when it is needed.
    stopped = true;
    // Held in an optional so that the capture can end before the test does. It also spans the
    // printerExists() call below, so the single warning expected covers both the job and that
    // query.
    std::optional<testsupport::LogCapture> log(std::in_place);
    const Task<PrintInfo> failed = printOnce();
    ASSERT_TRUE(failed.isFailed());
    EXPECT_EQ(failed.error()->domain(), QStringLiteral("PrintErrorDomain"));
    EXPECT_EQ(failed.error()->code(), 0);
    EXPECT_FALSE(backend->printerExists(queue));
    // The app only hears of an unknown error; the operator's log says the scheduler could not be reached.
    const std::vector<QString> warnings = log->texts("framelight.printing", QtWarningMsg);
    log.reset();
    ASSERT_EQ(warnings.size(), 1u);
    const std::string text = warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("queue \"%1\"").arg(queue))) << text;
    EXPECT_TRUE(warnings[0].contains(QLatin1String("cannot connect to the scheduler"))) << text;

    ASSERT_TRUE(serviceCtl(QStringLiteral("start"), QStringLiteral("cupsd")));
    stopped = false;
    const Task<PrintInfo> again = printOnce();
    ASSERT_TRUE(again.isCompleted());
    // One id from before the stop and one from after it: the failed job must not have added any.
    ASSERT_EQ(backend->jobIds().size(), 2u);
    EXPECT_TRUE(waitForPageLogEntry(backend->jobIds().back()).has_value());
}
