/*
 * Tests JpegReader on files held in memory, with Qt's own reader as the yardstick for what they
 * should look like. Apart from the test on segment order, the tests are tables: a loop names the
 * row for failure messages, gives its bytes to a new reader, asks support(), then calls read() and
 * checks the image or the refusal. The three answers of support() divide the files: Decodable ones
 * go on to be decoded, Corrupt ones are refused with an error, and Unsupported ones are for other
 * readers. The helpers build what the fixtures lack: a reference decode, a progressive file and an
 * ICC profile cut into pieces.
 */
#include "jpegreader.h"
#include "jpegfixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

using jpegfixtures::Corners;

// The reference decode: what Qt's reader makes of the same bytes, or a null image where it fails.
QImage readWithQt(const QByteArray &file)
{
    // QBuffer wants a pointer to a non-const array, hence the copy, which has to outlive the
    // buffer and the reader on top of it.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // QImageReader does not apply the Exif orientation unless told to. Without this, the row
    // turned by Exif would compare an upright image with one as stored.
    reader.setAutoTransform(true);
    return reader.read();
}

// `image` as a progressive JPEG, whose data is spread over several scans of the whole picture, so
// that a decoder has to gather them before the pixels are final.
QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

/// `jpeg` with its one ICC segment replaced by the profile cut into as many numbered segments as `order` has,
/// written in that order.
QByteArray withIccChunks(const QByteArray &jpeg, const QList<int> &order)
{
    // The explicit 12 keeps the zero at the end, which is part of the signature.
    const QByteArray signature("ICC_PROFILE\0", 12);
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xE2", 2));
    // Skips the marker and the length, two bytes each. The empty result for a file without the
    // profile is what the callers assert on.
    if (at < 0 || jpeg.mid(at + 4, 12) != signature) {
        return {};
    }
    // The length is big-endian and counts its own two bytes but not the marker, so the segment
    // ends at `at + 2 + length`. Its payload starts with 14 bytes that are not profile: the
    // signature, the segment's number and the number of segments.
    const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
    const QByteArray profile = jpeg.mid(at + 4 + 14, length - 2 - 14);
    // Rounded up, so that no bytes are left over: 560 bytes in three segments give 187, 187 and
    // 186. Rounding down would lose the last two.
    const qsizetype chunkSize = (profile.size() + order.size() - 1) / order.size();
    QByteArray rest = jpeg.left(at) + jpeg.mid(at + 2 + length);
    // withSegment() inserts right after the start of image, ahead of what was inserted before, so
    // the list is walked backwards. For { 3, 1, 2 } segment 2 goes in first, then 1, then 3, and
    // the file reads 3, 1, 2.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        QByteArray payload = signature;
        // Segments are numbered from 1, hence the `- 1` when the piece is cut out below.
        payload += char(*it);
        payload += char(order.size());
        payload += profile.mid((*it - 1) * chunkSize, chunkSize);
        rest = jpegfixtures::withSegment(rest, 0xE2, payload);
    }
    return rest;
}

