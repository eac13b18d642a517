/*
 * Answers a handshake frame with the server's name and any other frame type with an internal
 * error, both under the incoming tag.
 */
#include "usbprinthandshakemessagehandler.h"

#include "usbjsonhandshakeresponse.h"
#include "usbprintserverinfo.h"

USBPrintHandshakeMessageHandler::USBPrintHandshakeMessageHandler(Executor executor,
    std::shared_ptr<const Serializer> serializer, std::shared_ptr<const Deserializer> deserializer,
    std::shared_ptr<USBPrintServerInfo> serverInfo)
    : USBPrintServerBaseMessageHandler(std::move(executor), std::move(serializer), std::move(deserializer))
    , m_serverInfo(std::move(serverInfo))
{ }

void USBPrintHandshakeMessageHandler::handleFrame(const std::shared_ptr<USBChannel> &channel,
    USBPrintServer::USBFrameType frameType, quint32 tag, const std::optional<QByteArray> &)
{
    using FrameType = USBPrintServer::USBFrameType;
    if (frameType != FrameType::handshake) {
        sendMessage(channel, USBPrintServer::Error::internalError(), FrameType::error, tag, *serializer());
        return;
    }
    // Read before the hop to the executor, so that a rename in between does not change this reply.
    // The closure captures what it needs and does not depend on this handler still existing.
    const QString name = m_serverInfo->name();
    executor().execute([channel, name, tag, serializer = serializer()] {
        sendMessage(channel, USBJSONHandshakeResponse(name), FrameType::handshake, tag, *serializer);
    });
}
