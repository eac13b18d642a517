#pragma once

#include "usbprintserverbasemessagehandler.h"

class USBPrintServerInfo;

/// Replies to a handshake frame, on the executor, with the server's name at the moment the frame arrived,
/// under the frame's tag. The device's payload is not read. Any thread.
class USBPrintHandshakeMessageHandler final : public USBPrintServerBaseMessageHandler
{
public:
    USBPrintHandshakeMessageHandler(Executor executor, std::shared_ptr<const Serializer> serializer,
        std::shared_ptr<const Deserializer> deserializer, std::shared_ptr<USBPrintServerInfo> serverInfo);

    const std::shared_ptr<USBPrintServerInfo> &serverInfo() const { return m_serverInfo; }

    void handleFrame(const std::shared_ptr<USBChannel> &channel, USBPrintServer::USBFrameType frameType,
        quint32 tag, const std::optional<QByteArray> &payload) override;

private:
    std::shared_ptr<USBPrintServerInfo> m_serverInfo;
};
