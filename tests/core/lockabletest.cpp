/*
 * Checks that synchronized() runs blocks on one object one at a time, passes on their result, and
 * lets go of the lock on return and on a throw. Real threads contend for it, so a lock left held
 * shows as a test that hangs in join().
 */
#include "pthreadlock.h"
#include "threadsafe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The flags are atomic so that they can report an overlap reliably even if the lock fails; `value`
// is plain, since the lock alone must protect it.
class Counter : public ThreadSafe
{
public:
    Lockable &synchronizeLock() const override { return m_lock; }
    mutable PThreadLock m_lock;
    int value = 0;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
};

} // namespace

// Blocks on one object never interleave; the result of the block is returned.
TEST(ThreadSafe, SynchronizedBlocksRunOneAtATime)
{
    Counter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                counter.synchronized([&] {
                    if (++counter.inside > 1) {
                        counter.overlapped = true;
                    }
                    ++counter.value;
                    --counter.inside;
                });
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(counter.overlapped.load());
    EXPECT_EQ(counter.value, 8000);
    EXPECT_EQ(counter.synchronized([&] { return counter.value * 2; }), 16000);
}

// Holding one object's lock does not block another object's; the lock is released when a block throws.
TEST(ThreadSafe, LocksAreIndependentAndReleasedOnEveryExit)
{
    Counter a;
    Counter b;
    // Joining inside the block means b's lock must be had while a's is held.
    a.synchronized([&] {
        std::thread other([&] { b.synchronized([&] { ++b.value; }); });
        other.join();
    });
    EXPECT_EQ(b.value, 1);

    EXPECT_THROW(a.synchronized([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    // From another thread, because a recursive lock would let its own holder in again.
    std::thread again([&] { a.synchronized([&] { ++a.value; }); });
    again.join();
    EXPECT_EQ(a.value, 1);
}
