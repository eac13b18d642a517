#include "imagedecoder.h"

#include "base64decoder.h"
#include "corelog.h"
#include "jpegreader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <semaphore>

namespace {

// How often a wait for a slot asks whether the image is still wanted.
constexpr std::chrono::milliseconds kWantedCheck { 100 };

int decodeConcurrency()
{
    return std::max(2, QThread::idealThreadCount());
}

/// A slot taken while it lives; the semaphore outlives every slot.
template<std::counting_semaphore<> &(*semaphore)()> class Slot
{
public:
    Slot() { semaphore().acquire(); }
    /// Waits for the slot only while `stillWanted` (asked every kWantedCheck); see held().
    explicit Slot(const std::function<bool()> &stillWanted)
    {
        if (!stillWanted) {
            semaphore().acquire();
            return;
        }
        while (!semaphore().try_acquire_for(kWantedCheck)) {
            if (!stillWanted()) {
                m_held = false;
                return;
            }
        }
    }
    ~Slot()
    {
        if (m_held) {
            semaphore().release();
        }
    }
    Slot(const Slot &) = delete;
    Slot &operator=(const Slot &) = delete;
    /// The slot stays taken after this object is gone; whoever took it over calls `semaphore().release()`.
    void handOver() { m_held = false; }
    /// False when the wait was given up because nobody wanted the image any more.
    bool held() const { return m_held; }

private:
    bool m_held = true;
};

/// Decoding a 12-megapixel photo keeps a core busy: more decodes at once than cores add memory, not speed.
std::counting_semaphore<> &decodeSlots()
{
    static std::counting_semaphore<> semaphore(decodeConcurrency());
    return semaphore;
}

/// A decoded photo takes 12 MB at the size a 4 x 6 in print needs (48 MB whole), its page as much again
/// while it is drawn, and the printer takes one job at a time: photos decoded far ahead of it only pile up.
/// Enough are kept to decode on every core while one prints: one more, in a burst of 32 uploads, held a tenth
/// more of the relay's peak memory.
std::counting_semaphore<> &photoSlots()
{
    static std::counting_semaphore<> semaphore(ImageDecoder::maxPhotosInMemory());
    return semaphore;
}

using DecodeSlot = Slot<decodeSlots>;
using PhotoSlot = Slot<photoSlots>;

void releasePhoto(void *owner)
{
    delete static_cast<QImage *>(owner);
    photoSlots().release();
}

/// `decoded` as an image whose last copy, when it goes, gives the photo slot back. The pixels are not copied:
/// the returned image reads and writes those of a private owner that is deleted with it.
QImage holdingPhotoSlot(QImage decoded, PhotoSlot &slot)
{
    auto *owner = new QImage(std::move(decoded));
    QImage image(owner->bits(), owner->width(), owner->height(), owner->bytesPerLine(), owner->format(),
        releasePhoto, owner);
    slot.handOver();
    image.setColorTable(owner->colorTable());
    image.setColorSpace(owner->colorSpace());
    image.setDotsPerMeterX(owner->dotsPerMeterX());
    image.setDotsPerMeterY(owner->dotsPerMeterY());
    image.setOffset(owner->offset());
    image.setDevicePixelRatio(owner->devicePixelRatio());
    for (const QString &key : owner->textKeys()) {
        image.setText(key, owner->text(key));
    }
    return image;
}

struct PixelsNeededSetting
{
    std::mutex mutex;
    ImageDecoder::PixelsNeeded pixelsNeeded;
};

PixelsNeededSetting &pixelsNeededSetting()
{
    static PixelsNeededSetting setting;
    return setting;
}

/// What a print of `printType` needs of an image shown as `upright`; nothing when the whole image is wanted.
std::optional<QSize> pixelsNeeded(const QString &printType, QSize upright)
{
    ImageDecoder::PixelsNeeded pixelsNeeded;
    {
        PixelsNeededSetting &setting = pixelsNeededSetting();
        std::lock_guard guard(setting.mutex);
        pixelsNeeded = setting.pixelsNeeded;
    }
    if (!pixelsNeeded) {
        return std::nullopt;
    }
    const std::optional<QSize> needed = pixelsNeeded(printType, upright);
    if (!needed || needed->isEmpty()) {
        return std::nullopt;
    }
    return needed;
}

/// Whether an image of `size` in `format` takes more memory than Qt's readers may allocate
/// (QImageReader::allocationLimit, left at Qt's default).
bool overAllocationLimit(QSize size, QImage::Format format)
{
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const qint64 bytesPerLine
        = (qint64(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    return limitBytes > 0 && bytesPerLine * size.height() > limitBytes;
}

/// The size to have the reader decode at, in the file's stored orientation; nothing to decode whole.
std::optional<QSize> reducedSize(QImageReader &reader, const QString &printType)
{
    const QSize stored = reader.size();
    // A file that claims more than the allocation limit is refused whole, as without a reduction: decoding it
    // smaller would still walk through all it claims.
    if (stored.isEmpty() || overAllocationLimit(stored, QImage::Format_RGB32)) {
        return std::nullopt;
    }
    // The reader scales before it turns the image upright; the print sees it upright.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const std::optional<QSize> needed = pixelsNeeded(printType, upright);
    if (!needed) {
        return std::nullopt;
    }
    const double scale
        = std::max(double(needed->width()) / upright.width(), double(needed->height()) / upright.height());
    if (scale >= 1) {
        return std::nullopt;
    }
    QSize reduced(std::max(1, int(std::ceil(stored.width() * scale))),
        std::max(1, int(std::ceil(stored.height() * scale))));
    // Each side rounded up on its own can make a photo one pixel wider than tall square (1501 x 1500 at 0.8
    // gives 1201 x 1201), and the page's orientation follows the photo's: the longer side stays longer.
    if (stored.width() > stored.height() && reduced.width() <= reduced.height()) {
        reduced.setHeight(std::max(1, reduced.width() - 1));
    } else if (stored.height() > stored.width() && reduced.height() <= reduced.width()) {
        reduced.setWidth(std::max(1, reduced.height() - 1));
    }
    return reduced;
}

/// A JPEG that libjpeg-turbo decodes; a null image when refused (the reason logged).
QImage readJpeg(JpegReader &jpeg, const QString &printType, const std::function<bool()> &stillWanted)
{
    // Refused before anything is allocated, also when it would be decoded smaller: the library still walks
    // through all the file claims.
    if (overAllocationLimit(jpeg.size(), jpeg.format())) {
        qCDebug(lcCore) << "Image refused: it claims" << jpeg.size().width() << "x" << jpeg.size().height()
                        << "pixels, more than the allocation limit of" << QImageReader::allocationLimit()
                        << "MB";
        return QImage();
    }
    // Asking what the print needs may wait for the print system; an app may have left meanwhile.
    const std::optional<QSize> needed = pixelsNeeded(printType, jpeg.uprightSize());
    if (stillWanted && !stillWanted()) {
        return QImage();
    }
    const QImage image = jpeg.read(needed.value_or(QSize()));
    if (image.isNull()) {
        qCDebug(lcCore).noquote() << "Image refused:" << jpeg.errorString();
    }
    return image;
}

/// Any other image file, through Qt's readers; a null image when refused (the reason logged).
QImage readWithQt(QByteArray file, const QString &printType, const std::function<bool()> &stillWanted)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (const std::optional<QSize> size = reducedSize(reader, printType)) {
        reader.setScaledSize(*size);
    }
    if (stillWanted && !stillWanted()) {
        return QImage();
    }
    // The reader's allocation limit (QImageReader::allocationLimit) stays at Qt's default, so a small file
    // that claims a huge image is refused before any pixel memory is taken.
    const QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcCore).noquote() << "Image refused:" << reader.errorString();
    }
    return image;
}

