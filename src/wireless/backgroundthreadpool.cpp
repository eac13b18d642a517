/*
 * Wraps each job so that the worker thread running it first lowers its own priority.
 */
#include "backgroundthreadpool_p.h"

#include <QtGlobal>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kBackgroundNice = 10;

} // namespace

void BackgroundThreadPool::enqueue(std::function<void()> work)
{
    m_pool.enqueue([work = std::move(work)] {
        // Initialised once per thread, on its first job; if the call fails, the job still runs.
        thread_local const bool lowered = [] {
            // Linux gives each thread its own nice value.
            return ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kBackgroundNice) == 0;
        }();
        Q_UNUSED(lowered);
        work();
    });
}
