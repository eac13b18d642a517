/*
 * Pins down how tasks behave once they end: which continuations run, on which thread, and what
 * outcome the chained task takes. Each scenario ends a task through a completion source or starts
 * from one already finished, then looks at flags set by the continuations and at the state of the
 * chained task. How a test waits follows from the executor: continuations queued for the main
 * thread need its event loop to turn, while work on a queue can be awaited by blocking.
 * Continuations that write to captured locals are waited for before those locals leave scope.
 */
#include "task.h"

#include "qtestsupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Shared so that a failure can be compared with == after passing through a chain, which shows that
// the error arrives unchanged.
const Error kError(QStringLiteral("TestDomain"), 7, QStringLiteral("went wrong"));

// The enumerator order of these three enums is tied to the name arrays in describe(), which are
// indexed by the enumerator's value.
enum class Outcome { Completed, Failed, Cancelled };
enum class Kind { Always, OnSuccess, OnFailure };
enum class Where { Main, Queue, Default };

struct Row
{
    Outcome outcome;
    Kind kind;
    Where where;
};

// Labels a row for the failure trace: { Failed, OnSuccess, Queue } picks indexes 1, 1 and 1 and
// gives "failed/onSuccess/queue".
std::string describe(const Row &row)
{
    const char *outcomes[] = { "completed", "failed", "cancelled" };
    const char *kinds[] = { "always", "onSuccess", "onFailure" };
    const char *wheres[] = { "main", "queue", "default" };
    // The first operand must be a std::string, since two plain char pointers cannot be joined with
    // +.
    return std::string(outcomes[int(row.outcome)]) + "/" + kinds[int(row.kind)] + "/" + wheres[int(row.where)];
}

} // namespace

// Every outcome against every continuation kind and executor: whether the continuation runs, on which thread,
// and how the chained task ends.
TEST(Task, ContinuationTable)
{
    // Declared outside the loops, so the 3 x 3 x 3 = 27 rows share one queue that outlives each
    // row's locals.
    OperationQueue queue(QStringLiteral("Task Test Queue"));
    for (Outcome outcome : { Outcome::Completed, Outcome::Failed, Outcome::Cancelled }) {
        for (Kind kind : { Kind::Always, Kind::OnSuccess, Kind::OnFailure }) {
            for (Where where : { Where::Main, Where::Queue, Where::Default }) {
                const Row row { outcome, kind, where };
                SCOPED_TRACE(describe(row));
                const Executor executor = where == Where::Main ? Executor::mainThread()
                    : where == Where::Queue                    ? queue.executor()
                                                               : Executor::defaultExecutor();
                // Chain onto a pending task and finish it from another thread, so nothing runs inline.
                TaskCompletionSource<int> source;
                // Atomic because the continuation may write these on another thread; declared per
                // row so that counts do not carry over.
                std::atomic<int> runs = 0;
                std::atomic<bool> ranOnMain = false;
                // Called first in each continuation, so both values are written before the
                // continuation returns and the chained task can finish.
                auto note = [&] {
                    ++runs;
                    ranOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                };
                Task<int> chained;
                switch (kind) {
                case Kind::Always:
                    chained = source.task().continueWith(executor, [&](const Task<int> &t) {
                        note();
                        // The result is read only from a completed task: 41 becomes 42, while a
                        // failed or cancelled source gives -1.
                        return t.isCompleted() ? *t.result() + 1 : -1;
                    });
                    break;
                case Kind::OnSuccess:
                    chained = source.task().onSuccess(executor, [&](int v) {
                        note();
                        return v + 1;
                    });
                    break;
                case Kind::OnFailure:
                    chained = source.task().onFailure(executor, [&](const Error &) {
                        note();
                        // Differs from the source's 41, so the checks can tell a recovered failure
                        // from a success passed through.
                        return 99;
                    });
                    break;
                }
                // Joining at once means the source has ended before the wait below starts and the
                // thread's references stay valid.
                std::thread([&] {
                    switch (outcome) {
                    case Outcome::Completed:
                        source.setResult(41);
                        break;
                    case Outcome::Failed:
                        source.setError(kError);
                        break;
                    case Outcome::Cancelled:
                        source.setCancelled();
                        break;
                    }
                }).join();
                // Stops the test on a time-out, because the checks below dereference results and
                // would otherwise leave a continuation pointing at dead locals.
                ASSERT_TRUE(testsupport::waitUntil([&] { return chained.isFinished(); }));

                const bool shouldRun = kind == Kind::Always || (kind == Kind::OnSuccess && outcome == Outcome::Completed)
                    || (kind == Kind::OnFailure && outcome == Outcome::Failed);
                EXPECT_EQ(runs.load(), shouldRun ? 1 : 0);
                // When nothing ran, ranOnMain only holds its initial false. For the default
                // executor the check shows just that the continuation ran off the main thread.
                if (shouldRun) {
                    EXPECT_EQ(ranOnMain.load(), where == Where::Main);
                }
                if (kind == Kind::Always) {
                    // Even a failed or cancelled source gives a completed task here, as the
                    // continuation returned a value of its own.
                    ASSERT_TRUE(chained.isCompleted());
                    EXPECT_EQ(*chained.result(), outcome == Outcome::Completed ? 42 : -1);
                } else if (kind == Kind::OnSuccess) {
                    EXPECT_EQ(chained.isCompleted(), outcome == Outcome::Completed);
                    EXPECT_EQ(chained.isFailed(), outcome == Outcome::Failed);
                    EXPECT_EQ(chained.isCancelled(), outcome == Outcome::Cancelled);
                    if (outcome == Outcome::Completed) {
                        EXPECT_EQ(*chained.result(), 42);
                    }
                    if (outcome == Outcome::Failed) {
                        EXPECT_EQ(*chained.error(), kError);
                    }
                } else {
                    EXPECT_EQ(chained.isCancelled(), outcome == Outcome::Cancelled);
                    // Cancellation is not a failure, so the handler is skipped and the chained
                    // task is cancelled too. A success bypasses the handler and keeps 41; a
                    // failure becomes 99.
                    ASSERT_EQ(chained.isCompleted(), outcome != Outcome::Cancelled);
                    if (outcome != Outcome::Cancelled) {
                        EXPECT_EQ(*chained.result(), outcome == Outcome::Failed ? 99 : 41);
                    }
                }
            }
        }
    }
}

