/*
 * Converts a frame header between its four fields and their 16 big-endian bytes; decoding takes
 * whatever the bytes say, so validate has to run before the payload length is used.
 */
#include "usbframeheader.h"

#include "usbchannelerror.h"

#include <QtEndian>

USBFrameHeader USBFrameHeader::decode(const std::array<char, kSize> &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    // Bytes 00 00 01 00 at offset 12, for example, give a payload length of 256.
    return USBFrameHeader(qFromBigEndian<quint32>(data), qFromBigEndian<quint32>(data + 4),
        qFromBigEndian<quint32>(data + 8), qFromBigEndian<quint32>(data + 12));
}

std::array<char, USBFrameHeader::kSize> USBFrameHeader::encode() const
{
    std::array<char, kSize> bytes {};
    auto *data = reinterpret_cast<uchar *>(bytes.data());
    qToBigEndian<quint32>(m_version, data);
    qToBigEndian<quint32>(m_type, data + 4);
    qToBigEndian<quint32>(m_tag, data + 8);
    qToBigEndian<quint32>(m_payloadLength, data + 12);
    return bytes;
}

std::optional<Error> USBFrameHeader::validate() const
{
    if (m_version != kVersion) {
        return USBChannelError::unsupportedFrameVersion(m_version);
    }
    // The limit itself passes: a length of 67108864 is accepted, 67108865 is refused.
    if (m_payloadLength > kMaxPayloadLength) {
        return USBChannelError::payloadTooLarge(m_payloadLength, kMaxPayloadLength);
    }
    return std::nullopt;
}
