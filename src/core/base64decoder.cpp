#include "base64decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// Marks a character outside the alphabet; the values of the alphabet's characters stay below it.
constexpr quint8 kNotInAlphabet = 0x80;

constexpr std::array<quint8, 256> makeValues()
{
    std::array<quint8, 256> values {};
    values.fill(kNotInAlphabet);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        values[quint8(alphabet[i])] = quint8(i);
    }
    return values;
}

/// Each character's 6 bits, or kNotInAlphabet ("=" included: padding is handled apart).
constexpr std::array<quint8, 256> kValues = makeValues();

/// Decodes `groups` groups of 4 characters without padding; false when one of them is outside the alphabet.
/// Checked once at the end rather than per group: the loop stays free of branches, and a text that fails is
/// thrown away whole anyway.
bool decodeGroups(const uchar *in, qsizetype groups, uchar *out)
{
    quint32 seen = 0;
    for (qsizetype i = 0; i < groups; ++i, in += 4, out += 3) {
        const quint32 a = kValues[in[0]];
        const quint32 b = kValues[in[1]];
        const quint32 c = kValues[in[2]];
        const quint32 d = kValues[in[3]];
        seen |= a | b | c | d;
        const quint32 bits = a << 18 | b << 12 | c << 6 | d;
        out[0] = uchar(bits >> 16);
        out[1] = uchar(bits >> 8);
        out[2] = uchar(bits);
    }
    return (seen & kNotInAlphabet) == 0;
}

} // namespace

