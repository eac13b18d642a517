/*
 * Wraps one heap-allocated pthread mutex, made with default attributes in the constructor and
 * destroyed before its memory is freed.
 */
#include "pthreadlock.h"

PThreadLock::PThreadLock()
    : m_mutex(std::make_unique<pthread_mutex_t>())
{
    pthread_mutex_init(m_mutex.get(), nullptr);
}

PThreadLock::~PThreadLock()
{
    pthread_mutex_destroy(m_mutex.get());
}

void PThreadLock::lock()
{
    pthread_mutex_lock(m_mutex.get());
}

void PThreadLock::unlock()
{
    pthread_mutex_unlock(m_mutex.get());
}
