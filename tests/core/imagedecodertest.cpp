#include "imagedecoder.h"
#include "imagefixtures.h"
#include "jpegfixtures.h"
#include "logcapture.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QByteArray breakLines(const QByteArray &text, const QByteArray &lineBreak, int lineLength = 76)
{
    QByteArray result;
    for (qsizetype i = 0; i < text.size(); i += lineLength) {
        if (i > 0) {
            result += lineBreak;
        }
        result += text.mid(i, lineLength);
    }
    return result;
}

TEST(ImageDecoderTest, AcceptsStrictBase64OnlyWithCRLFRemoved)
{
    const QByteArray base64 = imagefixtures::png().toBase64();
    struct Row
    {
        const char *name;
        QByteArray text;
        bool decodes;
    };
    QByteArray urlAlphabet = imagefixtures::png().toBase64(QByteArray::Base64UrlEncoding);
    ASSERT_NE(urlAlphabet, base64) << "the fixture must contain + or /";
    const Row rows[] = {
        { "plain", base64, true },
        { "broken by CRLF", breakLines(base64, "\r\n"), true },
        { "CRLF at both ends", "\r\n" + base64 + "\r\n", true },
        { "broken by a lone LF", breakLines(base64, "\n"), false },
        { "broken by a lone CR", breakLines(base64, "\r"), false },
        { "LF CR is not a pair", breakLines(base64, "\n\r"), false },
        { "a space inside", base64.left(8) + ' ' + base64.mid(8), false },
        { "trailing LF", base64 + '\n', false },
        { "padding missing", QByteArray(base64).replace('=', ""), false },
        { "URL-safe alphabet", urlAlphabet, false },
        { "not an image", QByteArray("Zm9vYmFy"), false },
        { "empty", QByteArray(), false },
    };
    ASSERT_TRUE(base64.endsWith('=')) << "the fixture must need padding";
    const ImageDecoder decoder;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QImage> image = decoder.decodeImage(row.text);
        ASSERT_EQ(image.has_value(), row.decodes);
        if (image) {
            EXPECT_EQ(image->size(), QSize(40, 20));
        }
    }
}

TEST(ImageDecoderTest, TurnsAnExifRotatedJpegUpright)
{
    const std::optional<QImage> image
        = ImageDecoder().decodeImage(imagefixtures::jpegWithExifOrientation6().toBase64());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(20, 40));
    EXPECT_TRUE(imagefixtures::near(image->pixelColor(10, 5), Qt::red));
    EXPECT_TRUE(imagefixtures::near(image->pixelColor(10, 35), Qt::blue));
}

TEST(ImageDecoderTest, RefusesAFileThatClaimsAHugeImage)
{
    const QByteArray bomb = imagefixtures::jpegBomb();
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 4096);
    EXPECT_FALSE(ImageDecoder().decodeImage(bomb.toBase64()));
}

// A refused image says why in framelight.core's debug log, which stays quiet unless switched on.
TEST(ImageDecoderTest, SaysWhyAnImageIsRefusedOnceTheDebugLogIsOn)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(ImageDecoder().decodeImage("Zm9vYmE"));
    EXPECT_TRUE(log.texts("framelight.core", QtDebugMsg).empty()) << "debug lines are off by default";

    const QByteArray jpeg = imagefixtures::encode(imagefixtures::halves(400, 300), "JPEG");
    const QByteArray truncated = jpeg.left(jpeg.size() / 2);
    const qsizetype tables = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    ASSERT_GT(tables, 0);
    const QByteArray junk = jpeg.left(tables) + QByteArray(3, '\0') + jpeg.mid(tables);

    struct RulesScope
    {
        RulesScope() { QLoggingCategory::setFilterRules(QStringLiteral("framelight.core.debug=true")); }
        ~RulesScope() { QLoggingCategory::setFilterRules(QString()); }
    } rules;
    const struct
    {
        const char *name;
        QByteArray text;
        const char *reason;
    } rows[] = {
        { "padding missing", "Zm9vYmE", "not a multiple of 4" },
        { "outside the alphabet", "Zm9v*mFy", "not strict base64" },
        { "not an image", "Zm9vYmFy", "Unsupported image format" },
        { "a JPEG that ends early", truncated.toBase64(), "Premature end of JPEG file" },
        { "a JPEG with junk between its segments", junk.toBase64(), "extraneous bytes" },
        { "a JPEG that claims a huge image", imagefixtures::jpegBomb().toBase64(), "allocation limit" },
    };
    size_t lines = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(ImageDecoder().decodeImage(row.text));
        const std::vector<QString> texts = log.texts("framelight.core", QtDebugMsg);
        ASSERT_EQ(texts.size(), ++lines);
        EXPECT_TRUE(texts.back().startsWith(QLatin1String("Image refused"))) << texts.back().toStdString();
        EXPECT_TRUE(texts.back().contains(QLatin1String(row.reason))) << texts.back().toStdString();
    }
}

