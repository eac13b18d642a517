#include "memorybudget.h"

#include <utility>
#include <vector>

MemoryBudget &MemoryBudget::shared()
{
    static MemoryBudget budget(kDefaultCapacity, kDefaultHolderShare);
    return budget;
}

MemoryBudget::MemoryBudget(qint64 capacity, qint64 holderShare)
    : m_capacity(capacity)
    , m_holderShare(holderShare)
{ }

MemoryBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_holder(std::move(other.m_holder))
    , m_bytes(std::exchange(other.m_bytes, 0))
{ }

MemoryBudget::Reservation &MemoryBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_holder = std::move(other.m_holder);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::release()
{
    if (MemoryBudget *budget = std::exchange(m_budget, nullptr)) {
        budget->giveBack(m_holder, std::exchange(m_bytes, 0));
    }
}

std::optional<MemoryBudget::Reservation> MemoryBudget::tryReserve(
    qint64 bytes, const QByteArray &holder, Wake wake, WaiterID *waiter)
{
    std::lock_guard guard(m_mutex);
    const auto held = m_byHolder.find(holder);
    const qint64 holderBytes = held == m_byHolder.end() ? 0 : held->second;
    // A holder's first request may be as large as an upload can be; its further ones wait beyond its share.
    const bool fits
        = m_reserved + bytes <= m_capacity && (holderBytes == 0 || holderBytes + bytes <= m_holderShare);
    // Whatever the size, one request alone can always go ahead.
    const bool alone = m_reserved == 0;
    if (!fits && !alone) {
        if (wake) {
            const WaiterID id = ++m_nextWaiter;
            m_waiters.emplace(id, std::move(wake));
            if (waiter) {
                *waiter = id;
            }
        }
        return std::nullopt;
    }
    m_reserved += bytes;
    m_byHolder[holder] = holderBytes + bytes;
    Reservation reservation;
    reservation.m_budget = this;
    reservation.m_holder = holder;
    reservation.m_bytes = bytes;
    return reservation;
}

void MemoryBudget::cancelWait(WaiterID waiter)
{
    std::lock_guard guard(m_mutex);
    m_waiters.erase(waiter);
}

qint64 MemoryBudget::reserved() const
{
    std::lock_guard guard(m_mutex);
    return m_reserved;
}

qint64 MemoryBudget::reservedBy(const QByteArray &holder) const
{
    std::lock_guard guard(m_mutex);
    const auto held = m_byHolder.find(holder);
    return held == m_byHolder.end() ? 0 : held->second;
}

void MemoryBudget::giveBack(const QByteArray &holder, qint64 bytes)
{
    std::map<WaiterID, Wake> waiters;
    {
        std::lock_guard guard(m_mutex);
        m_reserved -= bytes;
        const auto held = m_byHolder.find(holder);
        if (held != m_byHolder.end() && (held->second -= bytes) <= 0) {
            m_byHolder.erase(held);
        }
        waiters.swap(m_waiters);
    }
    // Outside the lock: a wake may try again at once.
    for (auto &[id, wake] : waiters) {
        wake();
    }
}
