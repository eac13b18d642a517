/*
 * Moves frames both ways between a socket and a delegate, with one thread per connected channel.
 * Public calls change a mutex-guarded state and then write to an eventfd; the thread sleeps in
 * poll on that eventfd and the socket, and reads the state afresh on each turn of its loop.
 * Incoming bytes fill a header, then wait for room in the memory budget, then fill a payload that
 * goes to the delegate. Outgoing frames leave a queue in order. The thread shares ownership of the
 * state but holds the channel weakly, so the channel can be destroyed while the thread still runs.
 */
#include "usbmuxchannel.h"

#include "executor.h"
#include "memorybudget.h"
#include "usbchannelerror.h"
#include "usbframeheader.h"
#include "usbhub.h"
#include "usbthreadreaper_p.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// A frame waiting to be written. `sent` counts across header and payload as one run of bytes, so a
// write cut short anywhere can resume from that number alone.
struct OutgoingFrame
{
    std::array<char, USBFrameHeader::kSize> header;
    QByteArray payload;
    qsizetype sent = 0;

    qsizetype total() const { return USBFrameHeader::kSize + payload.size(); }
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// The channel object and its thread each hold this by shared_ptr, so neither loses the mutex or
// wakeFd while still using it. The mutex guards the flags, the queue and userInfo; delegate and
// frameTimeout are set before the thread starts and are read without it.
struct USBMuxChannel::State
{
    mutable std::mutex mutex;
    bool closed = false;
    bool readingPaused = false;
    bool connectStarted = false;
    std::deque<OutgoingFrame> outgoing;
    QVariant userInfo;
    std::weak_ptr<USBChannelDelegate> delegate;
    std::chrono::milliseconds frameTimeout = USBMuxChannel::kFrameTimeout;
    // Wakes the channel's thread when a frame is queued or the channel is closed.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~State()
    {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }

    void wake() const
    {
        // The eventfd adds up what is written: three wakes before the thread looks leave a count
        // of 3, and one read sets it back to 0. Wakes may merge but are not lost.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    bool isClosed() const
    {
        std::lock_guard guard(mutex);
        return closed;
    }
};

namespace {

using Clock = std::chrono::steady_clock;

/// The connected part of a channel's life: reads frames and delivers them, writes queued frames, until the
/// channel is closed, the device ends the connection, or something fails.
class Connection
{
public:
    Connection(const std::shared_ptr<USBMuxChannel::State> &state, int fd, std::weak_ptr<USBMuxChannel> self,
        quint32 deviceID)
        : m_state(*state)
        , m_weakState(state)
        , m_fd(fd)
        , m_self(std::move(self))
        , m_holder("usb:" + QByteArray::number(deviceID))
    { }

    ~Connection()
    {
        // The wait may be one whose wake has already come, since m_waiter is reset only when a
        // reservation succeeds.
        if (m_waiter) {
            MemoryBudget::shared().cancelWait(*m_waiter);
        }
    }

