// Stops the private scheduler of scripts/testenv, so it runs on its own (RUN_SERIAL), never beside other
// tests.
#include "cupstestenv.h"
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
    std::shared_ptr<RecordingCupsBackend> backend = std::make_shared<RecordingCupsBackend>();
    Printer printer { backend };
};

} // namespace

TEST_F(SchedulerStoppedTest, JobsFailWhileTheSchedulerIsDownAndSucceedOnceItIsBack)
{
    ASSERT_TRUE(printOnce().isCompleted());

    ASSERT_TRUE(serviceCtl(QStringLiteral("stop"), QStringLiteral("cupsd")));
    stopped = true;
    const Task<PrintInfo> failed = printOnce();
    ASSERT_TRUE(failed.isFailed());
    EXPECT_EQ(failed.error()->domain(), QStringLiteral("PrintErrorDomain"));
    EXPECT_EQ(failed.error()->code(), 0);
    EXPECT_FALSE(backend->printerExists(queue));

    ASSERT_TRUE(serviceCtl(QStringLiteral("start"), QStringLiteral("cupsd")));
    stopped = false;
    const Task<PrintInfo> again = printOnce();
    ASSERT_TRUE(again.isCompleted());
    ASSERT_EQ(backend->jobIds().size(), 2u);
    EXPECT_TRUE(waitForPageLogEntry(backend->jobIds().back()).has_value());
}
