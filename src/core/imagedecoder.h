#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

/// Turns the base64 text of an image file, as the capture apps send it, into an image. Any thread; one
/// decoder made for a request (with its stillWanted check) is used by one thread at a time.
/// At most as many images as the machine has cores (at least 2) are decoded at once, and at most
/// `maxPhotosInMemory()` decoded images exist at once, process-wide: an image counts from the start of its
/// decoding until its last copy is gone (a deep copy, `QImage::copy`, does not count). Further calls wait for
/// their turn, so that a burst of uploads holds a few decoded photos, not one per request. A caller that
/// keeps decoded images therefore holds up every other decoding: keep a copy instead.
class ImageDecoder
{
public:
    ImageDecoder() = default;
    /// A decoder for one request: its waits for a turn, and the decoding once the print's size is known,
    /// are given up as soon as `stillWanted` says nobody waits for the image (see wasGivenUp()).
    /// `decodingBegins` is called once the turn has come, before the decoding starts.
    explicit ImageDecoder(std::function<bool()> stillWanted, std::function<void()> decodingBegins = {});

    static int maxPhotosInMemory();

    /// How many pixels a print of the kind `printType` (its wire string) can show of an upright image of
    /// `imageSize`; nothing when the whole image is wanted. Called on the decoding threads.
    using PixelsNeeded = std::function<std::optional<QSize>(const QString &printType, QSize imageSize)>;
    /// Installs, process-wide, what decodeImage asks before decoding; an empty function (the start) decodes
    /// every image whole. The application installs one while its printer exists.
    static void setPixelsNeeded(PixelsNeeded pixelsNeeded);

    /// Decodes the text as strict base64 (standard alphabet, "=" padding; every "\r\n" pair is skipped and
    /// nothing else: any other character, a lone line feed or a space included, fails) and reads the bytes as
    /// an image file of any format Qt reads, upright according to its EXIF orientation. A file that claims an
    /// image larger than Qt's allocation limit is refused rather than allocated. JPEGs are decoded by
    /// libjpeg-turbo, and one that ends early or holds corrupt data (the library warns) is refused rather
    /// than shown with a grey part; CMYK JPEGs and other formats go through Qt's readers. Nothing when any
    /// step fails (the step and its reason go to framelight.core's debug log). A photo with more pixels than
    /// a print of `printType` can show (see setPixelsNeeded) comes out smaller, in proportion: a JPEG is
    /// decoded directly at the smallest of the library's 1/8 scales that still covers the size needed on both
    /// sides (never smaller, not resampled further; several times faster than whole); other formats are
    /// decoded whole and scaled down to the size needed before the image is handed on.
    std::optional<QImage> decodeImage(QByteArrayView base64Text, const QString &printType = QString()) const;
    /// The same for an image file whose base64 was decoded already (Base64StreamDecoder).
    std::optional<QImage> decodeImageFile(const QByteArray &file, const QString &printType) const;

    /// Whether the last decoding came to nothing because nobody wanted the image any more, rather than
    /// because the image could not be read.
    bool wasGivenUp() const { return m_givenUp; }

private:
    std::optional<QImage> decode(QByteArrayView base64Text, const QString &printType) const;

    std::function<bool()> m_stillWanted;
    std::function<void()> m_decodingBegins;
    mutable bool m_givenUp = false;
};
