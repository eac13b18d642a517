/*
 * Keeps one entry per client in a map, plus the earliest interval end among them, so a call before
 * that time returns from handOnDue without walking the map. The refusal that creates an entry is
 * reported at once and left out of its count; later ones only add to the entry until a sweep
 * reports them as one. Four refusals within an interval thus give two reports, the second with
 * count 3.
 */
#include "refusalthrottle.h"

#include <algorithm>
#include <utility>

RefusalThrottle::RefusalThrottle(Report report, std::chrono::milliseconds interval)
    : m_report(std::move(report))
    , m_interval(interval)
{ }

RefusalThrottle::~RefusalThrottle()
{
    handOnAll();
}

void RefusalThrottle::refuse(const QByteArray &client, const RequestRefusal &refusal, Clock::time_point now)
{
    // The sweep comes first, so that a client whose last interval was quiet loses its entry and
    // this refusal counts as a first one.
    handOnDue(now);
    const auto [found, isNew] = m_held.try_emplace(client);
    Held &held = found->second;
    if (isNew) {
        held.intervalEnd = now + m_interval;
        m_nextDue = std::min(m_nextDue, held.intervalEnd);
        if (m_report) {
            m_report(refusal);
        }
        return;
    }
    ++held.count;
    ++held.byReason[refusal.reason];
    held.last = refusal;
}

void RefusalThrottle::handOnDue(Clock::time_point now)
{
    if (now < m_nextDue) {
        return;
    }
    m_nextDue = Clock::time_point::max();
    for (auto it = m_held.begin(); it != m_held.end();) {
        Held &held = it->second;
        if (held.intervalEnd <= now) {
            if (held.count == 0) {
                // A quiet interval: the client's next refusal is handed on at once again.
                it = m_held.erase(it);
                continue;
            }
            handOn(held);
            held.intervalEnd = now + m_interval;
        }
        m_nextDue = std::min(m_nextDue, held.intervalEnd);
        ++it;
    }
}

void RefusalThrottle::handOnAll()
{
    for (auto &[client, held] : m_held) {
        if (held.count > 0) {
            handOn(held);
        }
    }
    m_held.clear();
    m_nextDue = Clock::time_point::max();
}

// Needs held.count above zero, since last and the largest byReason entry are read unchecked.
// Fields other than reason and count come from the latest refusal.
void RefusalThrottle::handOn(Held &held)
{
    RequestRefusal refusal = *std::exchange(held.last, std::nullopt);
    refusal.reason
        = std::max_element(held.byReason.begin(), held.byReason.end(), [](const auto &a, const auto &b) {
              return a.second < b.second;
          })->first;
    refusal.count = std::exchange(held.count, 0);
    held.byReason.clear();
    if (m_report) {
        m_report(refusal);
    }
}
