#pragma once

#include "executor.h"
#include "jsondeserializer.h"
#include "jsonserializer.h"
#include "usbchanneldelegate.h"
#include "usbprintserver.h"

#include <functional>
#include <map>

class RequestLedger;
class USBPrintHandshakeMessageHandler;
class USBPrintRequestMessageHandler;
class USBPrintServerInfo;
class USBPrintServerMessageHandler;

/// Receives the callbacks of every channel of one USB print server: hands each frame to the message handler
/// of its type (or answers `unsupportedFrameType`), and passes channel ends to the server. Fixed after
/// construction except `channelCloseHandler`, which the server sets once before any channel exists. Any
/// thread.
class USBPrintServerChannelDelegate final : public USBChannelDelegate
{
public:
    using ChannelCloseHandler = std::function<void(
        const std::shared_ptr<USBChannel> &channel, const std::optional<::Error> &error)>;
    using MessageHandlerMap
        = std::map<USBPrintServer::USBFrameType, std::shared_ptr<USBPrintServerMessageHandler>>;

    /// `ledger` counts the print requests (one of the delegate's own when null).
    USBPrintServerChannelDelegate(std::shared_ptr<USBPrintServerInfo> info, Executor executor,
        std::shared_ptr<RequestLedger> ledger = nullptr);

    const Executor &executor() const { return m_executor; }
    const std::shared_ptr<const JSONSerializer> &serializer() const { return m_serializer; }
    const std::shared_ptr<const JSONDeserializer> &deserializer() const { return m_deserializer; }
    const std::shared_ptr<USBPrintRequestMessageHandler> &printRequestHandler() const
    {
        return m_printRequestHandler;
    }
    /// Exactly two entries: handshake and printRequest.
    const MessageHandlerMap &messageHandlerMap() const { return m_messageHandlerMap; }
    void setChannelCloseHandler(ChannelCloseHandler handler) { m_channelCloseHandler = std::move(handler); }

    void frameReceived(const std::shared_ptr<USBChannel> &channel, quint32 type, quint32 tag,
        const std::optional<QByteArray> &payload) override;
    void frameBegan(const std::shared_ptr<USBChannel> &channel, quint32 type, quint32 tag) override;
    void channelEnded(
        const std::shared_ptr<USBChannel> &channel, const std::optional<::Error> &error) override;

private:
    Executor m_executor;
    std::shared_ptr<const JSONSerializer> m_serializer;
    std::shared_ptr<const JSONDeserializer> m_deserializer;
    ChannelCloseHandler m_channelCloseHandler;
    std::shared_ptr<USBPrintRequestMessageHandler> m_printRequestHandler;
    MessageHandlerMap m_messageHandlerMap;
};
