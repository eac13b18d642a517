/*
 * Turns a message into payload bytes through the given serializer and hands them to the channel as
 * a single frame under the caller's tag.
 */
#include "usbprintserverbasemessagehandler.h"

#include "usbchannel.h"
#include "usblog.h"

void USBPrintServerBaseMessageHandler::sendMessage(const std::shared_ptr<USBChannel> &channel,
    const USBJSONEncodable &message, USBPrintServer::USBFrameType frameType, quint32 tag,
    const Serializer &serializer)
{
    Result<QByteArray, Error> bytes = serializer.serialize(message);
    if (!bytes.hasValue()) {
        qCWarning(lcUsb).noquote() << QLatin1Char('[') + channel->typeName()
            + QLatin1String("] Warning: unable to serialize message ") + message.description()
            + QLatin1String(". ") + bytes.error().domain() + QLatin1Char(' ')
            + QString::number(bytes.error().code()) + QLatin1String(": ")
            + bytes.error().localizedDescription();
        // The caller gets no sign of this, since the function returns nothing; the device simply
        // receives no frame.
        return;
    }
    channel->sendFrame(quint32(frameType), tag, std::move(bytes.value()));
}
