#pragma once

#include <QByteArray>

#include <chrono>
#include <mutex>
#include <optional>

namespace testsupport {

/// A frame as the capture app on a simulated device reads it: the four header fields and the payload bytes
/// (empty when the frame carried none).
struct DeviceFrame
{
    quint32 version = 1;
    quint32 type = 0;
    quint32 tag = 0;
    QByteArray payload;
};

/// The capture app's end of one channel to a simulated device: raw bytes, plus the frame envelope (16-byte
/// header of four big-endian unsigned 32-bit fields: version, type, tag, payload length) written out here on
/// its own, so that tests do not check the relay's frame code against itself. Thread-safe; reads are meant
/// for one thread.
class SimulatedDeviceConnection
{
public:
    SimulatedDeviceConnection(int fd, quint32 deviceID, quint16 port);
    ~SimulatedDeviceConnection();
    SimulatedDeviceConnection(const SimulatedDeviceConnection &) = delete;
    SimulatedDeviceConnection &operator=(const SimulatedDeviceConnection &) = delete;

    quint32 deviceID() const { return m_deviceID; }
    quint16 port() const { return m_port; }

    static QByteArray encodeFrame(
        quint32 type, quint32 tag, const std::optional<QByteArray> &payload, quint32 version = 1);
    /// Writes all bytes (blocking); false once the connection is gone.
    bool writeRaw(const QByteArray &bytes);
    bool writeFrame(quint32 type, quint32 tag, const std::optional<QByteArray> &payload = std::nullopt);
    /// The next frame, or nothing when none arrived in time or the connection ended.
    std::optional<DeviceFrame> readFrame(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Waits until the relay has ended the connection, dropping frames read meanwhile. True when it ended.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Whether the relay ended the connection (seen by a read).
    bool hasEnded() const;
    /// Ends the connection from the device's side, at a frame boundary (an orderly end).
    void close();

private:
    enum class ReadResult
    {
        data,
        timeout,
        ended
    };
    ReadResult readMore(std::chrono::steady_clock::time_point deadline);
    std::optional<DeviceFrame> takeFrame();

    const quint32 m_deviceID;
    const quint16 m_port;
    mutable std::mutex m_mutex;
    int m_fd;
    bool m_ended = false;
    bool m_closed = false;
    QByteArray m_buffer;
};

} // namespace testsupport