    /// The error for an end that was not orderly; nothing otherwise.
    std::optional<Error> run()
    {
        for (;;) {
            bool wantWrite = false;
            bool wantRead = true;
            {
                std::lock_guard guard(m_state.mutex);
                if (m_state.closed) {
                    return std::nullopt;
                }
                takeNextFrameLocked();
                wantWrite = m_writing.has_value();
                // A frame begun is read to its end: the device may be waiting to send the rest.
                wantRead = !m_state.readingPaused || m_header || m_headerRead > 0;
            }
            // A payload that does not fit in the memory budget is not read until it does: the device's
            // sending stalls meanwhile.
            if (m_awaitingBudget && !reservePayload()) {
                wantRead = false;
            }
            // Without a deadline poll sleeps until something happens: this is the case between
            // frames and while a payload waits for the budget.
            int timeout = -1;
            if (m_frameDeadline) {
                // Rounded up, so 0.4 ms left becomes a 1 ms sleep and not a spin on zero timeouts.
                // Once the deadline has passed the count is 0 or less.
                const auto left
                    = std::chrono::ceil<std::chrono::milliseconds>(*m_frameDeadline - Clock::now());
                if (left.count() <= 0) {
                    // Reported in whole seconds, rounded up: a limit of 1500 ms reads as 2.
                    return USBChannelError::frameTimedOut(
                        int(std::chrono::ceil<std::chrono::seconds>(m_state.frameTimeout).count()));
                }
                timeout = int(left.count());
            }
            // Catches the moment when the last owner is gone but the destructor has not yet set
            // `closed`.
            if (m_self.expired()) {
                m_abandoned = true;
                return std::nullopt;
            }
            // poll reports POLLHUP and POLLERR even when no events are asked for, so a paused
            // channel still notices that the connection ended.
            pollfd fds[2] = {
                { m_fd, short((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0 },
                { m_state.wakeFd, POLLIN, 0 },
            };
            if (::poll(fds, 2, timeout) < 0) {
                // The next turn works the timeout out again from the deadline, so signals do not
                // lengthen a frame's time.
                if (errno == EINTR) {
                    continue;
                }
                return USBChannelError::connectionLost(systemReason(errno));
            }
            // Emptied before the state is read on the next turn. Callers change the state first
            // and wake second, so a change made after this read makes the eventfd readable again.
            if (fds[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(m_state.wakeFd, &count, sizeof count);
            }
            // A device that hung up is read even while paused: what it sent before is still served, and then
            // the end is seen.
            if (m_awaitingBudget && (fds[0].revents & (POLLHUP | POLLERR))) {
                // The hang-up stays set, so polling on for the budget would return at once on
                // every turn.
                return USBChannelError::truncatedFrame();
            }
            // While the budget is awaited m_payload has no room: recv would be asked for 0 bytes,
            // return 0, and look like the end of the stream.
            if (!m_awaitingBudget && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                // Two layers: a value in `end` means the channel is over, and that value is itself
                // empty when the end was orderly.
                if (auto end = readAvailable()) {
                    return *end;
                }
            }
            if (wantWrite && (fds[0].revents & POLLOUT)) {
                if (auto error = writeAvailable()) {
                    return error;
                }
            }
        }
    }

    /// The channel object was let go: nobody is left to tell of the end.
    bool isAbandoned() const { return m_abandoned; }

private:
    using End = std::optional<std::optional<Error>>;

    // Call with the state's mutex held. A frame partly written stays in m_writing until its last
    // byte is out, so frames never mix on the wire.
    void takeNextFrameLocked()
    {
        if (!m_writing && !m_state.outgoing.empty()) {
            m_writing = std::move(m_state.outgoing.front());
            m_state.outgoing.pop_front();
        }
    }

    /// Reserves the payload of the frame whose header was read, and gives it its room; false while it does
    /// not fit (the channel's wake then says when to try again).
    bool reservePayload()
    {
        MemoryBudget::WaiterID waiter = 0;
        // The callback holds the state weakly and only wakes the thread, which then calls this
        // method again from `run`. It does not touch the Connection, which may be gone by then.
        std::optional<MemoryBudget::Reservation> reservation = MemoryBudget::shared().tryReserve(
            qint64(m_header->payloadLength()), m_holder,
            [weakState = m_weakState] {
                if (const auto state = weakState.lock()) {
                    state->wake();
                }
            },
            &waiter);
        if (!reservation) {
            m_waiter = waiter;
            return false;
        }
        m_waiter.reset();
        m_reservation = std::move(*reservation);
        m_awaitingBudget = false;
        // Left unfilled because recv overwrites it; only the first m_payloadRead bytes are valid
        // until the frame is whole.
        m_payload = QByteArray(qsizetype(m_header->payloadLength()), Qt::Uninitialized);
        m_payloadRead = 0;
        m_frameDeadline = Clock::now() + m_state.frameTimeout;
        return true;
    }

    /// Reads until the socket has nothing more, or until one frame has been delivered (so that writes are not
    /// starved by a device that keeps sending). Returns the end of the channel when it has ended.
    End readAvailable()
    {
        for (;;) {
            char *target = nullptr;
            qsizetype wanted = 0;
            // Asks for no more than the rest of the current header or payload, so bytes of the
            // following frame stay in the socket.
            if (!m_header) {
                target = m_headerBytes.data() + m_headerRead;
                wanted = USBFrameHeader::kSize - m_headerRead;
            } else {
                target = m_payload.data() + m_payloadRead;
                wanted = m_payload.size() - m_payloadRead;
            }
            const ssize_t got = ::recv(m_fd, target, size_t(wanted), 0);
            if (got == 0) {
                // An end is orderly only before the first byte of a header; anywhere later, a
                // frame has been cut off.
                const bool betweenFrames = !m_header && m_headerRead == 0;
                return betweenFrames ? std::optional<Error>()
                                     : std::optional<Error>(USBChannelError::truncatedFrame());
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // The socket is drained for now. What was read of a frame stays in the members,
                // and `run` goes back to poll.
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return std::nullopt;
                }
                return std::optional<Error>(USBChannelError::connectionLost(systemReason(errno)));
            }
            if (!m_header) {
                // Set at the first byte only, so a device that sends its header byte by byte gains
                // no extra time.
                if (m_headerRead == 0) {
                    m_frameDeadline = Clock::now() + m_state.frameTimeout;
                }
                m_headerRead += int(got);
                if (m_headerRead < USBFrameHeader::kSize) {
                    continue;
                }
                m_headerRead = 0;
                // The payload's time starts once it has room; a wait for the budget is not the device's.
                m_frameDeadline.reset();
                const USBFrameHeader header = USBFrameHeader::decode(m_headerBytes);
                // Checked before anything is allocated: a bad header ends this channel only.
                if (auto error = header.validate()) {
                    return std::optional<Error>(*error);
                }
                // Delivered without a payload and without touching the budget. A frame sent with
                // an empty payload therefore arrives the same way as one sent with none.
                if (header.payloadLength() == 0) {
                    return deliver(header, std::nullopt);
                }
                m_header = header;
                began(header);
                if (!reservePayload()) {
                    m_awaitingBudget = true;
                    return std::nullopt;
                }
            } else {
                m_payloadRead += got;
                if (m_payloadRead == m_payload.size()) {
                    // Copied out and the members cleared, so that the next read starts on a new
                    // header.
                    const USBFrameHeader header = *m_header;
                    m_header.reset();
                    QByteArray payload = std::move(m_payload);
                    m_payload = QByteArray();
                    m_frameDeadline.reset();
                    // The frame is whole: the device's four requests in the works bound what is held after.
                    m_reservation.release();
                    return deliver(header, std::move(payload));
                }
            }
        }
    }

    void began(const USBFrameHeader &header)
    {
        // If the other owners let go during the callback, this reference is the last one: the
        // channel is then destroyed on its own thread. The state lives on, as runChannel holds it.
        const std::shared_ptr<USBMuxChannel> channel = m_self.lock();
        if (!channel) {
            return;
        }
        if (auto delegate = m_state.delegate.lock()) {
            delegate->frameBegan(channel, header.type(), header.tag());
        }
    }

    End deliver(const USBFrameHeader &header, std::optional<QByteArray> payload)
    {
        const std::shared_ptr<USBMuxChannel> channel = m_self.lock();
        if (!channel) {
            m_abandoned = true;
            return std::optional<Error>();
        }
        if (auto delegate = m_state.delegate.lock()) {
            delegate->frameReceived(channel, header.type(), header.tag(), payload);
        }
        // The callback may have closed the channel; ending here keeps a queued frame from being
        // written in the same turn.
        if (m_state.isClosed()) {
            return std::optional<Error>();
        }
        return std::nullopt;
    }

    /// Writes queued frames until the socket takes no more. Returns the error when writing failed.
    std::optional<Error> writeAvailable()
    {
        while (m_writing) {
            OutgoingFrame &frame = *m_writing;
            iovec parts[2];
            int count = 0;
            // Header and payload go out in one call where possible. If a 100-byte payload stops
            // after 10 bytes, `sent` is kSize + 10, and the next pass takes the other branch with
            // offset 10 and 90 bytes to go.
            if (frame.sent < USBFrameHeader::kSize) {
                parts[count++]
                    = { frame.header.data() + frame.sent, size_t(USBFrameHeader::kSize - frame.sent) };
                if (!frame.payload.isEmpty()) {
                    // iovec wants a non-const pointer, though sendmsg only reads; constData avoids
                    // a deep copy of a shared QByteArray.
                    parts[count++]
                        = { const_cast<char *>(frame.payload.constData()), size_t(frame.payload.size()) };
                }
            } else {
                const qsizetype offset = frame.sent - USBFrameHeader::kSize;
                parts[count++] = { const_cast<char *>(frame.payload.constData()) + offset,
                    size_t(frame.payload.size() - offset) };
            }
            msghdr message {};
            message.msg_iov = parts;
            message.msg_iovlen = size_t(count);
            // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which by
            // default kills the process. Here it comes back as an error.
            const ssize_t written = ::sendmsg(m_fd, &message, MSG_NOSIGNAL);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return std::nullopt;
                }
                return USBChannelError::connectionLost(systemReason(errno));
            }
            frame.sent += written;
            if (frame.sent == frame.total()) {
                // `frame` refers into m_writing and must not be used past this point.
                m_writing.reset();
                std::lock_guard guard(m_state.mutex);
                takeNextFrameLocked();
            }
        }
        return std::nullopt;
    }

