#include "imagedecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <semaphore>

namespace {

/// Decoding a 12-megapixel photo takes about 50 MB and keeps a core busy: more decodes at once than cores add
/// memory, not speed. A burst of uploads therefore decodes a few at a time, process-wide.
class DecodeSlot
{
public:
    DecodeSlot() { slots().acquire(); }
    ~DecodeSlot() { slots().release(); }
    DecodeSlot(const DecodeSlot &) = delete;
    DecodeSlot &operator=(const DecodeSlot &) = delete;

private:
    static std::counting_semaphore<> &slots()
    {
        static std::counting_semaphore<> semaphore(std::max(2, QThread::idealThreadCount()));
        return semaphore;
    }
};

} // namespace

std::optional<QImage> ImageDecoder::decodeImage(QByteArrayView base64Text) const
{
    const DecodeSlot slot;
    // Only "\r\n" pairs go; a text without them (the usual case) is decoded where it lies.
    QByteArray base64;
    qsizetype from = 0;
    for (qsizetype at; (at = base64Text.indexOf(QByteArrayView("\r\n"), from)) >= 0; from = at + 2) {
        base64.append(base64Text.sliced(from, at - from));
    }
    if (from == 0) {
        base64 = QByteArray::fromRawData(base64Text.data(), base64Text.size());
    } else {
        base64.append(base64Text.sliced(from));
    }

    // Qt's strict mode still accepts a missing "=" padding; the padding is part of the format the apps send.
    if (base64.size() % 4 != 0) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    base64 = QByteArray();

    QBuffer buffer(&decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The reader's allocation limit (QImageReader::allocationLimit) stays at Qt's default, so a small file
    // that claims a huge image is refused before any pixel memory is taken.
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}
