// Fuzzes ImageDecoder::decodeImage. The first input byte picks the mode:
//  - bit 0 clear: the rest is an image file; it is base64-encoded here (with "\r\n" every 76 characters when
//    bit 1 is set, as MIME writes it) and the decoded image must equal what QImageReader reads from the file
//    itself, upright (a damaged JPEG may be refused where QImageReader reads it);
//    with bit 2 set, the decoder is told that the print needs only a share of the image ((mode >> 3) + 1
//    thirty-thirds of it in each direction): the image must then come out no larger than the file's and at
//    least as large as needed, and a file claiming more than the allocation limit must still be refused;
//  - bit 0 set: the rest is handed over as the base64 text itself, to reach the text checks.
#include "fuzzcheck.h"
#include "imagedecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const QByteArray rest
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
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
    const bool reduced = mode & 4;
    QSize needed;
    if (reduced) {
        const int share = (mode >> 3) + 1;
        ImageDecoder::setPixelsNeeded([&needed, share](const QString &, QSize upright) {
            needed = QSize(
                std::max(1, upright.width() * share / 33), std::max(1, upright.height() * share / 33));
            return std::optional<QSize>(needed);
        });
    }
    const std::optional<QImage> image = decoder.decodeImage(base64, QStringLiteral("standard"));
    ImageDecoder::setPixelsNeeded({});

    QByteArray file = rest;
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize claimed = reader.size();
    const QImage reference = reader.read();
    if (!reduced) {
        // A JPEG that ends early or holds corrupt data is refused, though Qt's reader shows it, grey where the
        // data was missing; anything else is read as Qt's readers read it.
        const bool jpeg = rest.startsWith("\xff\xd8");
        FUZZ_CHECK(image.has_value() == !reference.isNull() || (jpeg && !image));
        if (image) {
            FUZZ_CHECK(*image == reference);
        }
        return 0;
    }
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() * 4 > limitBytes) {
        FUZZ_CHECK(!image);
    }
    if (image && !reference.isNull()) {
        FUZZ_CHECK(!image->isNull());
        FUZZ_CHECK(image->width() <= reference.width() && image->height() <= reference.height());
        if (needed.isValid()) {
            // Rounding may take one pixel off a side.
            FUZZ_CHECK(image->width() + 1 >= std::min(needed.width(), reference.width()));
            FUZZ_CHECK(image->height() + 1 >= std::min(needed.height(), reference.height()));
        }
    }
    return 0;
}
