// Inside scripts/testenv: the tracker against the private scheduler's raw queue.
#include "cupsjobtracker.h"
#include "historytestsupport.h"

#include <QTemporaryFile>
#include <QUuid>

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <functional>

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

    /// Submits the document to the queue with libcups under `title`; the scheduler's job id.
    int submit(std::vector<std::pair<const char *, const char *>> options = {},
        const QByteArray &title = QByteArrayLiteral("history test"))
    {
        cups_option_t *cupsOptions = nullptr;
        int count = 0;
        for (const auto &[name, value] : options) {
            count = cupsAddOption(name, value, count, &cupsOptions);
        }
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(),
            document.fileName().toUtf8().constData(), title.constData(), count, cupsOptions);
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

// A relay that ended abruptly left prints "submitting": at the next start each takes the state of the job
// named with its submission id; a job whose document never came whole is cancelled in the scheduler; a print
// without a job failed. Prints of the new run are never taken for leftovers.
TEST_F(CupsJobTrackerTest, PrintsLeftSubmittingAreSettledAgainstTheSchedulersJobsAtStart)
{
    struct Row
    {
        const char *moment;
        // Makes the print's job in the scheduler, named as the relay names it; 0 for none.
        std::function<int(const QByteArray &name)> job;
        PrintState settled;
        bool hasReason;
    };
    const auto title = [](const QUuid &id) -> QByteArray {
        return "Framelight Print Relay " + id.toString(QUuid::WithoutBraces).toUtf8();
    };
    const QList<Row> rows {
        { "before its job was created", [](const QByteArray &) { return 0; }, PrintState::failed, true },
        { "while its document was sent",
            [&](const QByteArray &name) {
                const int job = cupsCreateJob(
                    CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), name.constData(), 0, nullptr);
                EXPECT_GT(job, 0) << cupsLastErrorString();
                return job;
            },
            PrintState::cancelled, true },
        { "after the scheduler took it, while it waits",
            [&](const QByteArray &name) {
                return submit({ { "job-hold-until", "indefinite" } }, name);
            },
            PrintState::queued, false },
        { "after the scheduler took it, once it was printed",
            [&](const QByteArray &name) {
                const int job = submit({}, name);
                EXPECT_TRUE(waitUntil([&] { return !activeJobs().contains(job); }, std::chrono::seconds(30)));
                return job;
            },
            PrintState::completed, false },
    };
    QList<QUuid> submissions;
    QList<int> jobs;
    for (const Row &row : rows) {
        PrintRecord r = record();
        r.submissionId = QUuid::createUuid();
        r.printer = queue;
        EXPECT_TRUE(await(store->recordSubmitting(r)));
        submissions.append(r.submissionId);
        jobs.append(row.job(title(r.submissionId)));
    }
    // The next start: a print of the new run is submitting while the tracker settles the old ones.
    store.reset();
    store = std::make_unique<HistoryStore>(folder());
    PrintRecord current = record();
    current.submissionId = QUuid::createUuid();
    ASSERT_TRUE(await(store->recordSubmitting(current)));
    const QList<UnsettledSubmission> unsettled = await(store->unsettledSubmissions());
    ASSERT_EQ(unsettled.size(), rows.size());
    tracker = std::make_unique<CupsJobTracker>(*store);
    ASSERT_TRUE(
        waitUntil([&] { return await(store->unsettledSubmissions()).isEmpty(); }, std::chrono::seconds(20)));

    const QList<HistoryEntry> entries = allEntries(*store);
    ASSERT_EQ(entries.size(), rows.size() + 1);
    EXPECT_EQ(entries.front().state, PrintState::submitting) << "this run's print was taken for a leftover";
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].moment);
        const HistoryEntry &entry = entries.at(int(rows.size()) - i);
        EXPECT_EQ(entry.id, unsettled.at(i).printId);
        EXPECT_EQ(unsettled.at(i).submissionId, submissions.at(i));
        EXPECT_EQ(entry.state, rows[i].settled) << storedText(entry.state).toStdString();
        EXPECT_EQ(!entry.error.isEmpty(), rows[i].hasReason) << entry.error.toStdString();
        EXPECT_EQ(entry.jobIds, jobs.at(i) > 0 ? QList<int> { jobs.at(i) } : QList<int>());
        if (jobs.at(i) > 0 && rows[i].settled != PrintState::queued) {
            EXPECT_FALSE(activeJobs().contains(jobs.at(i))) << "the job was left in the scheduler";
        }
    }
    // The waiting job is followed like any other, and cancelled from the history.
    const qint64 waiting = entries.at(int(rows.size()) - 2).id;
    ASSERT_TRUE(activeJobs().contains(jobs.at(2)));
    await(tracker->cancel(waiting));
    EXPECT_FALSE(activeJobs().contains(jobs.at(2)));
}

} // namespace
