#pragma once

// JPEG files for the decoder tests, made on the fly: written by Qt, then with segments spliced in or cut off.

#include "imagefixtures.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>
#include <turbojpeg.h>

namespace jpegfixtures {

/// A `width` x `height` image in four quarters: red top left, green top right, blue bottom left, white bottom
/// right. Every turn and mirror of it looks different.
inline QImage quarters(int width = 48, int height = 32)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

/// The colours at the centres of an image's four quarters: top left, top right, bottom left, bottom right.
struct Corners
{
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

inline ::testing::AssertionResult showsCorners(const QImage &image, const Corners &expected)
{
    const int w = image.width();
    const int h = image.height();
    const std::pair<QPoint, QColor> checks[] = {
        { { w / 4, h / 4 }, expected.topLeft },
        { { w * 3 / 4, h / 4 }, expected.topRight },
        { { w / 4, h * 3 / 4 }, expected.bottomLeft },
        { { w * 3 / 4, h * 3 / 4 }, expected.bottomRight },
    };
    for (const auto &[point, color] : checks) {
        const QColor seen = image.pixelColor(point);
        if (!imagefixtures::near(seen, color)) {
            return ::testing::AssertionFailure()
                << "at (" << point.x() << ", " << point.y() << ") " << seen.name().toStdString()
                << " instead of " << color.name().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

/// `jpeg` with a segment (`marker`, then `payload` behind its length) inserted right after the start of
/// image.
inline QByteArray withSegment(const QByteArray &jpeg, uchar marker, const QByteArray &payload)
{
    QByteArray segment("\xFF", 1);
    segment += char(marker);
    const quint16 length = quint16(payload.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

/// The TIFF structure of an Exif segment whose first IFD holds one entry, Orientation = `orientation`, as a
/// SHORT of count 1 (unless told otherwise), in the byte order asked for.
inline QByteArray orientationTiff(int orientation, bool littleEndian, quint16 type = 3, quint32 count = 1)
{
    QByteArray tiff;
    const auto put16 = [&](quint16 value) {
        char bytes[2];
        littleEndian ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
        tiff.append(bytes, 2);
    };
    const auto put32 = [&](quint32 value) {
        char bytes[4];
        littleEndian ? qToLittleEndian(value, bytes) : qToBigEndian(value, bytes);
        tiff.append(bytes, 4);
    };
    tiff += littleEndian ? "II" : "MM";
    put16(42);
    put32(8); // the first IFD, right behind this header
    put16(1); // one entry
    put16(0x0112);
    put16(type);
    put32(count);
    put16(quint16(orientation));
    put16(0);
    put32(0); // no next IFD
    return tiff;
}

inline QByteArray withExif(const QByteArray &jpeg, const QByteArray &tiff)
{
    return withSegment(jpeg, 0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

/// A 64 x 48 CMYK JPEG (stored as YCCK), which libjpeg-turbo's TurboJPEG layer leaves to Qt's reader.
inline QByteArray cmykJpeg()
{
    constexpr int width = 64;
    constexpr int height = 48;
    QByteArray pixels(width * height * 4, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char *pixel = pixels.data() + (y * width + x) * 4;
            pixel[0] = char(x < width / 2 ? 0 : 255);
            pixel[1] = char(y < height / 2 ? 0 : 255);
            pixel[2] = char(128);
            pixel[3] = char(255);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(handle, reinterpret_cast<const uchar *>(pixels.constData()), width, 0,
        height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0);
    QByteArray file
        = failed ? QByteArray() : QByteArray(reinterpret_cast<const char *>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(handle);
    return file;
}

} // namespace jpegfixtures