// All eight orientations, then blocks that must be ignored without making the file undecodable:
// the image then comes out as stored.
TEST(JpegReaderTest, TurnsEveryExifOrientationUpright)
{
    const QByteArray jpeg = imagefixtures::encode(jpegfixtures::quarters(48, 32), "JPEG");
    const QColor r = Qt::red, g = Qt::green, b = Qt::blue, w = Qt::white;
    const Corners asStored { r, g, b, w };
    // Ten bytes reach just past the entry count, whose low byte, in big-endian order, is the one
    // at index 9.
    QByteArray cutShort = jpegfixtures::orientationTiff(6, false).left(10);
    cutShort[9] = 2; // two entries announced, none there
    // Bytes 4 to 7 hold the offset of the first IFD, low byte first here. It grows from 8 to 240,
    // while the whole structure has 26 bytes.
    QByteArray farOffset = jpegfixtures::orientationTiff(6, true);
    farOffset[4] = char(0xF0);
    QByteArray unknownOrder = jpegfixtures::orientationTiff(6, true);
    unknownOrder[0] = unknownOrder[1] = 'X';
    // The corners are those of the upright image. For orientation 6 the stored rows are r g and b
    // w; a quarter turn clockwise brings the left column to the top, bottom end first, which gives
    // b r over w g, and 48 x 32 becomes 32 x 48.
    const struct
    {
        const char *name;
        QByteArray file;
        QSize upright;
        Corners corners;
    } rows[] = {
        { "1: as stored (big-endian)", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(1, false)),
            { 48, 32 }, asStored },
        { "2: mirrored (little-endian)", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(2, true)),
            { 48, 32 }, { g, r, w, b } },
        { "3: half a turn", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(3, false)), { 48, 32 },
            { w, b, g, r } },
        { "4: flipped", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(4, true)), { 48, 32 },
            { b, w, r, g } },
        { "5: transposed", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(5, false)), { 32, 48 },
            { r, b, g, w } },
        { "6: a quarter turn clockwise", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(6, true)),
            { 32, 48 }, { b, r, w, g } },
        { "7: transverse", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(7, false)), { 32, 48 },
            { w, g, b, r } },
        { "8: a quarter turn anticlockwise",
            jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(8, true)), { 32, 48 },
            { g, w, r, b } },
        { "Exif behind an XMP segment",
            jpegfixtures::withSegment(jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(6, false)),
                0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34)),
            { 32, 48 }, { b, r, w, g } },

        // Whatever makes no sense is no orientation.
        { "no Exif", jpeg, { 48, 32 }, asStored },
        { "orientation 9", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(9, false)), { 48, 32 },
            asStored },
        { "orientation 0", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(0, true)), { 48, 32 },
            asStored },
        { "orientation as a LONG", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(6, false, 4)),
            { 48, 32 }, asStored },
        { "two orientations in one entry",
            jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(6, true, 3, 2)), { 48, 32 },
            asStored },
        { "an IFD cut short", jpegfixtures::withExif(jpeg, cutShort), { 48, 32 }, asStored },
        { "an IFD past the end", jpegfixtures::withExif(jpeg, farOffset), { 48, 32 }, asStored },
        { "a header cut short", jpegfixtures::withExif(jpeg, jpegfixtures::orientationTiff(6, true).left(6)),
            { 48, 32 }, asStored },
        { "an unknown byte order", jpegfixtures::withExif(jpeg, unknownOrder), { 48, 32 }, asStored },
        { "nothing after the Exif name", jpegfixtures::withExif(jpeg, QByteArray()), { 48, 32 }, asStored },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        JpegReader reader(row.file);
        ASSERT_EQ(reader.support(), JpegReader::Support::Decodable) << reader.errorString().toStdString();
        // size() stays the stored size whatever the orientation; only uprightSize() and the
        // decoded image swap the sides, for 5 to 8.
        EXPECT_EQ(reader.size(), QSize(48, 32));
        EXPECT_EQ(reader.uprightSize(), row.upright);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), row.upright);
        EXPECT_TRUE(jpegfixtures::showsCorners(image, row.corners));
    }
}

// Decoded whole, a JPEG comes out as Qt's reader gave it: the same pixels, format and metadata.
TEST(JpegReaderTest, DecodesAsQtsReaderDoes)
{
    QImage photo = jpegfixtures::quarters(97, 61); // odd sizes: partial blocks at the edges
    QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    QImage annotated = photo;
    annotated.setDotsPerMeterX(11811); // 300 dpi
    annotated.setDotsPerMeterY(11811);
    annotated.setText(QStringLiteral("Description"), QStringLiteral("a booth photo"));
    annotated.setText(QStringLiteral("Booth"), QStringLiteral("hall 2"));
    QImage adobe = photo;
    adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QByteArray adobeJpeg = imagefixtures::encode(adobe, "JPEG");
    const QByteArray iccInThree = withIccChunks(adobeJpeg, { 1, 2, 3 });
    ASSERT_FALSE(iccInThree.isEmpty());

    // The format and colour space are spelled out besides being compared with Qt's, so a change in
    // the reference cannot slip through unnoticed. An empty `{}` is an invalid QColorSpace: a file
    // without a profile must not be given one. The photo-sized row is just large enough: 1536 x
    // 1366 pixels of 4 bytes are 8,392,704 bytes, against 8,388,608 in 8 MiB.
    const struct
    {
        const char *name;
        QByteArray file;
        QImage::Format format;
        QColorSpace colorSpace;
    } rows[] = {
        { "RGB", imagefixtures::encode(photo, "JPEG"), QImage::Format_RGB32, {} },
        { "grey", imagefixtures::encode(grey, "JPEG"), QImage::Format_Grayscale8, {} },
        { "progressive", progressiveJpeg(photo), QImage::Format_RGB32, {} },
        // Over 8 MB of pixels, which the reader allocates itself, in huge pages.
        { "photo-sized", imagefixtures::encode(jpegfixtures::quarters(1536, 1366), "JPEG"),
            QImage::Format_RGB32, {} },
        { "density and texts", imagefixtures::encode(annotated, "JPEG"), QImage::Format_RGB32, {} },
        { "turned by Exif",
            jpegfixtures::withExif(
                imagefixtures::encode(photo, "JPEG"), jpegfixtures::orientationTiff(7, true)),
            QImage::Format_RGB32, {} },
        { "ICC profile", adobeJpeg, QImage::Format_RGB32, QColorSpace(QColorSpace::AdobeRgb) },
        { "ICC profile in three segments", iccInThree, QImage::Format_RGB32,
            QColorSpace(QColorSpace::AdobeRgb) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QImage reference = readWithQt(row.file);
        ASSERT_FALSE(reference.isNull());
        JpegReader reader(row.file);
        ASSERT_EQ(reader.support(), JpegReader::Support::Decodable) << reader.errorString().toStdString();
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.format(), row.format);
        // Equality must be exact, with no tolerance as in showsCorners(). It does not cover the
        // resolution and the texts, which are compared separately below.
        EXPECT_TRUE(image == reference) << "the pixels differ from Qt's";
        EXPECT_EQ(image.colorSpace(), row.colorSpace);
        EXPECT_EQ(image.colorSpace(), reference.colorSpace());
        EXPECT_EQ(image.dotsPerMeterX(), reference.dotsPerMeterX());
        EXPECT_EQ(image.dotsPerMeterY(), reference.dotsPerMeterY());
        // Comparing the key lists first catches a text that only JpegReader reports; the loop
        // below walks the reference's keys alone.
        EXPECT_EQ(image.textKeys(), reference.textKeys());
        for (const QString &key : reference.textKeys()) {
            EXPECT_EQ(image.text(key), reference.text(key)) << key.toStdString();
        }
    }
}

