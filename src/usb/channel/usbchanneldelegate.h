#pragma once

#include "error.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>

class USBChannel;

/// Receives the callbacks of channels: every frame read from the device, and the end of the channel. Called
/// on the channel's own thread, one callback at a time per channel; callbacks of different channels may
/// overlap.
class USBChannelDelegate
{
public:
    virtual ~USBChannelDelegate() = default;

    /// A frame arrived. `payload` is absent when the frame carried none; its bytes stay readable for as long
    /// as the QByteArray (implicitly shared, never copied here) is held.
    virtual void frameReceived(const std::shared_ptr<USBChannel> &channel, quint32 type, quint32 tag,
        const std::optional<QByteArray> &payload)
        = 0;
    /// A frame with a payload has begun: its header is read, its payload is still to come. Nothing by
    /// default.
    virtual void frameBegan(const std::shared_ptr<USBChannel> &channel, quint32 type, quint32 tag)
    {
        Q_UNUSED(channel);
        Q_UNUSED(type);
        Q_UNUSED(tag);
    }
    /// The channel ended: `error` is absent when it ended in order (closed by either side at a frame
    /// boundary).
    virtual void channelEnded(const std::shared_ptr<USBChannel> &channel, const std::optional<Error> &error)
        = 0;
};
