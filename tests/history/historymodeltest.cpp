#include "historymodel.h"
#include "historytestsupport.h"
#include "imagefixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace historytest;
using testsupport::waitUntil;

namespace {

class HistoryModelTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store = std::make_unique<HistoryStore>(folder());
    }

    /// Adds `count` prints, numbered in their device id, and waits until they are stored and signalled (so a
    /// model made afterwards learns of them only by its pages).
    void fill(int count)
    {
        QSignalSpy added(store.get(), &HistoryStore::entryAdded);
        Task<qint64> last;
        for (int i = 0; i < count; ++i) {
            PrintRecord r = record(QStringLiteral("standard"), { i + 1 }, PrintState::queued);
            r.deviceID = QString::number(i);
            last = store->record(r);
        }
        await(last);
        ASSERT_TRUE(waitUntil([&] { return added.size() == count; }));
    }

    qint64 idAt(const HistoryModel &model, int row) const
    {
        return model.data(model.index(row, 0), HistoryModel::idRole).toLongLong();
    }

    std::unique_ptr<HistoryStore> store;
};

TEST_F(HistoryModelTest, PagesNewestFirstAndNeverLoadsEveryRowAtOnce)
{
    fill(120);
    HistoryModel model(*store);
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == HistoryModel::kPageSize; }));
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_TRUE(model.canFetchMore({}));
    for (int expected : { 100, 120 }) {
        model.fetchMore({});
        // One page at a time: a second call while the page is on its way asks for nothing more. (A page
        // the store's thread had already read is applied at once, and then there is nothing on its way.)
        if (model.rowCount() < expected) {
            EXPECT_FALSE(model.canFetchMore({}));
            model.fetchMore({});
        }
        ASSERT_TRUE(waitUntil([&] { return model.rowCount() == expected; }));
        testsupport::runEventLoopFor(std::chrono::milliseconds(20));
        EXPECT_EQ(model.rowCount(), expected);
    }
    EXPECT_FALSE(model.canFetchMore({}));
    for (int row = 1; row < model.rowCount(); ++row) {
        ASSERT_GT(idAt(model, row - 1), idAt(model, row)) << "row " << row;
    }
    EXPECT_EQ(model.data(model.index(0, HistoryModel::kindColumn)).toString(), QStringLiteral("Standard"));
    EXPECT_EQ(model.data(model.index(0, HistoryModel::stateColumn)).toString(), QStringLiteral("Queued"));
    EXPECT_EQ(
        model.data(model.index(0, HistoryModel::printerColumn)).toString(), QStringLiteral("framelight-a"));
    EXPECT_EQ(model.data(model.index(0, HistoryModel::copiesColumn)).toULongLong(), 2u);
}

TEST_F(HistoryModelTest, FollowsAddedPrintsStateChangesAndClearing)
{
    fill(3);
    HistoryModel model(*store);
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    PrintRecord photo = record(QStringLiteral("strip_landscape"), { 50 }, PrintState::queued);
    photo.image = imagefixtures::halves(800, 400);
    const qint64 id = await(store->record(photo));
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 4; }));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(idAt(model, 0), id);
    EXPECT_EQ(
        model.data(model.index(0, HistoryModel::kindColumn)).toString(), QStringLiteral("Landscape strip"));
    const QImage thumbnail
        = model.data(model.index(0, HistoryModel::thumbnailColumn), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(thumbnail.size(), QSize(160, 80));

    await(store->updateJobStates({ { 50, PrintState::failed, QStringLiteral("Out of ribbon") } }));
    ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(model.data(model.index(0, 0), HistoryModel::stateRole).toInt(), int(PrintState::failed));
    // The reason is in the row itself, for the eye and for a screen reader, not only in a tooltip.
    const QModelIndex state = model.index(0, HistoryModel::stateColumn);
    EXPECT_EQ(model.data(state).toString(), QStringLiteral("Failed\nOut of ribbon"));
    EXPECT_EQ(model.data(state, Qt::AccessibleTextRole).toString(), QStringLiteral("Failed: Out of ribbon"));
    EXPECT_EQ(model.data(state, Qt::ToolTipRole).toString(), QStringLiteral("Out of ribbon"));
    EXPECT_EQ(model.data(model.index(1, HistoryModel::stateColumn)).toString(), QStringLiteral("Queued"));

    // The three queued prints stay; the failed one goes.
    await(store->clear());
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3 && model.rowOf(id) < 0; }));
}

TEST_F(HistoryModelTest, APrintAddedWhileTheFirstPageIsOnItsWayIsShownOnce)
{
    fill(5);
    HistoryModel model(*store);
    // Handed over after the page was asked for, signalled before the page is applied.
    const qint64 id = await(store->record(record()));
    ASSERT_TRUE(waitUntil([&] { return model.rowCount() >= 6; }));
    testsupport::runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(idAt(model, 0), id);
    EXPECT_EQ(model.rowOf(id), 0);
}

} // namespace
