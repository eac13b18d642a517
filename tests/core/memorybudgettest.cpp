/*
 * Tests how MemoryBudget grants bytes to named holders out of one capacity. The constructor takes
 * the capacity, each holder's share and the shared part: a request passes within the holder's
 * share while the capacity lasts, or beyond it while the total stays within the shared part. A
 * refused request may leave a wake callback, which reserves nothing itself, so the caller has to
 * try again. Reservations return their bytes when released or destroyed.
 */
#include "memorybudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

TEST(MemoryBudgetTest, HoldersShareTheCapacityAndWaitersAreWokenWhenBytesComeBack)
{
    MemoryBudget budget(100, 50, 0);
    std::optional<MemoryBudget::Reservation> a = budget.tryReserve(40, "a");
    ASSERT_TRUE(a);
    int wokenA = 0;
    // 40 + 20 would pass a's share of 50, though 60 of 100 would fit.
    EXPECT_FALSE(budget.tryReserve(20, "a", [&] { ++wokenA; })) << "beyond a's share";
    std::optional<MemoryBudget::Reservation> b = budget.tryReserve(50, "b");
    ASSERT_TRUE(b);
    int wokenC = 0;
    MemoryBudget::WaiterID cancelled = 0;
    // c is within its share, but 90 + 20 passes the capacity of 100.
    EXPECT_FALSE(budget.tryReserve(20, "c", [&] { ++wokenC; })) << "beyond the capacity";
    int wokenD = 0;
    EXPECT_FALSE(budget.tryReserve(
        20, "d", [&] { ++wokenD; }, &cancelled));
    budget.cancelWait(cancelled);
    EXPECT_EQ(budget.reserved(), 90);
    EXPECT_EQ(budget.reservedBy("a"), 40);

    // This brings the total down to 50 and a's own to 0, so both refusals above could now be
    // granted.
    a->release();
    EXPECT_EQ(wokenA, 1);
    EXPECT_EQ(wokenC, 1);
    EXPECT_EQ(wokenD, 0) << "a cancelled wait is not woken";
    std::optional<MemoryBudget::Reservation> c = budget.tryReserve(20, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(budget.reserved(), 70);
    // Already released, so only b's 50 come back here, leaving c's 20.
    a.reset();
    b.reset();
    EXPECT_EQ(wokenA, 1) << "a wake is called once";
    EXPECT_EQ(budget.reserved(), 20);
    EXPECT_EQ(budget.reservedBy("b"), 0);
}

// With a share of 10 and a shared part of 40, a fills the shared part alone; b's 10 still fit
// above it, while c's 11 would need it.
TEST(MemoryBudgetTest, BeyondItsShareAHolderTakesOnlyFromTheSharedPart)
{
    MemoryBudget budget(100, 10, 40);
    std::optional<MemoryBudget::Reservation> large = budget.tryReserve(30, "a");
    ASSERT_TRUE(large) << "beyond a's share, within the shared part";
    EXPECT_TRUE(budget.tryExtend(*large, 10, "a")) << "up to the shared part";
    EXPECT_FALSE(budget.tryExtend(*large, 1, "a")) << "beyond the shared part and a's share";
    EXPECT_EQ(large->bytes(), 40) << "a failed extension takes nothing";
    std::optional<MemoryBudget::Reservation> b = budget.tryReserve(10, "b");
    ASSERT_TRUE(b) << "within b's share, above the shared part";
    EXPECT_FALSE(budget.tryReserve(11, "c")) << "beyond c's share, above the shared part";
    EXPECT_EQ(budget.reservedBy("a"), 40);
    EXPECT_EQ(budget.reserved(), 50);
}

// Holders that extend their reservations a MiB at a time, as uploads in chunks do, each as far as it may:
// with the relay's figures, whatever up to 16 of them hold leaves the largest upload's size free, and another
// client its share.
TEST(MemoryBudgetTest, StepwiseReservationsOfUpTo16HoldersLeaveRoomForOthers)
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kLargestUpload = 64 * kMiB;
    for (const int holders : { 1, 8, 16 }) {
        SCOPED_TRACE(holders);
        MemoryBudget budget(MemoryBudget::kDefaultCapacity, MemoryBudget::kDefaultHolderShare,
            MemoryBudget::kDefaultSharedPart);
        // Four uploads per holder, taking turns, until no step is granted any more.
        std::vector<MemoryBudget::Reservation> uploads(std::size_t(holders) * 4);
        // Ends after a full round in which no upload got its step.
        for (bool granted = true; granted;) {
            granted = false;
            for (std::size_t i = 0; i < uploads.size(); ++i) {
                // Uploads are dealt out in turn: with 8 holders, numbers 0, 8, 16 and 24 belong to
                // the same one.
                const QByteArray holder
                    = QByteArray("attacker-").append(QByteArray::number(qulonglong(i) % holders));
                // tryExtend() stands before `||` so that it runs for each upload; the other way
                // round, one grant would skip the rest of the round.
                granted = budget.tryExtend(uploads[i], kMiB, holder) || granted;
            }
        }
        EXPECT_LE(budget.reserved(), budget.sharedPart() + holders * budget.holderShare());
        EXPECT_GE(budget.capacity() - budget.reserved(), kLargestUpload);
        std::optional<MemoryBudget::Reservation> app = budget.tryReserve(budget.holderShare(), "app");
        EXPECT_TRUE(app) << "no room for another client beside " << budget.reserved() / kMiB << " MiB";
        app.reset();
        uploads.clear();
        EXPECT_EQ(budget.reserved(), 0) << "each extended reservation gives back all it took";
    }
}

// The oversized request passes only because nothing else is reserved; otherwise it could never be
// met.
TEST(MemoryBudgetTest, ARequestLargerThanTheBudgetGoesAheadAloneAndMovedReservationsGiveBackOnce)
{
    MemoryBudget budget(100, 50, 0);
    std::optional<MemoryBudget::Reservation> large = budget.tryReserve(150, "a");
    ASSERT_TRUE(large) << "alone, any size goes ahead";
    EXPECT_FALSE(budget.tryReserve(1, "b"));
    MemoryBudget::Reservation moved = std::move(*large);
    // Destroys the optional's moved-from reservation, which must no longer own the 150 bytes.
    large.reset();
    EXPECT_EQ(budget.reserved(), 150) << "the moved-from reservation gave nothing back";
    MemoryBudget::Reservation assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.bytes(), 150);
    assigned.release();
    // A second release must not subtract the bytes again.
    assigned.release();
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_TRUE(budget.tryReserve(50, "b"));
}

} // namespace