/// Reads a whole image file, upright and reduced to what the print needs, counted in `photo`'s slot.
std::optional<QImage> readFile(const QByteArray &file, const QString &printType, PhotoSlot &photo,
    const std::function<bool()> &stillWanted)
{
    JpegReader jpeg(file);
    QImage image;
    switch (jpeg.support()) {
    case JpegReader::Support::Decodable:
        image = readJpeg(jpeg, printType, stillWanted);
        break;
    case JpegReader::Support::Corrupt:
        qCDebug(lcCore).noquote() << "Image refused:" << jpeg.errorString();
        break;
    case JpegReader::Support::Unsupported:
        image = readWithQt(file, printType, stillWanted);
        break;
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    return holdingPhotoSlot(std::move(image), photo);
}

/// Runs `read` once a decoding's turn has come (its places taken), unless nobody wants the image any more
/// (`stillWanted`, asked while waiting); `givenUp` says afterwards whether it came to nothing for that
/// reason.
template<class Read>
std::optional<QImage> inTurn(const std::function<bool()> &stillWanted,
    const std::function<void()> &decodingBegins, bool &givenUp, const Read &read)
{
    // The photo slot first: a decode slot is held only while decoding, never while waiting.
    PhotoSlot photo(stillWanted);
    const DecodeSlot slot(photo.held() ? stillWanted : [] { return false; });
    givenUp = !photo.held() || !slot.held();
    if (givenUp) {
        return std::nullopt;
    }
    if (decodingBegins) {
        decodingBegins();
    }
    std::optional<QImage> image = read(photo);
    // Asked again only for an image that came to nothing: given up, or unreadable?
    givenUp = !image && stillWanted && !stillWanted();
    return image;
}

} // namespace

