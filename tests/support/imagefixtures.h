#pragma once

// Image files made on the fly for the decoder and endpoint tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace imagefixtures {

/// A `width` x `height` image, red in its left half and blue in its right half.
inline QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

inline QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

inline QByteArray png()
{
    return encode(halves(40, 20), "PNG");
}

/// A JPEG stored as 40 x 20 (red left, blue right) whose EXIF orientation 6 says "rotate 90 degrees clockwise
/// to show": shown upright it is 20 x 40, red on top, blue below.
inline QByteArray jpegWithExifOrientation6()
{
    const QByteArray jpeg = encode(halves(40, 20), "JPEG");
    // APP1 "Exif": a big-endian TIFF header and one IFD with the single entry Orientation (0x0112, SHORT)
    // = 6.
    static const char app1[] = "\xFF\xE1\x00\x22"
                               "Exif\x00\x00"
                               "MM\x00\x2A\x00\x00\x00\x08"
                               "\x00\x01"
                               "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                               "\x00\x00\x00\x00";
    return jpeg.left(2) + QByteArray(app1, sizeof(app1) - 1) + jpeg.mid(2);
}

/// A small JPEG whose header claims 60000 x 60000 pixels (over 13 GB decoded).
inline QByteArray jpegBomb()
{
    QByteArray jpeg = encode(halves(16, 16), "JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0) {
        return {};
    }
    // Marker, length (2), precision (1), then height and width, each 16-bit big-endian.
    for (qsizetype offset : { frame + 5, frame + 7 }) {
        jpeg[offset] = char(0xEA);
        jpeg[offset + 1] = char(0x60);
    }
    return jpeg;
}

/// True when `color` is close to `expected` (JPEG shifts colours a little).
inline bool near(QColor color, QColor expected)
{
    return qAbs(color.red() - expected.red()) < 60 && qAbs(color.green() - expected.green()) < 60
        && qAbs(color.blue() - expected.blue()) < 60;
}

} // namespace imagefixtures
