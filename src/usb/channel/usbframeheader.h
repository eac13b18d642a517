#pragma once

#include "error.h"

#include <QByteArray>

#include <array>
#include <optional>

/// The 16-byte header in front of every frame on a channel: four unsigned 32-bit big-endian fields, version
/// (always 1), type, tag and payload length; the payload follows. See ../protocol/PROTOCOL.md. A plain value;
/// any thread.
class USBFrameHeader
{
public:
    static constexpr int kSize = 16;
    static constexpr quint32 kVersion = 1;
    /// The largest payload a channel accepts: far above any photo, far below what would hurt to allocate.
    static constexpr quint32 kMaxPayloadLength = 64u * 1024u * 1024u;

    USBFrameHeader() = default;
    USBFrameHeader(quint32 version, quint32 type, quint32 tag, quint32 payloadLength)
        : m_version(version)
        , m_type(type)
        , m_tag(tag)
        , m_payloadLength(payloadLength)
    { }

    /// Reads the four fields from exactly kSize bytes.
    static USBFrameHeader decode(const std::array<char, kSize> &bytes);
    std::array<char, kSize> encode() const;

    /// Why a channel must not go on reading after this header: an unknown version, or a payload over the
    /// limit. Nothing when the header is acceptable. Checked before anything is allocated for the payload.
    std::optional<Error> validate() const;

    quint32 version() const { return m_version; }
    quint32 type() const { return m_type; }
    quint32 tag() const { return m_tag; }
    quint32 payloadLength() const { return m_payloadLength; }

private:
    quint32 m_version = kVersion;
    quint32 m_type = 0;
    quint32 m_tag = 0;
    quint32 m_payloadLength = 0;
};
