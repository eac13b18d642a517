/*
 * Routes incoming frames by type number through a map filled once in the constructor. The print
 * request handler is also kept as a typed member, because it must hear of a frame's header and of
 * a channel's end as well as of the complete frame.
 */
#include "usbprintserverchanneldelegate.h"

#include "usbprinthandshakemessagehandler.h"
#include "usbprintrequestmessagehandler.h"

// Members are initialized in declaration order, so the executor and both codecs must stay declared
// before the print request handler that is built from them.
USBPrintServerChannelDelegate::USBPrintServerChannelDelegate(
    std::shared_ptr<USBPrintServerInfo> info, Executor executor, std::shared_ptr<RequestLedger> ledger)
    : m_executor(std::move(executor))
    , m_serializer(std::make_shared<const JSONSerializer>())
    , m_deserializer(std::make_shared<const JSONDeserializer>())
    , m_printRequestHandler(std::make_shared<USBPrintRequestMessageHandler>(
          m_executor, m_serializer, m_deserializer, std::move(ledger)))
{
    using FrameType = USBPrintServer::USBFrameType;
    m_messageHandlerMap.emplace(FrameType::handshake,
        std::make_shared<USBPrintHandshakeMessageHandler>(
            m_executor, m_serializer, m_deserializer, std::move(info)));
    m_messageHandlerMap.emplace(FrameType::printRequest, m_printRequestHandler);
}

void USBPrintServerChannelDelegate::frameReceived(const std::shared_ptr<USBChannel> &channel, quint32 type,
    quint32 tag, const std::optional<QByteArray> &payload)
{
    using FrameType = USBPrintServer::USBFrameType;
    // Being in range is not enough: 422 passes this test but has no map entry, so it ends in the
    // same error reply as 500.
    if (type >= quint32(FrameType::handshake) && type <= quint32(FrameType::printSuccess)) {
        const auto found = m_messageHandlerMap.find(FrameType(type));
        if (found != m_messageHandlerMap.end()) {
            found->second->handleFrame(channel, FrameType(type), tag, payload);
            return;
        }
    }
    // The reply reuses the rejected frame's tag, which ties the error to that frame.
    USBPrintServerBaseMessageHandler::sendMessage(
        channel, USBPrintServer::Error::unsupportedFrameType(type), FrameType::error, tag, *m_serializer);
}

void USBPrintServerChannelDelegate::frameBegan(
    const std::shared_ptr<USBChannel> &channel, quint32 type, quint32 tag)
{
    if (type == quint32(USBPrintServer::USBFrameType::printRequest)) {
        m_printRequestHandler->frameBegan(channel, tag);
    }
}

void USBPrintServerChannelDelegate::channelEnded(
    const std::shared_ptr<USBChannel> &channel, const std::optional<::Error> &error)
{
    m_printRequestHandler->channelEnded(channel);
    // Calling an empty std::function would throw, so the close handler is optional.
    if (m_channelCloseHandler) {
        m_channelCloseHandler(channel, error);
    }
}
