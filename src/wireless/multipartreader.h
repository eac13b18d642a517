#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

class PrintForm;

/// Reads a multipart/form-data body as it arrives, in pieces of any size, and hands each part's name and body
/// bytes to a PrintForm without holding the body itself: only a possible beginning of the next boundary, and
/// a part's headers, are kept between pieces. A part without a Content-Disposition name is handed over
/// nameless. One per request; used by one thread at a time.
class MultipartReader
{
public:
    /// The longest header block of a part.
    static constexpr qsizetype kMaxPartHeaderSize = 8 * 1024;

    /// The boundary of a "multipart/form-data" Content-Type, or nothing when the type is another one or has
    /// no boundary.
    static std::optional<QByteArray> boundary(QByteArrayView contentType);

    MultipartReader(const QByteArray &boundary, PrintForm &form);

    /// Reads the next piece of the body. False once the body is not a well-formed form; whatever follows the
    /// closing boundary is ignored.
    bool read(QByteArrayView bytes);
    /// Whether the closing boundary has been read.
    bool isComplete() const { return m_state == State::done; }

private:
    enum class State
    {
        preamble,
        body,
        afterDelimiter,
        headers,
        done,
        malformed,
    };

    void readContent(QByteArrayView &bytes);
    void delimiterFound();
    void emitContent(QByteArrayView bytes);
    void readAfterDelimiter(QByteArrayView &bytes);
    void readHeaders(QByteArrayView &bytes);
    qsizetype delimiterPrefixAtEnd(QByteArrayView bytes) const;

    PrintForm &m_form;
    // "\r\n--" and the boundary: what ends a part's body.
    QByteArray m_delimiter;
    State m_state = State::preamble;
    // The end of the bytes read so far, when it may be the beginning of a delimiter.
    QByteArray m_pending;
    QByteArray m_headers;
};
