#include "usbchannelerror.h"

#include <QCoreApplication>

namespace {

Error makeError(USBChannelError::Code code, const QString &description)
{
    return Error(QString::fromLatin1(USBChannelError::kDomain), static_cast<qint64>(code), description);
}

} // namespace

Error USBChannelError::connectFailed(quint32 deviceID, quint16 port, const QString &reason)
{
    //: Description of a failed USB connection to the capture app; %1 is the port, %2 the device number, %3
    //: the reason
    return makeError(Code::connectFailed,
        QCoreApplication::translate("USBChannel", "Could not connect to port %1 on USB device %2: %3")
            .arg(port)
            .arg(deviceID)
            .arg(reason));
}

Error USBChannelError::cancelled()
{
    //: Description of a USB connection attempt that was given up before it completed
    return makeError(Code::cancelled,
        QCoreApplication::translate("USBChannel", "The channel was closed before it connected."));
}

Error USBChannelError::unsupportedFrameVersion(quint32 version)
{
    //: Description of the end of a USB channel whose device sent a frame of an unknown protocol version
    return makeError(Code::unsupportedFrameVersion,
        QCoreApplication::translate(
            "USBChannel", "The device sent a frame of protocol version %1; only version 1 is understood.")
            .arg(version));
}

Error USBChannelError::payloadTooLarge(quint32 length, quint32 limit)
{
    //: Description of the end of a USB channel whose device announced a frame too large to accept
    return makeError(Code::payloadTooLarge,
        QCoreApplication::translate("USBChannel",
            "The device announced a frame payload of %1 bytes, more than the limit of %2 bytes.")
            .arg(length)
            .arg(limit));
}

Error USBChannelError::connectionLost(const QString &reason)
{
    //: Description of a USB channel that failed while reading or writing; %1 is the system's reason
    return makeError(Code::connectionLost,
        QCoreApplication::translate("USBChannel", "The connection to the device was lost: %1").arg(reason));
}

Error USBChannelError::truncatedFrame()
{
    //: Description of a USB channel that ended while a frame was only partly received
    return makeError(Code::truncatedFrame,
        QCoreApplication::translate(
            "USBChannel", "The connection to the device ended in the middle of a frame."));
}

Error USBChannelError::frameTimedOut(int seconds)
{
    //: Description of a USB channel ended because a frame's payload did not arrive in time; %1 is seconds
    return makeError(Code::frameTimedOut,
        QCoreApplication::translate(
            "USBChannel", "The device did not send the rest of a frame within %1 seconds.")
            .arg(seconds));
}
