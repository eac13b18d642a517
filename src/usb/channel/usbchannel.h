#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

/// One framed channel to the capture app on a device. Every operation may be called from any thread and
/// returns without waiting for the device; no delegate callback ever runs from inside one of them.
class USBChannel
{
public:
    virtual ~USBChannel() = default;

    /// Queues one frame for the device. No completion: a frame sent on a channel that has ended is dropped.
    virtual void sendFrame(quint32 type, quint32 tag, std::optional<QByteArray> payload) = 0;
    /// Ends the channel. A channel-ended callback may follow, never from inside this call.
    virtual void close() = 0;
    /// While paused, the channel reads nothing more from the device (a frame being read is finished and
    /// delivered; what the device sends meanwhile waits in the connection), but it goes on sending. Not
    /// paused at first.
    virtual void setReadingPaused(bool paused) = 0;

    /// A value the owner keeps with the channel (the server keeps the device number); returned unchanged.
    virtual QVariant userInfo() const = 0;
    virtual void setUserInfo(const QVariant &userInfo) = 0;

    /// The name of the channel's implementation, for diagnostics.
    virtual QString typeName() const = 0;
};
