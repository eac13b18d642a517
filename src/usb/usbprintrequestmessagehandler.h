#pragma once

#include "printserver.h"
#include "usbprintserverbasemessagehandler.h"

#include <mutex>

/// Serves print-request frames: decodes the payload on the executor, hands the PrintRequest to the installed
/// handler, and replies under the frame's tag with `printSuccess` or an `error` frame once the handler's task
/// has ended. Any thread; the handler closure is replaced and read whole under its own lock.
class USBPrintRequestMessageHandler final : public USBPrintServerBaseMessageHandler
{
public:
    USBPrintRequestMessageHandler(Executor executor, std::shared_ptr<const Serializer> serializer,
        std::shared_ptr<const Deserializer> deserializer);

    /// The installed print-request handler; empty until the server installs one.
    std::optional<PrintRequestHandler> handlerClosure() const;
    void setHandlerClosure(std::optional<PrintRequestHandler> handlerClosure);

    void handleFrame(const std::shared_ptr<USBChannel> &channel, USBPrintServer::USBFrameType frameType,
        quint32 tag, const std::optional<QByteArray> &payload) override;

private:
    mutable std::mutex m_mutex;
    std::optional<PrintRequestHandler> m_handlerClosure;
};