// A main-thread continuation chained from the main thread onto a finished task runs before the call returns;
// chained from another thread, or onto a pending task, it is queued.
TEST(Task, MainThreadContinuationRunsInlineOnlyWhenChainedFromMainOntoFinishedTask)
{
    bool ran = false;
    Task<int>::completed(1).onSuccess(Executor::mainThread(), [&](int) { ran = true; });
    EXPECT_TRUE(ran);

    ran = false;
    TaskCompletionSource<int> pending;
    // The returned task is dropped, yet the continuation still runs, as the wait below shows.
    pending.task().onSuccess(Executor::mainThread(), [&](int) { ran = true; });
    pending.setResult(1);
    EXPECT_FALSE(ran) << "finishing a task never runs main-thread continuations inside the finishing call";
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran; }));

    std::atomic<bool> ranFromWorker = false;
    std::thread([&] {
        Task<int>::completed(1).onSuccess(Executor::mainThread(), [&](int) { ranFromWorker = true; });
        // The main thread is blocked in join() at this point, so a queued continuation cannot have
        // run yet.
        EXPECT_FALSE(ranFromWorker.load());
    }).join();
    EXPECT_FALSE(ranFromWorker.load());
    EXPECT_TRUE(testsupport::waitUntil([&] { return ranFromWorker.load(); }));

    bool ranOnQueue = false;
    OperationQueue queue(QStringLiteral("Inline Test Queue"));
    auto queued = Task<int>::completed(1).onSuccess(queue.executor(), [&](int) { ranOnQueue = true; });
    queued.waitUntilFinished();
    EXPECT_TRUE(ranOnQueue);
}

// A continuation that returns a task ends as that task ends; a failed inner task fails the chain, and later
// success-only steps are skipped while the failure (or a cancellation) passes through.
TEST(Task, ContinuationsReturningTasksAndPassThrough)
{
    OperationQueue queue(QStringLiteral("Chain Test Queue"));
    TaskCompletionSource<QString> inner;
    bool laterStepRan = false;
    // The first step returns a Task<QString>, but the second takes a QString: the inner task is
    // unwrapped before its result is passed on.
    auto chain = Task<int>::completed(5)
                     .onSuccess(queue.executor(), [&](int) { return inner.task(); })
                     .onSuccess(Executor::mainThread(), [&](const QString &text) {
                         laterStepRan = true;
                         return text.size();
                     });
    // Gives the first step time to run, and a wrongly early finish time to show, while the inner
    // task is still pending.
    testsupport::runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(chain.isFinished()) << "the chain waits for the returned task";
    inner.setError(kError);
    ASSERT_TRUE(testsupport::waitUntil([&] { return chain.isFinished(); }));
    EXPECT_FALSE(laterStepRan);
    ASSERT_TRUE(chain.isFailed());
    EXPECT_EQ(*chain.error(), kError);

    // Two steps, so the cancellation has to be handed on by a task that was itself only skipped.
    auto cancelled = Task<int>::cancelled()
                         .onSuccess(Executor::defaultExecutor(), [](int v) { return v; })
                         .onSuccess(Executor::defaultExecutor(), [](int v) { return v; });
    cancelled.waitUntilFinished();
    EXPECT_TRUE(cancelled.isCancelled());

    // A failure handler that returns nothing leaves the failure in place; one that returns a task recovers.
    bool observed = false;
    // Runs inside this call, since the task is already finished and the caller is on the main
    // thread; hence no wait before the checks.
    auto stillFailed = Task<int>::failed(kError).onFailure(Executor::mainThread(), [&](const Error &) {
        observed = true;
    });
    EXPECT_TRUE(observed);
    EXPECT_TRUE(stillFailed.isFailed());
    auto recovered = Task<int>::failed(kError).onFailure(Executor::mainThread(),
        [](const Error &) { return Task<int>::completed(3); });
    EXPECT_EQ(recovered.result(), 3);
}

