/*
 * Plays the device's end of a channel over a connected socket. Writes go through encodeFrame() to
 * writeRaw(); reads collect bytes in m_buffer through readMore() until takeFrame() can cut a whole
 * frame from its front. The mutex guards only the ended and closed flags, not the buffer, which is
 * why reading belongs to one thread.
 */
#include "simulateddeviceconnection.h"

#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// Takes ownership of fd, which the destructor closes.
SimulatedDeviceConnection::SimulatedDeviceConnection(int fd, quint32 deviceID, quint16 port)
    : m_deviceID(deviceID)
    , m_port(port)
    , m_fd(fd)
{ }

SimulatedDeviceConnection::~SimulatedDeviceConnection()
{
    ::close(m_fd);
}

// A missing payload and an empty one give the same bytes, a header with length 0. A payload of 3
// bytes gives 19 bytes in all.
QByteArray SimulatedDeviceConnection::encodeFrame(
    quint32 type, quint32 tag, const std::optional<QByteArray> &payload, quint32 version)
{
    // May start uninitialized because the four writes below fill all 16 bytes.
    QByteArray bytes(16, Qt::Uninitialized);
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToBigEndian<quint32>(version, header);
    qToBigEndian<quint32>(type, header + 4);
    qToBigEndian<quint32>(tag, header + 8);
    qToBigEndian<quint32>(payload ? quint32(payload->size()) : 0, header + 12);
    if (payload) {
        bytes += *payload;
    }
    return bytes;
}

bool SimulatedDeviceConnection::writeRaw(const QByteArray &bytes)
{
    qsizetype sent = 0;
    // send() may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the test process.
    while (sent < bytes.size()) {
        const ssize_t written
            = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += written;
    }
    return true;
}

bool SimulatedDeviceConnection::writeFrame(
    quint32 type, quint32 tag, const std::optional<QByteArray> &payload)
{
    return writeRaw(encodeFrame(type, tag, payload));
}

// Makes one attempt to read. `data` means "look again": an interrupted call returns it too,
// without new bytes.
SimulatedDeviceConnection::ReadResult SimulatedDeviceConnection::readMore(
    std::chrono::steady_clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also keeps a negative value from poll(), which would take it as no time limit.
    if (left.count() <= 0) {
        return ReadResult::timeout;
    }
    pollfd fd { m_fd, POLLIN, 0 };
    const int ready = ::poll(&fd, 1, int(left.count()));
    if (ready == 0) {
        return ReadResult::timeout;
    }
    if (ready < 0) {
        return errno == EINTR ? ReadResult::data : ReadResult::ended;
    }
    char chunk[65536];
    const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
    // 0 is an orderly end, a negative result a failed connection; both count as ended.
    if (got <= 0) {
        if (got < 0 && errno == EINTR) {
            return ReadResult::data;
        }
        std::lock_guard guard(m_mutex);
        m_ended = true;
        return ReadResult::ended;
    }
    m_buffer.append(chunk, got);
    return ReadResult::data;
}

// Leaves the buffer untouched until the frame is complete: with a length of 5 it waits for 21
// bytes. Bytes after the frame stay for the next call.
std::optional<DeviceFrame> SimulatedDeviceConnection::takeFrame()
{
    if (m_buffer.size() < 16) {
        return std::nullopt;
    }
    const auto *header = reinterpret_cast<const uchar *>(m_buffer.constData());
    DeviceFrame frame;
    frame.version = qFromBigEndian<quint32>(header);
    frame.type = qFromBigEndian<quint32>(header + 4);
    frame.tag = qFromBigEndian<quint32>(header + 8);
    const quint32 length = qFromBigEndian<quint32>(header + 12);
    // Summed in 64 bits, since 16 plus a length near the 32-bit maximum would wrap to a small
    // number.
    if (quint64(m_buffer.size()) < 16 + quint64(length)) {
        return std::nullopt;
    }
    frame.payload = m_buffer.mid(16, length);
    m_buffer.remove(0, 16 + qsizetype(length));
    return frame;
}

std::optional<DeviceFrame> SimulatedDeviceConnection::readFrame(std::chrono::milliseconds timeout)
{
    // Fixed once, so data trickling in does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looks in the buffer first, as one read may have brought several frames.
        if (auto frame = takeFrame()) {
            return frame;
        }
        if (readMore(deadline) != ReadResult::data) {
            return std::nullopt;
        }
    }
}

bool SimulatedDeviceConnection::waitForEnd(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        switch (readMore(deadline)) {
        case ReadResult::ended:
            return true;
        case ReadResult::timeout:
            return false;
        case ReadResult::data:
            // Discards complete frames so the buffer does not grow during the wait.
            while (takeFrame()) { }
            break;
        }
    }
}

bool SimulatedDeviceConnection::hasEnded() const
{
    std::lock_guard guard(m_mutex);
    return m_ended;
}

void SimulatedDeviceConnection::close()
{
    std::lock_guard guard(m_mutex);
    // Later calls do nothing; the descriptor itself stays open until the destructor.
    if (!m_closed) {
        m_closed = true;
        // shutdown, not close: another thread may still be reading the descriptor.
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

} // namespace testsupport
