#pragma once

#include "usbprintserver.h"

#include <QByteArray>

#include <memory>
#include <optional>

class USBChannel;

/// Serves the frames of one frame type. Called on the thread that delivered the frame; every outcome is a
/// frame sent on `channel`.
class USBPrintServerMessageHandler
{
public:
    virtual ~USBPrintServerMessageHandler() = default;
    virtual void handleFrame(const std::shared_ptr<USBChannel> &channel,
        USBPrintServer::USBFrameType frameType, quint32 tag, const std::optional<QByteArray> &payload)
        = 0;
};
