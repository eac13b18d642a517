/*
 * Splits a multipart/form-data body into parts while it arrives and passes names and content to a
 * PrintForm. read() runs a state machine: content up to a delimiter, the two bytes behind it, the
 * part's headers, then content again. The steps cut what they used off the front of the caller's
 * view, which is what ends the loop. m_pending and m_headers carry unfinished delimiters and
 * headers into the next call, so pieces must come in order. True from read() means only that
 * nothing was wrong so far; isComplete() tells whether the form was closed.
 */
#include "multipartreader.h"

#include "printform.h"

#include <algorithm>

namespace {

bool startsWithCaseInsensitive(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size()
        && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

/// The value of the parameter `name` (given with its "=") of a header value, unquoted.
std::optional<QByteArray> parameter(QByteArrayView value, QByteArrayView name)
{
    // Names are compared from the first character after a semicolon: in `form-data; filename="a";
    // name="image"` a search for `name=` passes over filename and returns image.
    qsizetype at = 0;
    while (at < value.size()) {
        const qsizetype semicolon = value.indexOf(';', at);
        if (semicolon < 0) {
            return std::nullopt;
        }
        QByteArrayView rest = value.sliced(semicolon + 1).trimmed();
        if (startsWithCaseInsensitive(rest, name)) {
            rest = rest.sliced(name.size());
            if (rest.startsWith('"')) {
                const qsizetype close = rest.indexOf('"', 1);
                // A quote that is never closed counts as a missing parameter, while `""` gives an
                // empty value.
                return close < 0 ? std::nullopt : std::optional(rest.sliced(1, close - 1).toByteArray());
            }
            // rest reaches to the end of the header, so an unquoted value has to be cut here:
            // `AbC; charset=x` gives AbC.
            qsizetype end = 0;
            while (end < rest.size() && rest[end] != ';' && rest[end] != ' ' && rest[end] != '\t') {
                ++end;
            }
            return rest.first(end).toByteArray();
        }
        at = semicolon + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> MultipartReader::boundary(QByteArrayView contentType)
{
    const QByteArrayView type = contentType.trimmed();
    if (!startsWithCaseInsensitive(type, "multipart/form-data")) {
        return std::nullopt;
    }
    const QByteArrayView afterType = type.sliced(qstrlen("multipart/form-data")).trimmed();
    // Refuses longer type names that merely begin alike, such as "multipart/form-database".
    if (!afterType.isEmpty() && !afterType.startsWith(';')) {
        return std::nullopt;
    }
    std::optional<QByteArray> value = parameter(type, "boundary=");
    // The limit also bounds what is held between pieces: 200 characters make a delimiter of 204
    // bytes, of which at most 203 wait in m_pending.
    if (!value || value->isEmpty() || value->size() > 200) {
        return std::nullopt;
    }
    return value;
}

MultipartReader::MultipartReader(const QByteArray &boundary, PrintForm &form)
    : m_form(form)
    , m_delimiter("\r\n--" + boundary)
    // The first boundary has no line break in front of it: the body reads as if it had one.
    , m_pending("\r\n")
{ }

bool MultipartReader::read(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        switch (m_state) {
        case State::preamble:
        case State::body:
            readContent(bytes);
            break;
        case State::afterDelimiter:
            readAfterDelimiter(bytes);
            break;
        case State::headers:
            readHeaders(bytes);
            break;
        case State::done:
            return true;
        case State::malformed:
            return false;
        }
    }
    return m_state != State::malformed;
}

qsizetype MultipartReader::delimiterPrefixAtEnd(QByteArrayView bytes) const
{
    // Only a "\r" can begin a delimiter: look back from the last ones near the end.
    const qsizetype from = std::max<qsizetype>(0, bytes.size() - (m_delimiter.size() - 1));
    // The earliest match is the longest, so no part of a possible delimiter is given away as
    // content. With the boundary X the delimiter is "\r\n--X"; for "ab\r\n-" the search starts at
    // 1, finds the "\r" at 2 and returns 3.
    for (qsizetype at = bytes.indexOf('\r', from); at >= 0; at = bytes.indexOf('\r', at + 1)) {
        const QByteArrayView tail = bytes.sliced(at);
        if (QByteArrayView(m_delimiter).startsWith(tail)) {
            return tail.size();
        }
    }
    return 0;
}

void MultipartReader::emitContent(QByteArrayView bytes)
{
    // Text before the first delimiter takes the same path as a part's content and is dropped here.
    if (m_state == State::body && !bytes.isEmpty()) {
        m_form.appendToPart(bytes);
    }
}

void MultipartReader::delimiterFound()
{
    m_state = State::afterDelimiter;
    m_headers.clear();
}

void MultipartReader::readContent(QByteArrayView &bytes)
{
    if (!m_pending.isEmpty()) {
        // A delimiter may have begun in the last piece: join a delimiter's length of this one to it.
        const qsizetype taken = std::min(bytes.size(), m_delimiter.size());
        m_pending.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        // m_pending held less than a whole delimiter, so one that began there is complete now
        // unless the piece itself ran out.
        const qsizetype found = m_pending.indexOf(m_delimiter);
        if (found >= 0) {
            emitContent(QByteArrayView(m_pending).first(found));
            // A copy, because m_pending is cleared next and the nested read() may fill it anew.
            const QByteArray rest = m_pending.sliced(found + m_delimiter.size());
            m_pending.clear();
            delimiterFound();
            // What followed the delimiter is read before the rest of the piece.
            if (!read(rest)) {
                // Dropping the piece ends the loop in the outer read(), which then reports the
                // malformed state.
                bytes = {};
            }
            return;
        }
        const qsizetype keep = delimiterPrefixAtEnd(m_pending);
        // Bytes that turned out not to begin a delimiter are content after all and go out now, in
        // order, before the rest of the piece.
        emitContent(QByteArrayView(m_pending).first(m_pending.size() - keep));
        m_pending = m_pending.right(keep);
        return;
    }
    const qsizetype found = bytes.indexOf(m_delimiter);
    if (found >= 0) {
        emitContent(bytes.first(found));
        bytes = bytes.sliced(found + m_delimiter.size());
        delimiterFound();
        return;
    }
    const qsizetype keep = delimiterPrefixAtEnd(bytes);
    emitContent(bytes.first(bytes.size() - keep));
    m_pending = bytes.last(keep).toByteArray();
    bytes = {};
}

void MultipartReader::readAfterDelimiter(QByteArrayView &bytes)
{
    // "--" closes the form, a line break begins the next part's headers.
    const qsizetype taken = std::min(bytes.size(), 2 - m_headers.size());
    m_headers.append(bytes.first(taken));
    bytes = bytes.sliced(taken);
    // The two bytes can arrive in separate pieces; m_headers holds the first until the second
    // comes.
    if (m_headers.size() < 2) {
        return;
    }
    if (m_headers == "--") {
        m_state = State::done;
    } else if (m_headers == "\r\n") {
        m_state = State::headers;
    } else {
        m_state = State::malformed;
    }
    // The line break stays: a part without headers ends them with its first "\r\n".
}

void MultipartReader::readHeaders(QByteArrayView &bytes)
{
    const qsizetype before = m_headers.size();
    // Never negative: m_headers enters this state with 2 bytes, and reaching the limit without an
    // end leaves it as malformed.
    const qsizetype taken = std::min(bytes.size(), kMaxPartHeaderSize + 4 - before);
    m_headers.append(bytes.first(taken));
    // Up to three bytes of the blank line may have come with earlier pieces, so the search steps
    // back that far instead of starting over.
    const qsizetype end = m_headers.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
    if (end < 0) {
        bytes = bytes.sliced(taken);
        if (m_headers.size() >= kMaxPartHeaderSize + 4) {
            m_state = State::malformed;
        }
        return;
    }
    // Positions count from the start of m_headers, the piece from `before`: with "\r\n" held and
    // "\r\nabc" arriving, end is 0 and 0 + 4 - 2 = 2 bytes are skipped, leaving "abc".
    bytes = bytes.sliced(end + 4 - before);
    std::optional<QByteArray> name;
    const QByteArrayView block = QByteArrayView(m_headers).first(end);
    for (qsizetype at = 0; at < block.size();) {
        qsizetype lineEnd = block.indexOf("\r\n", at);
        // The last line has no break of its own, as the block stops before the blank line.
        if (lineEnd < 0) {
            lineEnd = block.size();
        }
        const QByteArrayView line = block.sliced(at, lineEnd - at);
        at = lineEnd + 2;
        if (startsWithCaseInsensitive(line, "Content-Disposition:")) {
            const QByteArrayView value = line.sliced(qstrlen("Content-Disposition:")).trimmed();
            if (startsWithCaseInsensitive(value, "form-data")) {
                name = parameter(value, "name=");
            }
        }
    }
    // block points into m_headers and must not be used from here on; name is a copy of its own.
    m_headers.clear();
    m_form.beginPart(name ? QByteArrayView(*name) : QByteArrayView());
    m_state = State::body;
}