    USBMuxChannel::State &m_state;
    // For the budget's callback, which may outlive this object; m_state is a plain reference, kept
    // valid by runChannel.
    const std::weak_ptr<USBMuxChannel::State> m_weakState;
    const int m_fd;
    const std::weak_ptr<USBMuxChannel> m_self;
    // The name the budget knows this reader by: device 7 gives "usb:7", the same for all channels
    // to that device.
    const QByteArray m_holder;
    MemoryBudget::Reservation m_reservation;
    std::optional<MemoryBudget::WaiterID> m_waiter;
    // True while m_header is set but its payload has no room yet.
    bool m_awaitingBudget = false;
    std::optional<Clock::time_point> m_frameDeadline;
    bool m_abandoned = false;

    std::array<char, USBFrameHeader::kSize> m_headerBytes {};
    int m_headerRead = 0;
    std::optional<USBFrameHeader> m_header;
    QByteArray m_payload;
    qsizetype m_payloadRead = 0;

    std::optional<OutgoingFrame> m_writing;
};

// The whole life of the channel's thread. `hub` is a plain pointer, so the hub must last until the
// connection attempt has returned.
void runChannel(std::shared_ptr<USBMuxChannel::State> state, std::weak_ptr<USBMuxChannel> self, USBHub *hub,
    quint32 deviceID, quint16 port, USBMuxChannel::ConnectCompletion completion)
{
    pthread_setname_np(pthread_self(), "usb-channel");
    int fd = -1;
    std::optional<Error> failure;
    Result<int, Error> connected = hub->connectToDevice(deviceID, port);
    if (!connected.hasValue()) {
        failure = connected.error();
    } else if (state->isClosed()) {
        ::close(connected.value());
        // close() does not interrupt the blocking connect; it is noticed here, and the new socket
        // is dropped unused.
        failure = USBChannelError::cancelled();
    } else {
        fd = connected.value();
    }
    completion(failure);
    // Let go of whatever the completion holds before the channel's long life begins.
    completion = nullptr;
    if (fd < 0) {
        return;
    }

    Connection connection(state, fd, self, deviceID);
    const std::optional<Error> error = connection.run();
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    {
        // Done before the delegate hears of the end, so a sendFrame from that callback queues
        // nothing.
        std::lock_guard guard(state->mutex);
        state->closed = true;
        state->outgoing.clear();
    }
    if (connection.isAbandoned()) {
        return;
    }
    // An owner's own close() also leads here, with no error, as long as the channel object still
    // exists.
    if (const std::shared_ptr<USBMuxChannel> channel = self.lock()) {
        if (auto delegate = state->delegate.lock()) {
            delegate->channelEnded(channel, error);
        }
    }
}

} // namespace

std::shared_ptr<USBMuxChannel> USBMuxChannel::create(
    std::weak_ptr<USBChannelDelegate> delegate, std::chrono::milliseconds frameTimeout)
{
    // The constructor is private, which rules out make_shared. m_self is weak, so the channel does
    // not keep itself alive.
    std::shared_ptr<USBMuxChannel> channel(new USBMuxChannel(std::move(delegate), frameTimeout));
    channel->m_self = channel;
    return channel;
}

USBMuxChannel::USBMuxChannel(
    std::weak_ptr<USBChannelDelegate> delegate, std::chrono::milliseconds frameTimeout)
    : m_state(std::make_shared<State>())
{
    m_state->delegate = std::move(delegate);
    m_state->frameTimeout = frameTimeout;
}

USBMuxChannel::~USBMuxChannel()
{
    close();
    // Not joinable if `connect` never started a thread. Otherwise the thread must be detached or
    // handed on, because destroying a joinable std::thread terminates the program.
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Let go from inside one of its own callbacks: the thread ends by itself right after.
        m_thread.detach();
    } else {
        USBThreadReaper::shared().retire(std::move(m_thread));
    }
}

void USBMuxChannel::connect(quint16 port, USBHub &hub, quint32 deviceID, ConnectCompletion completion)
{
    bool refused = false;
    {
        std::lock_guard guard(m_state->mutex);
        refused = m_state->connectStarted || m_state->closed;
        m_state->connectStarted = true;
    }
    if (refused) {
        // A refused call starts no thread, so its completion goes to the default executor.
        Executor::defaultExecutor().execute(
            [completion = std::move(completion)] { completion(USBChannelError::cancelled()); });
        return;
    }
    // Reached at most once, since connectStarted is never cleared. A close that slips in just
    // before is caught by the check in runChannel.
    m_thread = std::thread(runChannel, m_state, m_self, &hub, deviceID, port, std::move(completion));
}

void USBMuxChannel::sendFrame(quint32 type, quint32 tag, std::optional<QByteArray> payload)
{
    // The device would refuse it and end the channel; such a frame is never made here.
    if (payload && payload->size() > qsizetype(USBFrameHeader::kMaxPayloadLength)) {
        return;
    }
    // No payload and an empty one give the same frame, with length 0.
    const quint32 length = payload ? quint32(payload->size()) : 0;
    OutgoingFrame frame { USBFrameHeader(USBFrameHeader::kVersion, type, tag, length).encode(),
        payload.value_or(QByteArray()) };
    {
        std::lock_guard guard(m_state->mutex);
        if (m_state->closed) {
            return;
        }
        m_state->outgoing.push_back(std::move(frame));
    }
    // After the lock is released, so the woken thread does not run straight into a held mutex.
    m_state->wake();
}

void USBMuxChannel::close()
{
    {
        std::lock_guard guard(m_state->mutex);
        if (m_state->closed) {
            return;
        }
        m_state->closed = true;
        // Frames still queued are dropped, so a close right after sendFrame may keep that frame
        // from going out.
        m_state->outgoing.clear();
    }
    m_state->wake();
}

void USBMuxChannel::setReadingPaused(bool paused)
{
    {
        std::lock_guard guard(m_state->mutex);
        if (m_state->readingPaused == paused) {
            return;
        }
        m_state->readingPaused = paused;
    }
    // Needed above all on resuming: the thread may be asleep in a poll that does not ask for
    // incoming data.
    m_state->wake();
}

QVariant USBMuxChannel::userInfo() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->userInfo;
}

void USBMuxChannel::setUserInfo(const QVariant &userInfo)
{
    std::lock_guard guard(m_state->mutex);
    m_state->userInfo = userInfo;
}

QString USBMuxChannel::typeName() const
{
    return QStringLiteral("USBMuxChannel");
}
