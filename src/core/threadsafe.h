#pragma once

#include "lockable.h"

#include <utility>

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
