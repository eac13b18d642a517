/*
 * Checks Base64Decoder and Base64StreamDecoder against fixed tables, against Qt's codec and
 * against each other. The first test pairs each text with its bytes or its failure, then holds the
 * verdict against Qt's strict decoder. The second lets Qt encode generated bytes, breaks the text
 * into lines and expects the bytes back. The last takes the whole-text decoder as the reference:
 * the stream decoder is built with the text's size, fed in order through append and closed with
 * finish, and has to agree with it.
 */
#include "base64decoder.h"

#include <QRandomGenerator>
#include <QStringBuilder>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Failure = Base64Decoder::Failure;

// Takes its argument by value, so the row's text stays as it was. Only a CR directly before an LF
// goes: "QUJ\r\r\n" becomes "QUJ\r", which leaves the lone CR for Qt to refuse.
QByteArray withoutPairs(QByteArray text)
{
    return text.replace("\r\n", "");
}

TEST(Base64DecoderTest, AcceptsStrictBase64WithCRLFPairsAnywhere)
{
    const struct
    {
        const char *name;
        // A text with a NUL byte has to pass its length explicitly, since conversion from a plain
        // literal stops at the NUL.
        QByteArray text;
        std::optional<QByteArray> bytes; // nothing: fails
        // Not looked at for rows that decode. Length is counted without the pairs and takes
        // precedence over a bad character: "QUJD\n" is 5 characters and expects the length
        // failure, while "QUJD\nEVG" is 8 and expects this default. A new row for a bad character
        // therefore needs a multiple of four.
        Failure failure = Failure::NotStrictBase64;
    } rows[] = {
        { "empty", "", QByteArray() },
        { "only a pair", "\r\n", QByteArray() },
        { "no padding", "QUJD", "ABC" },
        { "one padding", "QUI=", "AB" },
        { "two padding", "QQ==", "A" },
        { "both extra characters", "+/+/", QByteArray("\xFB\xFF\xBF") },
        // What fromBase64Encoding does in its strict mode too: the bits below the padding are not looked at.
        { "left-over bits, one padding", "QUJ=", "AB" },
        { "left-over bits, two padding", "QR==", "A" },
        { "a pair between groups", "QUJD\r\nREVG", "ABCDEF" },
        { "a pair inside a group", "QU\r\nJDREVG", "ABCDEF" },
        { "a pair inside the padding", "QQ=\r\n=", "A" },
        { "pairs at both ends, doubled", "\r\n\r\nQUJD\r\n\r\n", "ABC" },

        { "a lone LF", "QUJD\nEVG", std::nullopt },
        { "a lone CR", "QUJD\rEVG", std::nullopt },
        { "a CR at the very end", "QUJ\r", std::nullopt },
        { "LF CR is not a pair", "Q\n\rD", std::nullopt },
        { "CR CR LF leaves a lone CR", "QUJ\r\r\nQUJD", std::nullopt },
        { "a space", "QUJD EVG", std::nullopt },
        { "URL-safe '-'", "QUJD-EVG", std::nullopt },
        { "URL-safe '_'", "QUJD_EVG", std::nullopt },
        { "'=' in the middle", "QQ==QUJD", std::nullopt },
        { "'=' before a letter", "QQ=A", std::nullopt },
        { "three '='", "Q===", std::nullopt },
        { "only '='", "====", std::nullopt },
        { "a byte above ASCII", "QUJ\xC3", std::nullopt },
        { "a NUL byte", QByteArray("QU\0D", 4), std::nullopt },
        { "a bad character far from the end", QByteArray("QUJD").repeated(30) + QByteArray("QU*DQUJD"),
            std::nullopt },
        { "a bad character in a group split by a pair", "QUJDQU\r\n*DQUJD", std::nullopt },

        { "7 characters", "QUJDQUI", std::nullopt, Failure::LengthNotMultipleOfFour },
        { "padding missing", "QQ", std::nullopt, Failure::LengthNotMultipleOfFour },
        { "a lone LF counts", "QUJD\n", std::nullopt, Failure::LengthNotMultipleOfFour },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Result<QByteArray, Failure> decoded = Base64Decoder::decode(row.text);
        // Has to stop the test on a mismatch, because the branches below read either the value or
        // the error.
        ASSERT_EQ(decoded.hasValue(), row.bytes.has_value());
        const auto qt
            = QByteArray::fromBase64Encoding(withoutPairs(row.text), QByteArray::AbortOnBase64DecodingErrors);
        if (row.bytes) {
            EXPECT_EQ(decoded.value(), *row.bytes);
            // The same bytes as Qt's strict decoder, once the pairs are gone.
            EXPECT_TRUE(qt);
            EXPECT_EQ(qt.decoded, *row.bytes);
        } else {
            EXPECT_EQ(decoded.error(), row.failure);
            // Length failures are not held against Qt, whose decoder does not insist on the
            // padding.
            if (row.failure == Failure::NotStrictBase64) {
                EXPECT_FALSE(qt) << "refused although Qt's strict decoder takes it";
            }
        }
    }
}