Result<QByteArray, Base64Decoder::Failure> Base64Decoder::decode(QByteArrayView text)
{
    if (text.isEmpty()) {
        return QByteArray();
    }
    const auto *begin = reinterpret_cast<const uchar *>(text.data());
    const auto *end = begin + text.size();

    // The pairs are counted first, so that the length is checked and the buffer allocated at its final size
    // before any decoding; a text without "\r" (the usual case) costs a single memchr here.
    qsizetype pairs = 0;
    bool carriageReturns = false;
    for (const uchar *at = begin; (at = static_cast<const uchar *>(std::memchr(at, '\r', end - at))); ++at) {
        carriageReturns = true;
        if (at + 1 < end && at[1] == '\n') {
            ++pairs;
        }
    }
    const qsizetype length = text.size() - 2 * pairs;
    if (length % 4 != 0) {
        return Failure::LengthNotMultipleOfFour;
    }
    if (length == 0) {
        return QByteArray();
    }

    // The padding: how many of the last two characters, pairs aside, are "=". Anything amiss with them
    // (a "=" before a character of the alphabet) fails when the last group is decoded.
    int padding = 0;
    for (const uchar *at = end; padding < 2 && at > begin;) {
        if (at - begin >= 2 && at[-1] == '\n' && at[-2] == '\r') {
            at -= 2;
        } else if (*--at == '=') {
            ++padding;
        } else {
            break;
        }
    }

    QByteArray bytes(length / 4 * 3 - padding, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    qsizetype groupsBeforeLast = length / 4 - 1;
    // A group split by a pair, and at the end the last group, which may hold the padding.
    uchar group[4];
    int collected = 0;
    for (const uchar *at = begin; at < end;) {
        const uchar *lineEnd = end;
        if (carriageReturns) {
            if (const void *found = std::memchr(at, '\r', end - at)) {
                lineEnd = static_cast<const uchar *>(found);
            }
        }
        while (at < lineEnd) {
            if (collected == 0 && groupsBeforeLast > 0 && lineEnd - at >= 4) {
                const qsizetype groups = std::min<qsizetype>((lineEnd - at) / 4, groupsBeforeLast);
                if (!decodeGroups(at, groups, out)) {
                    return Failure::NotStrictBase64;
                }
                at += groups * 4;
                out += groups * 3;
                groupsBeforeLast -= groups;
                continue;
            }
            // The length was counted: the characters left never overflow the last group.
            group[collected++] = *at++;
            if (collected == 4 && groupsBeforeLast > 0) {
                if (!decodeGroups(group, 1, out)) {
                    return Failure::NotStrictBase64;
                }
                out += 3;
                --groupsBeforeLast;
                collected = 0;
            }
        }
        if (lineEnd < end) {
            if (lineEnd + 1 == end || lineEnd[1] != '\n') {
                return Failure::NotStrictBase64; // a lone "\r"
            }
            at = lineEnd + 2;
        }
    }
    Q_ASSERT(collected == 4 && groupsBeforeLast == 0);

    const quint32 a = kValues[group[0]];
    const quint32 b = kValues[group[1]];
    const quint32 c = padding == 2 ? 0 : kValues[group[2]];
    const quint32 d = padding >= 1 ? 0 : kValues[group[3]];
    if (((a | b | c | d) & kNotInAlphabet) != 0) {
        return Failure::NotStrictBase64;
    }
    const quint32 bits = a << 18 | b << 12 | c << 6 | d;
    out[0] = uchar(bits >> 16);
    if (padding < 2) {
        out[1] = uchar(bits >> 8);
    }
    if (padding < 1) {
        out[2] = uchar(bits);
    }
    return bytes;
}

Base64StreamDecoder::Base64StreamDecoder(qsizetype expectedTextSize)
{
    reserveFor(expectedTextSize / 4 * 3 + 3);
}

void Base64StreamDecoder::reserveFor(qsizetype bytes)
{
    if (bytes > m_bytes.size()) {
        m_bytes.resize(std::max(bytes, 2 * m_bytes.size()));
    }
}

void Base64StreamDecoder::decodeCharacter(uchar character)
{
    if (m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        if (character != '\n') {
            m_failure = Base64Decoder::Failure::NotStrictBase64; // a lone "\r"
        }
        return;
    }
    if (character == '\r') {
        m_afterCarriageReturn = true;
        return;
    }
    const bool ended = m_padding > 0 && m_characters == 0;
    if (character == '=') {
        // Only the last one or two characters of the text may be padding.
        if (ended || m_characters < 2) {
            m_failure = Base64Decoder::Failure::NotStrictBase64;
            return;
        }
        ++m_padding;
        m_bits <<= 6;
    } else {
        const quint32 value = kValues[character];
        if (ended || m_padding > 0 || (value & kNotInAlphabet) != 0) {
            m_failure = Base64Decoder::Failure::NotStrictBase64;
            return;
        }
        m_bits = m_bits << 6 | value;
    }
    if (++m_characters < 4) {
        return;
    }
    reserveFor(m_size + 3);
    auto *out = reinterpret_cast<uchar *>(m_bytes.data()) + m_size;
    out[0] = uchar(m_bits >> 16);
    out[1] = uchar(m_bits >> 8);
    out[2] = uchar(m_bits);
    m_size += 3 - m_padding;
    m_bits = 0;
    m_characters = 0;
}

bool Base64StreamDecoder::append(QByteArrayView text)
{
    const auto *at = reinterpret_cast<const uchar *>(text.data());
    const auto *end = at + text.size();
    // Where a run of groups failed at once: up to there, character by character.
    const uchar *carefulUntil = at;
    while (at < end && !m_failure) {
        if (m_characters == 0 && m_padding == 0 && !m_afterCarriageReturn && at >= carefulUntil) {
            // Whole groups up to the next "\r" at once, but the last one, which may hold the padding; that
            // one, and a run with a wrong character, go through the careful path, which finds what is wrong.
            const void *found = std::memchr(at, '\r', size_t(end - at));
            const uchar *lineEnd = found ? static_cast<const uchar *>(found) : end;
            const qsizetype groups = (lineEnd - at) / 4 - 1;
            if (groups > 0) {
                reserveFor(m_size + groups * 3);
                if (decodeGroups(at, groups, reinterpret_cast<uchar *>(m_bytes.data()) + m_size)) {
                    at += groups * 4;
                    m_size += groups * 3;
                    continue;
                }
                carefulUntil = at + groups * 4;
            }
        }
        decodeCharacter(*at++);
    }
    return !m_failure;
}

Result<QByteArray, Base64Decoder::Failure> Base64StreamDecoder::finish()
{
    if (m_failure) {
        return *m_failure;
    }
    if (m_afterCarriageReturn) {
        return Base64Decoder::Failure::NotStrictBase64;
    }
    if (m_characters != 0) {
        return Base64Decoder::Failure::LengthNotMultipleOfFour;
    }
    QByteArray bytes = std::move(m_bytes);
    bytes.truncate(m_size);
    m_size = 0;
    return bytes;
}
