// The newest print of a real history, as the window's last photo follows it.
#include "latestprint.h"
#include "historytestsupport.h"
#include "imagefixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace historytest;
using testsupport::waitUntil;

namespace {

using LatestPrintTest = StoreTest;

std::optional<qint64> latestId(const LatestPrint &latest)
{
    return latest.entry() ? std::optional<qint64>(latest.entry()->id) : std::nullopt;
}

// After a restart the newest print is there again, with its thumbnail and how it ended; from then on each
// newer print (a reprint too) replaces it, its later fate updates it, and an older print's does not.
TEST_F(LatestPrintTest, IsReadAfterARestartAndFollowsNewerPrintsAndTheNewestOnesFate)
{
    qint64 failedId = 0;
    {
        HistoryStore earlier(folder());
        await(earlier.record(record()));
        PrintRecord failed = record(QStringLiteral("strip"), {}, PrintState::failed);
        failed.error = QStringLiteral("Out of ribbon");
        failed.image = imagefixtures::halves(400, 800);
        failedId = await(earlier.record(failed));
    }
    HistoryStore store(folder());
    LatestPrint latest(store);
    ASSERT_TRUE(waitUntil([&] { return latest.entry().has_value(); }));
    EXPECT_EQ(latest.entry()->id, failedId);
    EXPECT_EQ(latest.entry()->state, PrintState::failed);
    EXPECT_EQ(latest.entry()->error, QStringLiteral("Out of ribbon"));
    EXPECT_EQ(QImage::fromData(latest.entry()->thumbnail, "JPEG").size(), QSize(80, 160));

    QSignalSpy changed(&latest, &LatestPrint::changed);
    PrintRecord again = record(QStringLiteral("strip"), { 41 }, PrintState::queued);
    again.transport = PrintTransport::reprint;
    again.reprintOf = failedId;
    const qint64 reprintId = await(store.record(again));
    ASSERT_TRUE(waitUntil([&] { return latestId(latest) == reprintId; }));
    EXPECT_EQ(latest.entry()->state, PrintState::queued);

    // An older print settling changes nothing here; the newest one's job completing does.
    const qint64 older = await(store.record(record(QStringLiteral("standard"), { 40 }, PrintState::queued)));
    ASSERT_TRUE(waitUntil([&] { return latestId(latest) == older; }));
    const qint64 newest = await(store.record(record(QStringLiteral("standard"), { 42 }, PrintState::queued)));
    ASSERT_TRUE(waitUntil([&] { return latestId(latest) == newest; }));
    changed.clear();
    await(store.updateJobStates({ { 40, PrintState::failed, QStringLiteral("Paper jam") } }));
    await(store.updateJobStates({ { 42, PrintState::completed, {} } }));
    ASSERT_TRUE(waitUntil([&] { return latest.entry()->state == PrintState::completed; }));
    testsupport::runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(latestId(latest), newest);
    EXPECT_EQ(latest.entry()->error, QString());
}

// "Clear history" leaves only the prints still under way: the newest of those, or none at all.
TEST_F(LatestPrintTest, AfterClearingItIsTheNewestPrintLeftOrNone)
{
    HistoryStore store(folder());
    const qint64 waiting = await(store.record(record(QStringLiteral("standard"), { 7 }, PrintState::queued)));
    const qint64 done = await(store.record(record()));
    LatestPrint latest(store);
    ASSERT_TRUE(waitUntil([&] { return latestId(latest) == done; }));

    await(store.clear());
    ASSERT_TRUE(waitUntil([&] { return latestId(latest) == waiting; }));

    await(store.updateJobStates({ { 7, PrintState::completed, {} } }));
    ASSERT_TRUE(waitUntil([&] { return latest.entry()->state == PrintState::completed; }));
    await(store.clear());
    ASSERT_TRUE(waitUntil([&] { return !latest.entry().has_value(); }));
    testsupport::runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(latest.entry().has_value());
}

} // namespace
