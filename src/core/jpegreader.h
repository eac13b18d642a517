#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <utility>

/// Decodes a JPEG file with libjpeg-turbo straight into the image's pixels: at a reduced DCT scale when only
/// part of the pixels is needed, turned upright per its EXIF orientation, with its embedded ICC colour space
/// and, as Qt's reader gives them, its density and comments.
/// Grey, RGB and YCbCr files only: CMYK and YCCK ones, and those whose header libjpeg-turbo cannot make sense
/// of, are left to Qt's reader. One thread at a time; any thread.
class JpegReader
{
public:
    /// Reads the header of `file`, which must stay as it is while the reader exists.
    explicit JpegReader(QByteArrayView file);
    ~JpegReader();
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    enum class Support
    {
        /// A grey, RGB or YCbCr JPEG whose header reads cleanly: read() decodes it.
        Decodable,
        /// Not a JPEG file, a CMYK or YCCK one, or one whose header libjpeg-turbo's TurboJPEG layer cannot
        /// handle: for Qt's reader.
        Unsupported,
        /// A JPEG whose header already shows corrupt data (the library warned): refused, like a failed
        /// read().
        Corrupt,
    };
    /// What the header says; errorString() says why when the file is not decodable.
    Support support() const { return m_support; }
    /// The size as stored, before the EXIF orientation is applied.
    QSize size() const { return m_size; }
    /// The size as shown, after the EXIF orientation.
    QSize uprightSize() const;
    /// QImage::Format_Grayscale8 for a grey file, QImage::Format_RGB32 otherwise (what Qt's reader gives).
    QImage::Format format() const { return m_format; }
    /// The EXIF orientation (of IFD0, in either byte order) as the transformation that turns it upright.
    QImageIOHandler::Transformations transformation() const { return m_transformation; }

    /// The image, upright. When `needed` (upright) is smaller than the image, it is decoded at the smallest
    /// of libjpeg-turbo's 1/8 scales that still covers `needed` on both sides, and is not resampled further;
    /// a photo wider than tall stays wider (and taller than wide stays taller), at the cost of a larger scale
    /// when the smallest one would make it square. Any warning of the library, such as a file that ends
    /// early or corrupt data, fails the decoding: a null image, and errorString() says why.
    QImage read(QSize needed = QSize());

    /// Why the file is not decodable, or why read() failed.
    QString errorString() const { return m_errorString; }

private:
    struct HandleDeleter
    {
        void operator()(void *handle) const;
    };

    void readMarkers();

    QByteArrayView m_file;
    std::unique_ptr<void, HandleDeleter> m_handle;
    Support m_support = Support::Unsupported;
    QSize m_size;
    QImage::Format m_format = QImage::Format_Invalid;
    QImageIOHandler::Transformations m_transformation = QImageIOHandler::TransformationNone;
    QByteArray m_iccProfile;
    int m_dotsPerMeterX = 0;
    int m_dotsPerMeterY = 0;
    QList<std::pair<QString, QString>> m_texts;
    QString m_errorString;
};
