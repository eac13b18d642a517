#pragma once

#include "error.h"
#include "executor.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

/// The value of a task that carries none.
struct Nothing
{
    friend bool operator==(Nothing, Nothing) { return true; }
};

template<class T>
class Task;
template<class T>
class TaskCompletionSource;

namespace taskdetail {

enum class Status { Pending, Completed, Failed, Cancelled };

template<class T>
struct State
{
    std::mutex mutex;
    std::condition_variable finished;
    Status status = Status::Pending;
    std::optional<T> value;
    std::optional<Error> error;
    // Run once on the thread that finishes the task, outside the mutex.
    std::vector<std::function<void()>> callbacks;

    bool finish(Status newStatus, std::optional<T> newValue, std::optional<Error> newError)
    {
        std::vector<std::function<void()>> toRun;
        {
            std::lock_guard guard(mutex);
            if (status != Status::Pending) {
                return false;
            }
            status = newStatus;
            value = std::move(newValue);
            error = std::move(newError);
            toRun.swap(callbacks);
        }
        finished.notify_all();
        for (auto &callback : toRun) {
            callback();
        }
        return true;
    }

    /// Runs `callback` when the task ends, or at once (on this thread) when it already has.
    void whenFinished(std::function<void()> callback)
    {
        {
            std::lock_guard guard(mutex);
            if (status == Status::Pending) {
                callbacks.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }
};

template<class X>
struct TaskTraits
{
    static constexpr bool isTask = false;
    using Value = std::conditional_t<std::is_void_v<X>, Nothing, X>;
};
template<class X>
struct TaskTraits<Task<X>>
{
    static constexpr bool isTask = true;
    using Value = X;
};

} // namespace taskdetail

/// The asynchronous result of a piece of work: pending, then completed with a value, failed with an Error, or
/// cancelled. Copies share one state; a task may be read, chained on and waited for from any thread.
///
/// Continuations run on the executor they are chained with. A continuation chained from the main thread with the
/// main-thread executor onto a task that has already ended runs at once, before the chaining call returns;
/// every other continuation is queued on its executor. A continuation may return a further task, whose outcome
/// becomes the outcome of the task the chaining call returned.
template<class T>
class Task
{
public:
    using Value = T;

    /// A task that never ends unless a completion source finishes it; use TaskCompletionSource.
    Task()
        : m_state(std::make_shared<taskdetail::State<T>>())
    {
    }

    static Task completed(T value)
    {
        Task task;
        task.m_state->finish(taskdetail::Status::Completed, std::move(value), std::nullopt);
        return task;
    }
    static Task failed(Error error)
    {
        Task task;
        task.m_state->finish(taskdetail::Status::Failed, std::nullopt, std::move(error));
        return task;
    }
    static Task cancelled()
    {
        Task task;
        task.m_state->finish(taskdetail::Status::Cancelled, std::nullopt, std::nullopt);
        return task;
    }

    bool isFinished() const { return status() != taskdetail::Status::Pending; }
    bool isCompleted() const { return status() == taskdetail::Status::Completed; }
    bool isFailed() const { return status() == taskdetail::Status::Failed; }
    bool isCancelled() const { return status() == taskdetail::Status::Cancelled; }

    /// The value of a completed task; nothing otherwise.
    std::optional<T> result() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->value;
    }
    /// The error of a failed task; nothing otherwise.
    std::optional<Error> error() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->error;
    }

