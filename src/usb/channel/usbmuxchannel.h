#pragma once

#include "usbchannel.h"
#include "usbchanneldelegate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class USBHub;

/// A channel to a port on a device, through usbmuxd. Each channel has one thread of its own, started by
/// `connect`: it opens the connection, runs the completion, then reads frames and writes the queued ones, and
/// delivers every callback. Its operations may be called from any thread and never wait for the device.
///
/// Lifetime: hold it in a std::shared_ptr (use create). Callbacks hold it only while they run; once the last
/// owner lets it go the channel closes and its thread ends without further callbacks.
class USBMuxChannel final : public USBChannel
{
public:
    using ConnectCompletion = std::function<void(const std::optional<Error> &error)>;

    /// How long a frame may take from its first byte to its last: a device that stops inside a header or a
    /// payload ends its channel with USBChannelError::frameTimedOut instead of holding it open for ever. A
    /// payload's time counts from when its room in the memory budget was granted.
    static constexpr std::chrono::milliseconds kFrameTimeout { 30000 };

    /// An unconnected channel whose callbacks go to `delegate` (held weakly).
    static std::shared_ptr<USBMuxChannel> create(
        std::weak_ptr<USBChannelDelegate> delegate, std::chrono::milliseconds frameTimeout = kFrameTimeout);
    ~USBMuxChannel() override;
    USBMuxChannel(const USBMuxChannel &) = delete;
    USBMuxChannel &operator=(const USBMuxChannel &) = delete;

    /// Connects to `port` on the device `deviceID` through `hub`. `completion` runs exactly once, on the
    /// channel's thread and never inside this call: without an error once connected (before the first frame
    /// is delivered), or with the reason it failed. A channel connects once; a second call, or a close before
    /// the connection is made, completes with USBChannelError::cancelled. A channel that never connected ends
    /// with no callback.
    void connect(quint16 port, USBHub &hub, quint32 deviceID, ConnectCompletion completion);

    void sendFrame(quint32 type, quint32 tag, std::optional<QByteArray> payload) override;
    void close() override;
    void setReadingPaused(bool paused) override;
    QVariant userInfo() const override;
    void setUserInfo(const QVariant &userInfo) override;
    QString typeName() const override;

    struct State;

private:
    USBMuxChannel(std::weak_ptr<USBChannelDelegate> delegate, std::chrono::milliseconds frameTimeout);

    std::shared_ptr<State> m_state;
    std::weak_ptr<USBMuxChannel> m_self;
    std::thread m_thread;
};