/// Installs what the decoder asks for the pixels a print needs, for the life of the object.
class PixelsNeededScope
{
public:
    explicit PixelsNeededScope(ImageDecoder::PixelsNeeded pixelsNeeded)
    {
        ImageDecoder::setPixelsNeeded(std::move(pixelsNeeded));
    }
    ~PixelsNeededScope() { ImageDecoder::setPixelsNeeded({}); }
};

// A photo larger than its print comes out reduced, upright and in proportion: a JPEG at the smallest eighth
// of its size that covers the print, other formats at the print's size.
TEST(ImageDecoderTest, ReducesAPhotoToWhatThePrintNeeds)
{
    const QByteArray jpeg = imagefixtures::encode(imagefixtures::halves(400, 300), "JPEG").toBase64();
    const QByteArray png = imagefixtures::encode(imagefixtures::halves(400, 300), "PNG").toBase64();
    const QByteArray turned = imagefixtures::jpegWithExifOrientation6().toBase64();
    const QByteArray barelyWide = imagefixtures::encode(imagefixtures::halves(1501, 1500), "PNG").toBase64();
    const QByteArray barelyWideJpeg
        = imagefixtures::encode(imagefixtures::halves(402, 401), "JPEG").toBase64();
    const struct
    {
        const char *name;
        QByteArray image;
        std::optional<QSize> needed;
        QSize upright; // the size the decoder asks about
        QSize decoded;
    } rows[] = {
        { "a quarter", jpeg, QSize(100, 75), { 400, 300 }, { 100, 75 } },
        // A JPEG comes out at the smallest eighth of its size that covers what is needed, not resampled
        // further.
        { "just over a quarter: three eighths", jpeg, QSize(101, 75), { 400, 300 }, { 150, 113 } },
        { "an eighth", jpeg, QSize(50, 10), { 400, 300 }, { 50, 38 } },
        { "the height decides", jpeg, QSize(10, 200), { 400, 300 }, { 300, 225 } },
        { "proportions kept: the larger share wins", jpeg, QSize(200, 75), { 400, 300 }, { 200, 150 } },
        { "not enlarged", jpeg, QSize(800, 600), { 400, 300 }, { 400, 300 } },
        { "whole image wanted", jpeg, std::nullopt, { 400, 300 }, { 400, 300 } },
        { "EXIF-turned: asked and decoded upright", turned, QSize(10, 20), { 20, 40 }, { 10, 20 } },
        { "PNG", png, QSize(100, 75), { 400, 300 }, { 100, 75 } },
        { "PNG: scaled to just what is needed", png, QSize(101, 75), { 400, 300 }, { 101, 76 } },
        // Both sides rounded up on their own came out 1201 x 1201: a square, printed the other way round.
        { "one pixel wider than tall stays wider", barelyWide, QSize(1201, 1200), { 1501, 1500 },
            { 1201, 1200 } },
        // Its first four eighths are square (51 x 51 to 201 x 201): the fifth is the smallest that stays
        // wider.
        { "a JPEG one pixel wider than tall stays wider", barelyWideJpeg, QSize(40, 40), { 402, 401 },
            { 252, 251 } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QList<std::pair<QString, QSize>> asked;
        std::mutex mutex;
        const PixelsNeededScope scope([&](const QString &type, QSize size) {
            std::lock_guard guard(mutex);
            asked.append({ type, size });
            return row.needed;
        });
        const std::optional<QImage> image = ImageDecoder().decodeImage(row.image, QStringLiteral("strip"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), row.decoded);
        EXPECT_EQ(asked, (QList<std::pair<QString, QSize>> { { QStringLiteral("strip"), row.upright } }));
        // Still the photo: red on the left (or on top, for the turned one), blue on the other side.
        const bool tall = row.decoded.height() > row.decoded.width();
        EXPECT_TRUE(imagefixtures::near(image->pixelColor(image->width() / 4, image->height() / 4), Qt::red));
        EXPECT_TRUE(imagefixtures::near(image->pixelColor(tall ? image->width() / 4 : image->width() * 3 / 4,
                                            tall ? image->height() * 3 / 4 : image->height() / 4),
            Qt::blue));
    }

    // A file that claims a huge image is still refused, not decoded small.
    const PixelsNeededScope scope(
        [](const QString &, QSize) { return std::optional<QSize>(QSize(100, 100)); });
    EXPECT_FALSE(
        ImageDecoder().decodeImage(imagefixtures::jpegBomb().toBase64(), QStringLiteral("standard")));
}

// A JPEG that libjpeg-turbo's TurboJPEG layer does not decode (CMYK) still comes through Qt's reader, which
// scales it to the exact size needed.
TEST(ImageDecoderTest, LeavesCmykJpegsToQtsReader)
{
    QByteArray cmyk = jpegfixtures::cmykJpeg();
    ASSERT_FALSE(cmyk.isEmpty());
    QBuffer buffer(&cmyk);
    buffer.open(QIODevice::ReadOnly);
    const QImage reference = QImageReader(&buffer).read();
    ASSERT_EQ(reference.size(), QSize(64, 48));

    const std::optional<QImage> whole = ImageDecoder().decodeImage(cmyk.toBase64());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(*whole == reference);

    // Libjpeg-turbo would have decoded at three eighths, 24 x 18.
    const PixelsNeededScope scope([](const QString &, QSize) { return std::optional<QSize>(QSize(17, 12)); });
    const std::optional<QImage> reduced
        = ImageDecoder().decodeImage(cmyk.toBase64(), QStringLiteral("strip"));
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->size(), QSize(17, 13));
}

// Decoded photos wait for the printer; a burst of uploads must not hold one per request. Every copy of a
// decoded image holds its place until the last one goes; a deep copy does not.
TEST(ImageDecoderTest, HoldsAtMostSoManyDecodedPhotosAtOnce)
{
    const QByteArray base64 = imagefixtures::png().toBase64();
    const ImageDecoder decoder;
    std::vector<QImage> held;
    for (int i = 0; i < ImageDecoder::maxPhotosInMemory(); ++i) {
        held.push_back(decoder.decodeImage(base64).value_or(QImage()));
        ASSERT_FALSE(held.back().isNull());
    }
    QImage sharedCopy = held.front();
    const QImage deepCopy = held.front().copy();

    std::atomic<bool> decoded = false;
    std::thread waiting([&] { decoded = decoder.decodeImage(base64).has_value(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(decoded) << "decoded while every place was taken";
    held.front() = QImage();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(decoded) << "a copy of the image still holds its place";

    sharedCopy = QImage();
    waiting.join();
    EXPECT_TRUE(decoded);
    EXPECT_EQ(deepCopy, held.back()) << "the pixels outlive the place they held";
}

} // namespace