// The first outcome wins: later attempts return false and leave both the result 1 and the absent
// error as they were.
TEST(Task, CompletionSourceEndsOnce)
{
    TaskCompletionSource<int> source;
    EXPECT_TRUE(source.setResult(1));
    EXPECT_FALSE(source.setError(kError));
    EXPECT_FALSE(source.setCancelled());
    EXPECT_EQ(source.task().result(), 1);
    EXPECT_FALSE(source.task().error().has_value());
}

TEST(Task, BlockingWaitFromWorkerThread)
{
    TaskCompletionSource<Nothing> source;
    std::atomic<bool> woke = false;
    std::thread waiter([&] {
        source.task().waitUntilFinished();
        woke = true;
    });
    runOnMainThreadAfter(std::chrono::milliseconds(20), [&] { source.setResult({}); });
    // Must come before join(): the timed callback needs this thread's event loop, and joining
    // first would block it while the waiter waits for that callback.
    EXPECT_TRUE(testsupport::waitUntil([&] { return woke.load(); }));
    waiter.join();
    EXPECT_TRUE(source.task().isCompleted());
}

// Many threads finishing tasks while others chain onto them: every continuation runs exactly once.
TEST(Task, ManyThreadsCompletingAndChaining)
{
    constexpr int kTasks = 400;
    OperationQueue queue(QStringLiteral("Stress Queue"));
    // All vectors of tasks are sized up front, so threads write to separate elements and nothing
    // is reallocated under them.
    std::vector<TaskCompletionSource<int>> sources(kTasks);
    std::atomic<int> sum = 0;
    std::vector<Task<int>> chained(kTasks);
    std::vector<std::thread> threads;
    // Four pairs of threads split the indexes by remainder: t = 1 handles 1, 5, 9 and so on. Each
    // index has one chaining and one finishing thread racing, so continuations may be added before
    // or after the result.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < kTasks; i += 4) {
                chained[i] = sources[i].task().onSuccess(queue.executor(), [&](int v) {
                    sum += v;
                    return v;
                });
            }
        });
        threads.emplace_back([&, t] {
            for (int i = t; i < kTasks; i += 4) {
                sources[i].setResult(i);
            }
        });
    }
    // The elements of chained are plain objects written by the threads, so they may be read only
    // after the joins.
    for (auto &thread : threads) {
        thread.join();
    }
    for (auto &task : chained) {
        task.waitUntilFinished();
    }
    // The values 0 to 399 add up to 400 * 399 / 2 = 79800; a lost or repeated nonzero value would
    // change the sum.
    EXPECT_EQ(sum.load(), kTasks * (kTasks - 1) / 2);
}

// A serial queue runs its operations one at a time, in submission order.
TEST(OperationQueue, SerialQueueKeepsOrder)
{
    // Declared outside the block with the mutex, because operations still use both while the
    // queue's destructor drains.
    std::vector<int> order;
    std::mutex mutex;
    {
        OperationQueue serial(QStringLiteral("Serial Test Queue"), 1);
        for (int i = 0; i < 50; ++i) {
            serial.executor().execute([&, i] {
                // Keeps the vector intact even if operations overlapped, so a broken queue shows
                // up as wrong order.
                std::lock_guard guard(mutex);
                order.push_back(i);
            });
        }
    } // the destructor waits for the queue to drain
    // Checked first because an empty or short vector could also be sorted.
    ASSERT_EQ(order.size(), 50u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// A task whose source is dropped without an outcome is freed along with the continuations waiting on it
// (LeakSanitizer fails this test otherwise).
TEST(Task, AbandonedTaskWithContinuationsIsFreed)
{
    // Observes the payload without keeping it alive. The first continuation holds its own copy of
    // the shared pointer, so this expires only once that continuation is destroyed.
    std::weak_ptr<int> watch;
    {
        auto payload = std::make_shared<int>(1);
        watch = payload;
        TaskCompletionSource<int> source;
        auto chained = source.task()
                           .onSuccess(Executor::defaultExecutor(), [payload](int v) { return v + *payload; })
                           .continueWith(Executor::mainThread(), [](const Task<int> &) {});
    }
    EXPECT_TRUE(watch.expired());
}
