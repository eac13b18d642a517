#pragma once

#include <QByteArrayView>
#include <QImage>

#include <optional>

/// Turns the base64 text of an image file, as the capture apps send it, into an image. Stateless; any thread.
/// At most as many images as the machine has cores (at least 2) are decoded at once, and at most
/// `maxPhotosInMemory()` decoded images exist at once, process-wide: an image counts from the start of its
/// decoding until its last copy is gone (a deep copy, `QImage::copy`, does not count). Further calls wait for
/// their turn, so that a burst of uploads holds a few decoded photos, not one per request. A caller that keeps
/// decoded images therefore holds up every other decoding: keep a copy instead.
class ImageDecoder
{
public:
    static int maxPhotosInMemory();

    /// Removes every "\r\n" pair (and nothing else), decodes the rest as strict base64 (standard alphabet,
    /// "=" padding; any other character, a lone line feed or a space included, fails) and reads the bytes as
    /// an image file of any format Qt reads, upright according to its EXIF orientation. A file that claims an
    /// image larger than Qt's allocation limit is refused rather than allocated. Nothing when any step fails.
    std::optional<QImage> decodeImage(QByteArrayView base64Text) const;
};