void ImageDecoder::setPixelsNeeded(PixelsNeeded pixelsNeeded)
{
    PixelsNeededSetting &setting = pixelsNeededSetting();
    std::lock_guard guard(setting.mutex);
    // The old function goes outside the lock, in case its captures do work when they go.
    std::swap(setting.pixelsNeeded, pixelsNeeded);
}

int ImageDecoder::maxPhotosInMemory()
{
    return decodeConcurrency() + 1;
}

std::optional<QImage> ImageDecoder::decodeImage(QByteArrayView base64Text, const QString &printType) const
{
    return decode(base64Text, printType);
}

ImageDecoder::ImageDecoder(std::function<bool()> stillWanted, std::function<void()> decodingBegins)
    : m_stillWanted(std::move(stillWanted))
    , m_decodingBegins(std::move(decodingBegins))
{ }

std::optional<QImage> ImageDecoder::decode(QByteArrayView base64Text, const QString &printType) const
{
    return inTurn(m_stillWanted, m_decodingBegins, m_givenUp, [&](PhotoSlot &photo) -> std::optional<QImage> {
        const Result<QByteArray, Base64Decoder::Failure> file = Base64Decoder::decode(base64Text);
        if (!file.hasValue()) {
            switch (file.error()) {
            case Base64Decoder::Failure::LengthNotMultipleOfFour:
                qCDebug(lcCore) << "Image refused: its base64 text has"
                                << base64Text.size() - 2 * base64Text.count(QByteArrayView("\r\n"))
                                << "characters, not a multiple of 4";
                break;
            case Base64Decoder::Failure::NotStrictBase64:
                qCDebug(lcCore) << "Image refused: its text is not strict base64";
                break;
            }
            return std::nullopt;
        }
        return readFile(file.value(), printType, photo, m_stillWanted);
    });
}

std::optional<QImage> ImageDecoder::decodeImageFile(const QByteArray &file, const QString &printType) const
{
    return inTurn(m_stillWanted, m_decodingBegins, m_givenUp,
        [&](PhotoSlot &photo) { return readFile(file, printType, photo, m_stillWanted); });
}
