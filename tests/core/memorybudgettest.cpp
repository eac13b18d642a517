#include "memorybudget.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

TEST(MemoryBudgetTest, HoldersShareTheCapacityAndWaitersAreWokenWhenBytesComeBack)
{
    MemoryBudget budget(100, 50);
    std::optional<MemoryBudget::Reservation> a = budget.tryReserve(40, "a");
    ASSERT_TRUE(a);
    int wokenA = 0;
    EXPECT_FALSE(budget.tryReserve(20, "a", [&] { ++wokenA; })) << "beyond a's share";
    std::optional<MemoryBudget::Reservation> b = budget.tryReserve(50, "b");
    ASSERT_TRUE(b);
    int wokenC = 0;
    MemoryBudget::WaiterID cancelled = 0;
    EXPECT_FALSE(budget.tryReserve(20, "c", [&] { ++wokenC; })) << "beyond the capacity";
    int wokenD = 0;
    EXPECT_FALSE(budget.tryReserve(
        20, "d", [&] { ++wokenD; }, &cancelled));
    budget.cancelWait(cancelled);
    EXPECT_EQ(budget.reserved(), 90);
    EXPECT_EQ(budget.reservedBy("a"), 40);

    a->release();
    EXPECT_EQ(wokenA, 1);
    EXPECT_EQ(wokenC, 1);
    EXPECT_EQ(wokenD, 0) << "a cancelled wait is not woken";
    std::optional<MemoryBudget::Reservation> c = budget.tryReserve(20, "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(budget.reserved(), 70);
    a.reset();
    b.reset();
    EXPECT_EQ(wokenA, 1) << "a wake is called once";
    EXPECT_EQ(budget.reserved(), 20);
    EXPECT_EQ(budget.reservedBy("b"), 0);
}

TEST(MemoryBudgetTest, AHoldersFirstRequestMayExceedItsShare)
{
    MemoryBudget budget(100, 10);
    std::optional<MemoryBudget::Reservation> first = budget.tryReserve(60, "a");
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.tryReserve(1, "a")) << "a holds beyond its share";
    std::optional<MemoryBudget::Reservation> other = budget.tryReserve(30, "b");
    ASSERT_TRUE(other) << "b's first request";
    EXPECT_FALSE(budget.tryReserve(20, "c")) << "beyond the capacity, first or not";
}

TEST(MemoryBudgetTest, ARequestLargerThanTheBudgetGoesAheadAloneAndMovedReservationsGiveBackOnce)
{
    MemoryBudget budget(100, 50);
    std::optional<MemoryBudget::Reservation> large = budget.tryReserve(150, "a");
    ASSERT_TRUE(large) << "alone, any size goes ahead";
    EXPECT_FALSE(budget.tryReserve(1, "b"));
    MemoryBudget::Reservation moved = std::move(*large);
    large.reset();
    EXPECT_EQ(budget.reserved(), 150) << "the moved-from reservation gave nothing back";
    MemoryBudget::Reservation assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.bytes(), 150);
    assigned.release();
    assigned.release();
    EXPECT_EQ(budget.reserved(), 0);
    EXPECT_TRUE(budget.tryReserve(50, "b"));
}

} // namespace
