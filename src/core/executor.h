#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

/// Where a piece of work runs: the main thread's event loop, a named operation queue, or the task facility's
/// default pool. Cheap to copy; a copy may outlive the queue it names (work then runs on the default pool, so a
/// continuation is never lost).
class Executor
{
public:
    using Work = std::function<void()>;

    /// The main thread's event loop; needs a QCoreApplication.
    static Executor mainThread();
    /// The facility's default: Qt's global thread pool.
    static Executor defaultExecutor();

    void execute(Work work) const;
    bool isMainThread() const { return m_isMainThread; }

private:
    friend class OperationQueue;
    Executor(std::function<void(Work)> submit, bool isMainThread)
        : m_submit(std::move(submit))
        , m_isMainThread(isMainThread)
    {
    }

    std::function<void(Work)> m_submit;
    bool m_isMainThread = false;
};

/// A named operation queue on its own QThreadPool. With no limit it runs as many operations side by side as the
/// pool's default allows; with a limit of 1 it is serial and runs operations in submission order.
/// The destructor waits for every queued operation to finish.
class OperationQueue
{
public:
    static constexpr int kDefaultConcurrency = -1;

    explicit OperationQueue(const QString &name, int maxConcurrentOperations = kDefaultConcurrency);
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    const QString &name() const { return m_name; }
    Executor executor() const;
    /// Blocks until every operation submitted so far has run.
    void waitForDone();

private:
    struct State;
    QString m_name;
    std::shared_ptr<State> m_state;
};

/// True on the thread that runs the application's event loop.
bool isMainThread();

/// Runs `work` on the main thread once `delay` has passed. Callable from any thread.
void runOnMainThreadAfter(std::chrono::milliseconds delay, Executor::Work work);
