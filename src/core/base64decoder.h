#pragma once

#include "result.h"

#include <QByteArray>
#include <QByteArrayView>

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
