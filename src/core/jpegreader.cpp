#include "jpegreader.h"

#include <QColorSpace>
#include <QTransform>
#include <QtEndian>

#include <turbojpeg.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

/// A segment of the file before its image data: the marker and what follows the length field.
struct Segment
{
    uchar marker;
    QByteArrayView payload;
};

/// The segments from the start of the file to the first scan, in file order; it stops quietly where the file
/// makes no sense (libjpeg-turbo then says why when it decodes).
template<class Visit> void forEachSegment(QByteArrayView file, Visit visit)
{
    const auto *bytes = reinterpret_cast<const uchar *>(file.data());
    const qsizetype size = file.size();
    qsizetype at = 2; // past the start-of-image marker
    while (at < size && bytes[at] == 0xFF) {
        while (at < size && bytes[at] == 0xFF) {
            ++at; // fill bytes
        }
        if (at == size) {
            return;
        }
        const uchar marker = bytes[at++];
        if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) {
            return; // start of scan, end or start of image
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // markers without a length
        }
        if (size - at < 2) {
            return;
        }
        const qsizetype length = qFromBigEndian<quint16>(bytes + at);
        if (length < 2 || length > size - at) {
            return;
        }
        visit(Segment { marker, file.sliced(at + 2, length - 2) });
        at += length;
    }
}

/// The Orientation tag (0x0112) of an APP1 "Exif" segment's first IFD, 1 to 8; nothing when the segment has
/// none or it makes no sense. Every offset is checked against the segment's end.
std::optional<int> exifOrientation(QByteArrayView payload)
{
    if (!payload.startsWith(QByteArrayView("Exif\0\0", 6))) {
        return std::nullopt;
    }
    const QByteArrayView tiff = payload.sliced(6);
    const auto *bytes = reinterpret_cast<const uchar *>(tiff.data());
    const qsizetype size = tiff.size();
    if (size < 8) {
        return std::nullopt;
    }
    bool littleEndian;
    if (tiff.startsWith("II")) {
        littleEndian = true;
    } else if (tiff.startsWith("MM")) {
        littleEndian = false;
    } else {
        return std::nullopt;
    }
    const auto u16 = [&](qsizetype at) {
        return littleEndian ? qFromLittleEndian<quint16>(bytes + at) : qFromBigEndian<quint16>(bytes + at);
    };
    const auto u32 = [&](qsizetype at) {
        return littleEndian ? qFromLittleEndian<quint32>(bytes + at) : qFromBigEndian<quint32>(bytes + at);
    };
    if (u16(2) != 42) {
        return std::nullopt;
    }
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd > size - 2) {
        return std::nullopt;
    }
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (entry > size - 12) {
            return std::nullopt;
        }
        if (u16(entry) != 0x0112) {
            continue;
        }
        // A SHORT, alone: its value sits at the start of the entry's 4-byte value field.
        const int value = u16(entry + 8);
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1 || value < 1 || value > 8) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

QImageIOHandler::Transformations transformationOf(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

/// One pass over the image for any orientation: a quarter turn is a single rotation; a mirrored one is
/// mirrored in place first, without a copy.
void turnUpright(QImage &image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone) {
        return;
    }
    if (transformation == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
        return;
    }
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip) {
        image = std::move(image).mirrored(mirror, flip);
    }
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90)) {
        image = image.transformed(QTransform().rotate(90));
    }
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

/// The smallest size libjpeg-turbo decodes `stored` at that is at least `needed` each way and keeps the
/// longer side longer; `stored` itself when no reduction does.
QSize scaledSize(QSize stored, QSize needed)
{
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    QSize best = stored;
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num >= factor.denom) {
            continue;
        }
        const QSize scaled(TJSCALED(stored.width(), factor), TJSCALED(stored.height(), factor));
        if (scaled.width() >= needed.width() && scaled.height() >= needed.height()
            && sign(scaled.width() - scaled.height()) == sign(stored.width() - stored.height())
            && qint64(scaled.width()) * scaled.height() < qint64(best.width()) * best.height()) {
            best = scaled;
        }
    }
    return best;
}

/// An image of `size` in `format` for the library to decode into. A photo's pixels are tens of megabytes that
/// are all written at once: on Linux they are asked for in huge pages, so that the kernel maps them in a few
/// dozen page faults rather than thousands (the faults alone cost more than decoding a 12-megapixel photo
/// where they are dear, as on virtual machines). Only advice: without huge pages, ordinary ones come.
QImage allocateImage(QSize size, QImage::Format format)
{
#ifdef MADV_HUGEPAGE
    constexpr size_t kHugePage = size_t(2) << 20;
    const qsizetype bytesPerLine
        = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    // Smaller images are not worth a whole huge page.
    if (bytes >= 4 * kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void *pixels = std::aligned_alloc(kHugePage, rounded);
        if (!pixels) {
            return QImage();
        }
        madvise(pixels, rounded, MADV_HUGEPAGE);
        return QImage(
            static_cast<uchar *>(pixels), size.width(), size.height(), bytesPerLine, format,
            [](void *pixels) { std::free(pixels); }, pixels);
    }
#endif
    return QImage(size, format);
}

QString errorStringOf(tjhandle handle)
{
    return QString::fromLocal8Bit(tjGetErrorStr2(handle));
}

} // namespace

void JpegReader::HandleDeleter::operator()(void *handle) const
{
    tjDestroy(handle);
}

