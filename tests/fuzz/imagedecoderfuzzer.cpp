// Fuzzes ImageDecoder::decodeImage. The first input byte picks the mode:
//  - bit 0 clear: the rest is an image file; it is base64-encoded here (with "\r\n" every 76 characters when
//    bit 1 is set, as MIME writes it) and the decoded image must equal what QImageReader reads from the file
//    itself, upright;
//  - bit 0 set: the rest is handed over as the base64 text itself, to reach the text checks.
#include "fuzzcheck.h"
#include "imagedecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const ImageDecoder decoder;

    if (mode & 1) {
        const std::optional<QImage> image = decoder.decodeImage(rest);
        if (image) {
            FUZZ_CHECK(!image->isNull());
            // Accepted text is whole 4-character groups once the "\r\n" pairs are gone.
            QByteArray stripped = rest;
            stripped.replace("\r\n", "");
            FUZZ_CHECK(stripped.size() % 4 == 0);
        }
        return 0;
    }

    QByteArray base64 = rest.toBase64();
    if (mode & 2) {
        QByteArray wrapped;
        for (qsizetype at = 0; at < base64.size(); at += 76) {
            wrapped += base64.mid(at, 76) + "\r\n";
        }
        base64 = wrapped;
    }
    const std::optional<QImage> image = decoder.decodeImage(base64);

    QByteArray file = rest;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage reference = reader.read();
    FUZZ_CHECK(image.has_value() == !reference.isNull());
    if (image) {
        FUZZ_CHECK(*image == reference);
    }
    return 0;
}
