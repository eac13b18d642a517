/*
 * Hands work to the main thread's event loop, Qt's global pool or a queue's own pool. An Executor
 * only wraps a submit function, so execute() returns without waiting for the work. A queue and its
 * executors share a mutex-guarded State, whose pool pointer turns null when the queue is
 * destroyed; later work then goes to the global pool.
 */
#include "executor.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

namespace {

QObject *mainThreadContext()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr) {
        qFatal("The main-thread executor needs a QCoreApplication");
    }
    return app;
}

} // namespace

Executor Executor::mainThread()
{
    return Executor(
        [](Work work) {
            // Queued even when the caller is already on the main thread, so the work never runs
            // inside execute().
            QMetaObject::invokeMethod(mainThreadContext(), std::move(work), Qt::QueuedConnection);
        },
        true);
}

Executor Executor::defaultExecutor()
{
    return Executor([](Work work) { QThreadPool::globalInstance()->start(std::move(work)); }, false);
}

void Executor::execute(Work work) const
{
    m_submit(std::move(work));
}

struct OperationQueue::State
{
    std::mutex mutex;
    QThreadPool *pool = nullptr;
};

OperationQueue::OperationQueue(const QString &name, int maxConcurrentOperations)
    : m_name(name)
    , m_state(std::make_shared<State>())
{
    m_state->pool = new QThreadPool;
    m_state->pool->setObjectName(name);
    // Zero and negative limits, kDefaultConcurrency (-1) among them, leave the pool's own default.
    if (maxConcurrentOperations > 0) {
        m_state->pool->setMaxThreadCount(maxConcurrentOperations);
    }
}

OperationQueue::~OperationQueue()
{
    QThreadPool *pool = nullptr;
    {
        // The pointer is cleared under the lock, but the wait comes after it: running work may
        // submit through executor(), which needs this mutex.
        std::lock_guard guard(m_state->mutex);
        pool = m_state->pool;
        m_state->pool = nullptr;
    }
    // Work still queued runs to the end; anything submitted from here on goes to the default pool.
    pool->waitForDone();
    delete pool;
}

Executor OperationQueue::executor() const
{
    std::weak_ptr<State> weakState = m_state;
    return Executor(
        [weakState](Executor::Work work) {
            if (auto state = weakState.lock()) {
                // Held across start(), so the destructor cannot delete the pool between the null
                // check and the submission.
                std::lock_guard guard(state->mutex);
                if (state->pool != nullptr) {
                    state->pool->start(std::move(work));
                    return;
                }
            }
            QThreadPool::globalInstance()->start(std::move(work));
        },
        false);
}

void OperationQueue::waitForDone()
{
    QThreadPool *pool = nullptr;
    {
        std::lock_guard guard(m_state->mutex);
        pool = m_state->pool;
    }
    if (pool != nullptr) {
        pool->waitForDone();
    }
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application no thread counts as the main one.
    return app != nullptr && QThread::currentThread() == app->thread();
}

void runOnMainThreadAfter(std::chrono::milliseconds delay, Executor::Work work)
{
    // The timer has to be started on the thread whose event loop fires it.
    Executor::mainThread().execute([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, mainThreadContext(), std::move(work));
    });
}