    /// Blocks the calling thread until the task has ended. Never call it on the thread that has to end it.
    void waitUntilFinished() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->finished.wait(lock, [this] { return m_state->status != taskdetail::Status::Pending; });
    }

    /// Runs `f(task)` on every outcome. `f` returns a value, nothing, or a task.
    template<class F>
    auto continueWith(const Executor &executor, F f) const
    {
        using R = std::invoke_result_t<F, const Task &>;
        using Traits = taskdetail::TaskTraits<R>;
        TaskCompletionSource<typename Traits::Value> source;
        schedule(executor, [source, f = std::move(f)](const Task &self) mutable {
            settle(source, [&] { return f(self); });
        });
        return source.task();
    }

    /// Runs `f(value)` only when the task completed; a failure or cancellation passes through unchanged.
    template<class F>
    auto onSuccess(const Executor &executor, F f) const
    {
        using R = std::invoke_result_t<F, const T &>;
        using Traits = taskdetail::TaskTraits<R>;
        TaskCompletionSource<typename Traits::Value> source;
        schedule(executor, [source, f = std::move(f)](const Task &self) mutable {
            if (self.isCompleted()) {
                settle(source, [&] { return f(*self.m_state->value); });
            } else if (self.isFailed()) {
                source.setError(*self.error());
            } else {
                source.setCancelled();
            }
        });
        return source.task();
    }

    /// Runs `f(error)` only when the task failed. When `f` returns nothing the returned task ends as this one did;
    /// otherwise `f` supplies the value (or task) that replaces the failure. Success and cancellation pass
    /// through unchanged.
    template<class F>
    Task onFailure(const Executor &executor, F f) const
    {
        using R = std::invoke_result_t<F, const Error &>;
        TaskCompletionSource<T> source;
        schedule(executor, [source, f = std::move(f)](const Task &self) mutable {
            if (self.isFailed()) {
                const Error error = *self.error();
                if constexpr (std::is_void_v<R>) {
                    f(error);
                    source.setError(error);
                } else {
                    settle(source, [&] { return f(error); });
                }
            } else {
                adopt(source, self);
            }
        });
        return source.task();
    }

private:
    template<class>
    friend class Task;
    template<class>
    friend class TaskCompletionSource;

    taskdetail::Status status() const
    {
        std::lock_guard guard(m_state->mutex);
        return m_state->status;
    }

    explicit Task(std::shared_ptr<taskdetail::State<T>> state)
        : m_state(std::move(state))
    {
    }

    /// Runs `run(task)` on `executor` once this task has ended. The pending callback holds the state only
    /// weakly: a task whose source is dropped unfinished is freed together with its waiting continuations.
    template<class Run>
    void schedule(const Executor &executor, Run run) const
    {
        if (executor.isMainThread() && isFinished() && ::isMainThread()) {
            run(*this);
            return;
        }
        std::weak_ptr<taskdetail::State<T>> weakState = m_state;
        m_state->whenFinished([executor, weakState, run = std::move(run)]() mutable {
            // The state is alive here: it is the one finishing, or the one being chained on.
            Task self(weakState.lock());
            executor.execute([self, run = std::move(run)]() mutable { run(self); });
        });
    }

    /// Ends `source` with what `produce()` gives: a value, nothing, or the outcome of a further task.
    template<class V, class Produce>
    static void settle(TaskCompletionSource<V> &source, Produce produce)
    {
        using R = decltype(produce());
        if constexpr (std::is_void_v<R>) {
            produce();
            source.setResult(Nothing {});
        } else if constexpr (taskdetail::TaskTraits<R>::isTask) {
            R inner = produce();
            adopt(source, inner);
        } else {
            source.setResult(produce());
        }
    }

    /// Ends `source` as `other` ends.
    template<class V>
    static void adopt(TaskCompletionSource<V> source, const Task<V> &other)
    {
        std::weak_ptr<taskdetail::State<V>> weakState = other.m_state;
        other.m_state->whenFinished([source, weakState]() mutable {
            const auto state = weakState.lock();
            switch (state->status) {
            case taskdetail::Status::Completed:
                source.setResult(*state->value);
                break;
            case taskdetail::Status::Failed:
                source.setError(*state->error);
                break;
            default:
                source.setCancelled();
                break;
            }
        });
    }

    std::shared_ptr<taskdetail::State<T>> m_state;
};

/// Makes a pending task and later ends it. Only the first of the set calls has an effect; each returns whether
/// it was that first one. Copies share the same task.
template<class T>
class TaskCompletionSource
{
public:
    Task<T> task() const { return m_task; }

    bool setResult(T value) const
    {
        return m_task.m_state->finish(taskdetail::Status::Completed, std::move(value), std::nullopt);
    }
    bool setError(Error error) const
    {
        return m_task.m_state->finish(taskdetail::Status::Failed, std::nullopt, std::move(error));
    }
    bool setCancelled() const
    {
        return m_task.m_state->finish(taskdetail::Status::Cancelled, std::nullopt, std::nullopt);
    }

private:
    Task<T> m_task;
};

using VoidTask = Task<Nothing>;
