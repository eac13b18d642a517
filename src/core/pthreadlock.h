#pragma once

#include "lockable.h"

#include <memory>
#include <pthread.h>

/// A non-recursive POSIX mutex. Never destroyed while held. Any thread.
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
