#pragma once

#include <QByteArrayView>
#include <QImage>

#include <optional>

/// Turns the base64 text of an image file, as the capture apps send it, into an image. Stateless; any thread.
/// At most as many images as the machine has cores (at least 2) are decoded at once, process-wide; further
/// calls wait for their turn, so that a burst of uploads does not hold dozens of decoded photos at once.
class ImageDecoder
{
public:
    /// Removes every "\r\n" pair (and nothing else), decodes the rest as strict base64 (standard alphabet,
    /// "=" padding; any other character, a lone line feed or a space included, fails) and reads the bytes as
    /// an image file of any format Qt reads, upright according to its EXIF orientation. A file that claims an
    /// image larger than Qt's allocation limit is refused rather than allocated. Nothing when any step fails.
    std::optional<QImage> decodeImage(QByteArrayView base64Text) const;
};
