#pragma once

#include "requestrefusal.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

/// Refusals of one client after another, handed on (to RequestRefusal::report) at most once an interval per
/// client: the first at once, those that follow it within the interval together, as one refusal with their
/// count, once the interval is over. A client that keeps being refused is so reported once an interval, and
/// an attack from many connections costs the operator's log a line a minute per address. Refusals for one
/// request (an invalid form) do not come here: each of those is worth its own line.
///
/// Threads: one at a time (the HTTP event thread).
class RefusalThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const RequestRefusal &)>;

    static constexpr std::chrono::minutes kInterval { 1 };

    explicit RefusalThrottle(
        Report report = &RequestRefusal::report, std::chrono::milliseconds interval = kInterval);
    /// Hands on what is still held back.
    ~RefusalThrottle();
    RefusalThrottle(const RefusalThrottle &) = delete;
    RefusalThrottle &operator=(const RefusalThrottle &) = delete;

    /// Refuses once for `client` (its address as a key): handed on now when it is the client's first in the
    /// interval, else held back and counted.
    void refuse(
        const QByteArray &client, const RequestRefusal &refusal, Clock::time_point now = Clock::now());
    /// Hands on, for each client whose interval is over, what was held back in it (one refusal: the reason
    /// most often given, with the count of them all); its next interval begins then.
    void handOnDue(Clock::time_point now = Clock::now());
    /// Hands on everything held back now.
    void handOnAll();

private:
    struct Held
    {
        Clock::time_point intervalEnd;
        std::map<RequestRefusal::Reason, qint64> byReason;
        std::optional<RequestRefusal> last;
        qint64 count = 0;
    };
    void handOn(Held &held);

    Report m_report;
    std::chrono::milliseconds m_interval;
    std::map<QByteArray, Held> m_held;
    Clock::time_point m_nextDue = Clock::time_point::max();
};