// Every length (so every padding) and line breaks at every place a group can be split, padding included.
TEST(Base64DecoderTest, DecodesWhatQtEncodesBrokenIntoLinesOfAnyLength)
{
    // The fixed seed gives the same bytes on every run, so a failing size and line length can be
    // reproduced.
    QRandomGenerator random(20240611);
    for (int size = 0; size <= 40; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &byte : bytes) {
            byte = char(random.bounded(256));
        }
        const QByteArray text = bytes.toBase64();
        // 0 leaves the text whole. 1 puts a pair after every character, so also between two '='.
        // 2, 3 and 5 split groups at shifting places. 76 exceeds the longest text, 56 characters
        // for 40 bytes, and so only adds a pair at the end.
        for (const int lineLength : { 0, 1, 2, 3, 5, 76 }) {
            SCOPED_TRACE(testing::Message() << size << " bytes, lines of " << lineLength);
            QByteArray lines = text;
            if (lineLength > 0) {
                lines.clear();
                for (qsizetype at = 0; at < text.size(); at += lineLength) {
                    lines += text.mid(at, lineLength);
                    lines += "\r\n";
                }
            }
            const Result<QByteArray, Failure> decoded = Base64Decoder::decode(lines);
            ASSERT_TRUE(decoded.hasValue());
            EXPECT_EQ(decoded.value(), bytes);
        }
    }
}

TEST(Base64DecoderTest, DecodesTheSameWhenTheTextArrivesInPieces)
{
    QByteArray random(3000, Qt::Uninitialized);
    for (char &byte : random) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    QByteArray lines = random.toBase64();
    // The step is 78 because each insertion adds two characters to the 76 of its line: the pairs
    // go in at 76, 154, 232 and so on.
    for (qsizetype at = 76; at < lines.size(); at += 78) {
        lines.insert(at, "\r\n");
    }
    QByteArray wrongInTheMiddle = lines;
    // 3000 bytes encode to 4000 characters, and 52 pairs make that 4104. The middle, 2052, is
    // column 24 of its line, so the '=' replaces a base64 character and not half of a pair.
    wrongInTheMiddle[lines.size() / 2] = '=';
    const QByteArray texts[] = { "", "\r\n", "QUJD", "QUI=", "QQ==", "QR==", "Q\r\nQ=\r\n=", "QQ=\r\n=\r\n",
        "QQ=A", "Q===", "QQ==QUJD", "QUJDQQ", "QUJD\r", "QUJD\n", "QU\rJD", "QUJD\r\r\n", "QU JD",
        "QUJD====", "QUJD=", lines, lines.left(lines.size() - 1), wrongInTheMiddle };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const Result<QByteArray, Failure> whole = Base64Decoder::decode(text);
        // Pieces of one character split every CRLF and every group between calls; the other sizes
        // move the cuts around, up to pieces longer than two groups.
        for (qsizetype piece = 1; piece <= 9; ++piece) {
            SCOPED_TRACE(piece);
            Base64StreamDecoder stream(text.size());
            for (qsizetype at = 0; at < text.size(); at += piece) {
                // The last piece may be shorter, and sliced must not reach past the end. An empty
                // text gets no append at all, just finish.
                stream.append(QByteArrayView(text).sliced(at, std::min(piece, text.size() - at)));
            }
            const Result<QByteArray, Failure> streamed = stream.finish();
            // Agreement covers success and the bytes; the kind of failure is not compared.
            ASSERT_EQ(streamed.hasValue(), whole.hasValue());
            if (whole.hasValue()) {
                EXPECT_EQ(streamed.value(), whole.value());
            }
        }
    }
}

} // namespace
