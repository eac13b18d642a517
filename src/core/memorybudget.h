#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>

/// The bytes of uploads and USB frames in flight, shared by both transports: a request's bytes are reserved
/// before they are read (all at once, or step by step as they arrive), and a transport that cannot reserve
/// stops reading (TCP back-pressure) until bytes are given back. Any thread.
///
/// A holder (a client address, a USB device) may hold its share; beyond it, only while the budget as a whole
/// holds no more than the shared part. So whatever a few holders do, what stays free for the others is at
/// least capacity - sharedPart - (number of those holders) x holderShare: with the relay's figures, 16
/// clients together leave 64 MiB (the largest upload's size) free, and every other client its share of it.
class MemoryBudget
{
public:
    /// What the relay's own budget holds.
    static constexpr qint64 kDefaultCapacity = qint64(512) * 1024 * 1024;
    /// What one holder may always hold of it: a photo or two of the usual size.
    static constexpr qint64 kDefaultHolderShare = qint64(8) * 1024 * 1024;
    /// Up to what the budget holds in all a holder may go beyond its share (a large photo, a burst of photos
    /// from one station while the relay is not busy): five uploads of the largest size at once.
    static constexpr qint64 kDefaultSharedPart = qint64(320) * 1024 * 1024;

    /// The budget both transports of the relay share (kDefaultCapacity, kDefaultHolderShare,
    /// kDefaultSharedPart).
    static MemoryBudget &shared();

    MemoryBudget(qint64 capacity, qint64 holderShare, qint64 sharedPart);
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    /// Bytes reserved from a budget; given back when it is released or destroyed. Move-only; used by one
    /// thread at a time. The budget must outlive it.
    class Reservation
    {
    public:
        Reservation() = default;
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        ~Reservation() { release(); }

        qint64 bytes() const { return m_bytes; }
        /// Gives the bytes back and wakes whoever waits for them.
        void release();

    private:
        friend class MemoryBudget;
        MemoryBudget *m_budget = nullptr;
        QByteArray m_holder;
        qint64 m_bytes = 0;
    };

    using WaiterID = quint64;
    /// Called once, on the thread that gives bytes back, after bytes were given back; it must not block.
    using Wake = std::function<void()>;

    /// Reserves `bytes` for `holder` when they fit in the budget and either in the holder's share or below
    /// the shared part; otherwise nothing, and `wake` (if any) is registered to be called once bytes are
    /// given back, so that the caller tries again then; `waiter` receives its id for cancelWait. A request
    /// larger than the budget is granted only while nobody has anything reserved.
    std::optional<Reservation> tryReserve(
        qint64 bytes, const QByteArray &holder, Wake wake = {}, WaiterID *waiter = nullptr);
    /// Adds `bytes` to `reservation` on the same terms (an empty one becomes `holder`'s; a reservation keeps
    /// its holder); false, with `wake` registered as above, when they do not fit. The reservation then holds
    /// what it held.
    bool tryExtend(Reservation &reservation, qint64 bytes, const QByteArray &holder, Wake wake = {},
        WaiterID *waiter = nullptr);
    /// Forgets a registered wake that has not been called yet.
    void cancelWait(WaiterID waiter);

    qint64 capacity() const { return m_capacity; }
    qint64 holderShare() const { return m_holderShare; }
    qint64 sharedPart() const { return m_sharedPart; }
    qint64 reserved() const;
    qint64 reservedBy(const QByteArray &holder) const;

private:
    void giveBack(const QByteArray &holder, qint64 bytes);
    /// Takes `bytes` for `holder` if they may be taken, else registers `wake`; with m_mutex held.
    bool takeLocked(qint64 bytes, const QByteArray &holder, Wake &wake, WaiterID *waiter);

    const qint64 m_capacity;
    const qint64 m_holderShare;
    const qint64 m_sharedPart;
    mutable std::mutex m_mutex;
    qint64 m_reserved = 0;
    std::map<QByteArray, qint64> m_byHolder;
    std::map<WaiterID, Wake> m_waiters;
    WaiterID m_nextWaiter = 0;
};
