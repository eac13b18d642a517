// Inside scripts/testenv: the tracker against the private scheduler's raw queue.
#include "cupsjobtracker.h"
#include "historytestsupport.h"

#include <QTemporaryFile>

#include <cups/cups.h>

#include <gtest/gtest.h>

using namespace historytest;
using testsupport::waitUntil;

namespace {

class CupsJobTrackerTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
        ASSERT_FALSE(queue.isEmpty()) << "run this test inside scripts/testenv";
        ASSERT_TRUE(document.open());
        document.write("%!PS\nshowpage\n");
        document.flush();
        store = std::make_unique<HistoryStore>(folder());
    }

    void TearDown() override
    {
        tracker.reset();
        store.reset();
    }

    /// Submits the document to the queue with libcups; the scheduler's job id.
    int submit(std::vector<std::pair<const char *, const char *>> options = {})
    {
        cups_option_t *cupsOptions = nullptr;
        int count = 0;
        for (const auto &[name, value] : options) {
            count = cupsAddOption(name, value, count, &cupsOptions);
        }
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
            document.fileName().toUtf8().constData(), "history test", count, cupsOptions);
        cupsFreeOptions(count, cupsOptions);
        EXPECT_GT(job, 0) << cupsLastErrorString();
        return job;
    }

    qint64 recordJob(int job)
    {
        PrintRecord r = record(QStringLiteral("standard"), { job }, PrintState::queued);
        r.printer = queue;
        return await(store->record(r));
    }

    PrintState stateOf(qint64 id) { return await(store->entry(id)).state; }

    /// The scheduler's jobs on the queue that have not ended.
    QList<int> activeJobs()
    {
        cups_job_t *jobs = nullptr;
        const int count
            = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            ids.append(jobs[i].id);
        }
        cupsFreeJobs(count, jobs);
        return ids;
    }

    QString queue;
    QTemporaryFile document;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<CupsJobTracker> tracker;
};

TEST_F(CupsJobTrackerTest, APrintedJobsRowReachesCompleted)
{
    tracker = std::make_unique<CupsJobTracker>(*store);
    const qint64 id = recordJob(submit());
    // Nobody calls refresh(): the added print and the slow poll are enough.
    EXPECT_TRUE(waitUntil([&] { return stateOf(id) == PrintState::completed; }, std::chrono::seconds(30)));
    EXPECT_TRUE(await(store->unfinishedJobs()).isEmpty());
}

TEST_F(CupsJobTrackerTest, UnfinishedPrintsLeftFromTheLastRunAreFollowedAtStart)
{
    const int job = submit();
    const qint64 id = recordJob(job);
    EXPECT_EQ(stateOf(id), PrintState::queued);
    tracker = std::make_unique<CupsJobTracker>(*store);
    EXPECT_TRUE(waitUntil([&] { return stateOf(id) == PrintState::completed; }, std::chrono::seconds(30)));
}

TEST_F(CupsJobTrackerTest, CancelRemovesAHeldJobFromTheSchedulerAndMarksTheRowCancelled)
{
    tracker = std::make_unique<CupsJobTracker>(*store);
    const int held = submit({ { "job-hold-until", "indefinite" } });
    const qint64 id = recordJob(held);
    ASSERT_TRUE(activeJobs().contains(held));
    // Held, it stays queued however often it is read.
    tracker->refresh();
    testsupport::runEventLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(stateOf(id), PrintState::queued);

    await(tracker->cancel(id));
    EXPECT_EQ(stateOf(id), PrintState::cancelled);
    EXPECT_FALSE(activeJobs().contains(held));
    EXPECT_TRUE(await(store->unfinishedJobs()).isEmpty());
}

TEST_F(CupsJobTrackerTest, CancellingAPrintThatAlreadyEndedKeepsItsState)
{
    tracker = std::make_unique<CupsJobTracker>(*store);
    const qint64 id = recordJob(submit());
    ASSERT_TRUE(waitUntil([&] { return stateOf(id) == PrintState::completed; }, std::chrono::seconds(30)));
    await(tracker->cancel(id));
    EXPECT_EQ(stateOf(id), PrintState::completed);
}

} // namespace
