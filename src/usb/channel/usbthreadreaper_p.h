#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

/// Joins the threads of channels that have been closed and let go. A channel may be let go while its owner
/// holds a lock that the channel's thread still needs for a last callback, so it never joins its own thread;
/// it hands the thread over here. Threads handed over have been told to stop and end soon. Thread-safe.
class USBThreadReaper
{
public:
    static USBThreadReaper &shared();
    ~USBThreadReaper();

    /// Joins `thread` on the reaper's own thread. After the reaper is gone (process exit) it is detached.
    void retire(std::thread thread);

private:
    USBThreadReaper();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::deque<std::thread> m_retired;
    bool m_stopping = false;
    std::thread m_thread;
};
