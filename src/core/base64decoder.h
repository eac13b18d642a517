#pragma once

#include "result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

/// Strict base64 as the capture apps send it: the standard alphabet ("+" and "/") with "=" padding, possibly
/// broken into lines by "\r\n" pairs. Stateless; any thread.
class Base64Decoder
{
public:
    enum class Failure
    {
        /// Without its "\r\n" pairs, the text is not whole groups of 4 characters. A missing "=" padding is
        /// one of these (QByteArray::fromBase64Encoding would take it): the padding is part of what the apps
        /// send.
        LengthNotMultipleOfFour,
        /// A character outside the alphabet (a lone "\r" or "\n", a space, "-" or "_" included), or "="
        /// anywhere but as the last one or two characters.
        NotStrictBase64,
    };

    /// The bytes that `text` encodes. Every "\r\n" pair is skipped wherever it is, also inside a group or its
    /// padding; nothing else is. Bits left over in the last group are ignored ("QR==" is "A", like "QQ=="),
    /// as QByteArray::fromBase64Encoding does in its strict mode. Decoded in one pass through a 256-entry
    /// table, into a buffer allocated once at the final size: a memchr for "\r" beforehand counts the pairs.
    static Result<QByteArray, Failure> decode(QByteArrayView text);
};

/// The same strict base64 as Base64Decoder, decoded while the text arrives in pieces of any size, so that the
/// text is never held whole: only the bytes are kept, in a buffer sized once from the expected length of the
/// text. Used by one thread at a time.
class Base64StreamDecoder
{
public:
    /// Room for the bytes of `expectedTextSize` characters is taken at once (untouched until written); more
    /// text makes the buffer grow.
    explicit Base64StreamDecoder(qsizetype expectedTextSize = 0);

    /// Decodes the next piece of the text. False once the text is not strict base64; later pieces are
    /// ignored.
    bool append(QByteArrayView text);
    /// The bytes of the whole text, or why it is not strict base64; the decoder is spent afterwards.
    Result<QByteArray, Base64Decoder::Failure> finish();

private:
    void reserveFor(qsizetype bytes);
    void decodeCharacter(uchar character);

    QByteArray m_bytes;
    qsizetype m_size = 0;
    quint32 m_bits = 0;
    int m_characters = 0; // in the current group, padding included
    int m_padding = 0;
    bool m_afterCarriageReturn = false;
    std::optional<Base64Decoder::Failure> m_failure;
};