JpegReader::JpegReader(QByteArrayView file)
    : m_file(file)
{
    if (file.size() < 3 || uchar(file[0]) != 0xFF || uchar(file[1]) != 0xD8) {
        m_errorString = QStringLiteral("not a JPEG file");
        return;
    }
    m_handle.reset(tjInitDecompress());
    if (!m_handle) {
        m_errorString = errorStringOf(nullptr);
        return;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(m_handle.get(), reinterpret_cast<const uchar *>(file.data()), file.size(), &width,
            &height, &subsampling, &colorspace)
        != 0) {
        m_errorString = errorStringOf(m_handle.get());
        // A warning is corrupt data that Qt's reader, with the same library, would take in silently.
        if (tjGetErrorCode(m_handle.get()) == TJERR_WARNING) {
            m_support = Support::Corrupt;
        }
        return;
    }
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        m_errorString = QStringLiteral("a CMYK JPEG file");
        return;
    }
    m_format = colorspace == TJCS_GRAY ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    m_size = QSize(width, height);
    readMarkers();
    m_support = Support::Decodable;
}

JpegReader::~JpegReader() = default;

QSize JpegReader::uprightSize() const
{
    return m_transformation.testFlag(QImageIOHandler::TransformationRotate90) ? m_size.transposed() : m_size;
}

void JpegReader::readMarkers()
{
    std::optional<int> orientation;
    QList<std::pair<int, QByteArrayView>> iccChunks;
    bool densityRead = false;
    forEachSegment(m_file, [&](const Segment &segment) {
        switch (segment.marker) {
        case 0xE0: // APP0: JFIF, with the density
            if (!densityRead && segment.payload.size() >= 14
                && segment.payload.startsWith(QByteArrayView("JFIF\0", 5))) {
                densityRead = true;
                const auto *bytes = reinterpret_cast<const uchar *>(segment.payload.data());
                const int x = qFromBigEndian<quint16>(bytes + 8);
                const int y = qFromBigEndian<quint16>(bytes + 10);
                // As Qt's reader does: dots per inch or per centimetre, nothing for a bare aspect ratio.
                if (bytes[7] == 1) {
                    m_dotsPerMeterX = int(100. * x / 2.54);
                    m_dotsPerMeterY = int(100. * y / 2.54);
                } else if (bytes[7] == 2) {
                    m_dotsPerMeterX = 100 * x;
                    m_dotsPerMeterY = 100 * y;
                }
            }
            break;
        case 0xE1: // APP1: Exif, among others (XMP)
            if (!orientation) {
                orientation = exifOrientation(segment.payload);
            }
            break;
        case 0xE2: // APP2: an ICC profile in numbered chunks
            if (segment.payload.size() > 14
                && segment.payload.startsWith(QByteArrayView("ICC_PROFILE\0", 12))) {
                iccChunks.append({ uchar(segment.payload[12]), segment.payload.sliced(14) });
            }
            break;
        case 0xFE: { // COM: a text, "key: value" or a description, as Qt's reader takes it
            const QString text = QString::fromUtf8(segment.payload);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            if (colon < 0 || text.indexOf(QLatin1Char(' ')) < colon) {
                m_texts.append({ QStringLiteral("Description"), text });
            } else {
                m_texts.append({ text.left(colon), text.mid(colon + 2) });
            }
            break;
        }
        default:
            break;
        }
    });
    m_transformation = transformationOf(orientation.value_or(1));
    std::stable_sort(
        iccChunks.begin(), iccChunks.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &chunk : std::as_const(iccChunks)) {
        m_iccProfile.append(chunk.second);
    }
}

QImage JpegReader::read(QSize needed)
{
    if (m_support != Support::Decodable) {
        return QImage();
    }
    QSize size = m_size;
    if (!needed.isEmpty()) {
        const bool turned = m_transformation.testFlag(QImageIOHandler::TransformationRotate90);
        size = scaledSize(m_size, turned ? needed.transposed() : needed);
    }
    QImage image = allocateImage(size, m_format);
    if (image.isNull()) {
        m_errorString = QStringLiteral("no memory for %1 x %2 pixels").arg(size.width()).arg(size.height());
        return QImage();
    }
    // Format_RGB32 is 0xffRRGGBB in native order; the "A" formats, unlike the "X" ones, set that 0xff.
    const int pixelFormat = m_format == QImage::Format_Grayscale8 ? TJPF_GRAY
        : QSysInfo::ByteOrder == QSysInfo::LittleEndian           ? TJPF_BGRA
                                                                  : TJPF_ARGB;
    // A warning stops the decoding at once: the image is refused anyway. So is a progressive file of more
    // scans than any encoder writes (a small file can make each scan walk the whole image again).
    if (tjDecompress2(m_handle.get(), reinterpret_cast<const uchar *>(m_file.data()), m_file.size(),
            image.bits(), size.width(), int(image.bytesPerLine()), size.height(), pixelFormat,
            TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS)
        != 0) {
        m_errorString = errorStringOf(m_handle.get());
        return QImage();
    }
    if (m_dotsPerMeterX > 0) {
        image.setDotsPerMeterX(m_dotsPerMeterX);
    }
    if (m_dotsPerMeterY > 0) {
        image.setDotsPerMeterY(m_dotsPerMeterY);
    }
    for (const auto &[key, value] : std::as_const(m_texts)) {
        image.setText(key, value);
    }
    if (!m_iccProfile.isEmpty()) {
        image.setColorSpace(QColorSpace::fromIccProfile(m_iccProfile));
    }
    turnUpright(image, m_transformation);
    return image;
}
