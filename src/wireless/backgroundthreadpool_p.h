#pragma once

// Private to the HTTP endpoint.

#include <httplib.h>

#include <cstddef>
#include <functional>

/// The kit's thread pool, its threads at background priority: a burst of uploads decoding photos must not
/// slow the user interface or the printing. Fed by the kit's accept thread; runs the requests.
class BackgroundThreadPool : public httplib::TaskQueue
{
public:
    explicit BackgroundThreadPool(std::size_t threadCount)
        : m_pool(threadCount)
    { }
    void enqueue(std::function<void()> work) override;
    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
};
