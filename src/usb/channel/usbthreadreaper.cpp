/*
 * Runs one background thread that joins other threads in the order they were handed over.
 */
#include "usbthreadreaper_p.h"

#include <atomic>
#include <pthread.h>

namespace {
std::atomic<bool> reaperGone = false;
}

USBThreadReaper &USBThreadReaper::shared()
{
    static USBThreadReaper reaper;
    return reaper;
}

// m_thread is declared last, so the mutex, condition and queue exist before `run` uses them.
USBThreadReaper::USBThreadReaper()
    : m_thread([this] { run(); })
{ }

USBThreadReaper::~USBThreadReaper()
{
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_wakeUp.notify_one();
    m_thread.join();
    reaperGone = true;
}

void USBThreadReaper::retire(std::thread thread)
{
    if (reaperGone) {
        thread.detach();
        return;
    }
    {
        std::lock_guard guard(m_mutex);
        m_retired.push_back(std::move(thread));
    }
    m_wakeUp.notify_one();
}

void USBThreadReaper::run()
{
    pthread_setname_np(pthread_self(), "usb-reaper");
    for (;;) {
        std::thread thread;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_stopping || !m_retired.empty(); });
            // Stopping alone does not end the loop: threads already queued are joined first.
            if (m_retired.empty()) {
                return;
            }
            thread = std::move(m_retired.front());
            m_retired.pop_front();
        }
        // Joined without the lock, so `retire` need not wait for it.
        thread.join();
    }
}
