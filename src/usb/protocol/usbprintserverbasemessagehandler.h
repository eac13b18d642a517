#pragma once

#include "deserializer.h"
#include "executor.h"
#include "serializer.h"
#include "usbprintservermessagehandler.h"

/// What both message handlers share: where their asynchronous steps run, and how payloads are made and read.
/// Fixed at construction; any thread.
class USBPrintServerBaseMessageHandler : public USBPrintServerMessageHandler
{
public:
    const Executor &executor() const { return m_executor; }
    const std::shared_ptr<const Serializer> &serializer() const { return m_serializer; }
    const std::shared_ptr<const Deserializer> &deserializer() const { return m_deserializer; }

    /// The one way a JSON payload frame leaves the server: serializes `message` and sends one frame of
    /// `frameType` under `tag` on `channel`, without waiting. When serializing fails nothing is sent and a
    /// warning is logged under framelight.usb.
    static void sendMessage(const std::shared_ptr<USBChannel> &channel, const USBJSONEncodable &message,
        USBPrintServer::USBFrameType frameType, quint32 tag, const Serializer &serializer);

protected:
    USBPrintServerBaseMessageHandler(Executor executor, std::shared_ptr<const Serializer> serializer,
        std::shared_ptr<const Deserializer> deserializer)
        : m_executor(std::move(executor))
        , m_serializer(std::move(serializer))
        , m_deserializer(std::move(deserializer))
    { }

private:
    Executor m_executor;
    std::shared_ptr<const Serializer> m_serializer;
    std::shared_ptr<const Deserializer> m_deserializer;
};
