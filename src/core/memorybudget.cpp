/*
 * Counts reserved bytes against one total and one tally per holder, both guarded by m_mutex.
 * tryReserve() and tryExtend() go through takeLocked(), which either books the bytes or stores the
 * caller's wake; a Reservation carries the booked bytes and hands them to giveBack() when
 * released. giveBack() then calls the stored wakes, and a woken caller has to try again, since a
 * wake reserves nothing.
 */
#include "memorybudget.h"

#include <utility>
#include <vector>

MemoryBudget &MemoryBudget::shared()
{
    static MemoryBudget budget(kDefaultCapacity, kDefaultHolderShare, kDefaultSharedPart);
    return budget;
}

MemoryBudget::MemoryBudget(qint64 capacity, qint64 holderShare, qint64 sharedPart)
    : m_capacity(capacity)
    , m_holderShare(holderShare)
    , m_sharedPart(sharedPart)
{ }

MemoryBudget::Reservation::Reservation(Reservation &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr))
    , m_holder(std::move(other.m_holder))
    , m_bytes(std::exchange(other.m_bytes, 0))
{ }

MemoryBudget::Reservation &MemoryBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        // What this one holds goes back first, or overwriting m_bytes would leave it booked for
        // good.
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_holder = std::move(other.m_holder);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::release()
{
    // Clearing m_budget makes a second release, or one of a moved-from reservation, do nothing.
    if (MemoryBudget *budget = std::exchange(m_budget, nullptr)) {
        budget->giveBack(m_holder, std::exchange(m_bytes, 0));
    }
}

bool MemoryBudget::takeLocked(qint64 bytes, const QByteArray &holder, Wake &wake, WaiterID *waiter)
{
    // With the default figures, a holder of 6 MiB asking for 4 more exceeds its 8, so the total
    // must stay within 320: granted at 300 reserved, refused at 318, where a newcomer asking for 4
    // still gets them.
    const auto held = m_byHolder.find(holder);
    const qint64 holderBytes = held == m_byHolder.end() ? 0 : held->second;
    // Beyond its share a holder takes only from the shared part: the rest of the budget stays for holders
    // within theirs, however many bytes the first few hold.
    const bool fits = m_reserved + bytes <= m_capacity
        && (holderBytes + bytes <= m_holderShare || m_reserved + bytes <= m_sharedPart);
    // Whatever the size, one request alone can always go ahead.
    const bool alone = m_reserved == 0;
    if (!fits && !alone) {
        if (wake) {
            const WaiterID id = ++m_nextWaiter;
            // Stored under the same lock as the failed check, so no bytes can be given back
            // unnoticed in between.
            m_waiters.emplace(id, std::move(wake));
            if (waiter) {
                *waiter = id;
            }
        }
        return false;
    }
    m_reserved += bytes;
    m_byHolder[holder] = holderBytes + bytes;
    return true;
}

std::optional<MemoryBudget::Reservation> MemoryBudget::tryReserve(
    qint64 bytes, const QByteArray &holder, Wake wake, WaiterID *waiter)
{
    std::lock_guard guard(m_mutex);
    if (!takeLocked(bytes, holder, wake, waiter)) {
        return std::nullopt;
    }
    Reservation reservation;
    reservation.m_budget = this;
    reservation.m_holder = holder;
    reservation.m_bytes = bytes;
    return reservation;
}

bool MemoryBudget::tryExtend(
    Reservation &reservation, qint64 bytes, const QByteArray &holder, Wake wake, WaiterID *waiter)
{
    Q_ASSERT(reservation.m_budget == nullptr || reservation.m_budget == this);
    std::lock_guard guard(m_mutex);
    // Bytes added to a live reservation are charged to its own holder, whatever `holder` says, so
    // that giveBack() later subtracts them from the right tally.
    const QByteArray &owner = reservation.m_budget ? reservation.m_holder : holder;
    if (!takeLocked(bytes, owner, wake, waiter)) {
        return false;
    }
    if (!reservation.m_budget) {
        reservation.m_budget = this;
        reservation.m_holder = holder;
    }
    reservation.m_bytes += bytes;
    return true;
}

void MemoryBudget::cancelWait(WaiterID waiter)
{
    std::lock_guard guard(m_mutex);
    // A wake that giveBack() has already taken out is not found here and is still called.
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
        // Taking every waiter out makes each wake a one-time call; a retry that fails registers
        // again under a new id.
        waiters.swap(m_waiters);
    }
    // Outside the lock: a wake may try again at once.
    for (auto &[id, wake] : waiters) {
        wake();
    }
}