// The profile's segments are numbered; joined in that order, whatever order the file has them in.
TEST(JpegReaderTest, JoinsTheIccProfileInTheOrderOfItsSegments)
{
    QImage adobe = jpegfixtures::quarters();
    adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    // Joined as they lie in the file, the pieces would put the profile's end before its beginning,
    // and the colour space would not come out as Adobe RGB.
    const QByteArray file = withIccChunks(imagefixtures::encode(adobe, "JPEG"), { 3, 1, 2 });
    ASSERT_FALSE(file.isEmpty());
    JpegReader reader(file);
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
}

// Qt's reader shows these with a grey or garbled part; they are refused, whole or at a reduced size.
TEST(JpegReaderTest, RefusesAJpegThatEndsEarlyOrHoldsCorruptData)
{
    const QByteArray jpeg = imagefixtures::encode(jpegfixtures::quarters(400, 300), "JPEG");
    // The first quantization table. Zeros put in front of it stand where the next marker is due.
    const qsizetype tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(tables, 0);
    // A cut behind the headers leaves them readable, so support() still says Decodable and it is
    // read() that has to fail. Junk among the headers is already noticed by support().
    const struct
    {
        const char *name;
        QByteArray file;
        JpegReader::Support support;
    } rows[] = {
        { "ends early", jpeg.left(jpeg.size() * 6 / 10), JpegReader::Support::Decodable },
        { "ends before its end marker", jpeg.chopped(2), JpegReader::Support::Decodable },
        { "junk between two segments", jpeg.left(tables) + QByteArray(3, '\0') + jpeg.mid(tables),
            JpegReader::Support::Corrupt },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(readWithQt(row.file).isNull()) << "Qt's reader took it";
        // The null size asks for the whole image, the other for a quarter of each side, 400 x 300
        // down to 100 x 75. Each gets its own reader, so an error left by the first cannot satisfy
        // the second.
        for (const QSize needed : { QSize(), QSize(100, 75) }) {
            JpegReader reader(row.file);
            ASSERT_EQ(reader.support(), row.support) << reader.errorString().toStdString();
            EXPECT_TRUE(reader.read(needed).isNull());
            EXPECT_FALSE(reader.errorString().isEmpty());
        }
    }
}

// Unsupported is not Corrupt: it says only that this reader is the wrong one. That goes for input
// that is empty or stops after the first marker too, and read() must still return a null image
// when called regardless.
TEST(JpegReaderTest, LeavesOtherFilesToQtsReaders)
{
    const QByteArray cmyk = jpegfixtures::cmykJpeg();
    ASSERT_FALSE(cmyk.isEmpty());
    // Shows that there is a reader to leave the file to.
    ASSERT_FALSE(readWithQt(cmyk).isNull());
    const struct
    {
        const char *name;
        QByteArray file;
    } rows[] = {
        { "CMYK JPEG", cmyk },
        { "PNG", imagefixtures::png() },
        { "empty", QByteArray() },
        { "the start of image alone", QByteArray("\xFF\xD8", 2) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        JpegReader reader(row.file);
        EXPECT_EQ(reader.support(), JpegReader::Support::Unsupported);
        EXPECT_TRUE(reader.read().isNull());
    }
}

} // namespace
