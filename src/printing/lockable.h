#pragma once

#include <memory>
#include <pthread.h>

/// A mutual-exclusion lock: `lock` blocks until the caller holds it, `unlock` releases it.
class Lockable
{
public:
    virtual ~Lockable() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

/// A non-recursive POSIX mutex. Never destroyed while held.
class PThreadLock final : public Lockable
{
public:
    PThreadLock();
    ~PThreadLock() override;
    PThreadLock(const PThreadLock &) = delete;
    PThreadLock &operator=(const PThreadLock &) = delete;

    void lock() override;
    void unlock() override;

private:
    std::unique_ptr<pthread_mutex_t> m_mutex;
};

/// An object whose state more than one thread reaches; it owns one lock for its whole life.
class ThreadSafe
{
public:
    virtual ~ThreadSafe() = default;
    virtual Lockable &synchronizeLock() const = 0;

    /// Runs `block` holding the lock and returns its result; the lock is released on every exit.
    /// The lock is not recursive: `block` must not call back into an operation that takes it again.
    template<class Block>
    decltype(auto) synchronized(Block &&block) const
    {
        Lockable &lock = synchronizeLock();
        lock.lock();
        struct Unlock
        {
            Lockable &lock;
            ~Unlock() { lock.unlock(); }
        } unlock { lock };
        return std::forward<Block>(block)();
    }
};
