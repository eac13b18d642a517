#pragma once

#include "error.h"

/// The errors of the USB channel kit: a connection that could not be made, and the reasons a channel ended
/// that were not an orderly close. Any thread.
class USBChannelError
{
public:
    static constexpr const char *kDomain = "USBChannel.Error";
    enum class Code
    {
        connectFailed = 0,
        cancelled = 1,
        unsupportedFrameVersion = 2,
        payloadTooLarge = 3,
        connectionLost = 4,
        truncatedFrame = 5,
        frameTimedOut = 6,
    };

    /// usbmuxd could not open a connection to `port` on the device; `reason` says why.
    static Error connectFailed(quint32 deviceID, quint16 port, const QString &reason);
    /// The channel was closed, or asked to connect a second time, before its connection was made.
    static Error cancelled();
    static Error unsupportedFrameVersion(quint32 version);
    static Error payloadTooLarge(quint32 length, quint32 limit);
    static Error connectionLost(const QString &reason);
    static Error truncatedFrame();
    /// A frame's payload did not arrive within `seconds` of its header.
    static Error frameTimedOut(int seconds);
};
