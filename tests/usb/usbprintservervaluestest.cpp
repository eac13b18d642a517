// The protocol's values on their own: tags, errors and their JSON form, the frame header.
#include "jsonserializer.h"
#include "usbframeheader.h"
#include "usbjsonhandshakeresponse.h"
#include "usbprintserver.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <thread>

// A tag source hands out its current value and then moves on, so the first call returns the start
// of the range and not the value after it.
TEST(USBPrintServerTag, ServerTagsRunThroughTheUpperHalfAndWrap)
{
    USBPrintServer::Tag tag(USBPrintServer::Tag::TagType::server);
    EXPECT_EQ(tag.next(), 0x80000000u);
    EXPECT_EQ(tag.next(), 0x80000001u);

    // The second argument sets the first value handed out, which brings the wrap within reach of
    // four calls.
    USBPrintServer::Tag nearEnd(USBPrintServer::Tag::TagType::server, 0xFFFFFFFEu);
    // After 0xFFFFFFFF comes 0x80000000 and not 0, so the top bit stays set in the server's tags.
    const std::vector<quint32> expected = { 0xFFFFFFFEu, 0xFFFFFFFFu, 0x80000000u, 0x80000001u };
    std::vector<quint32> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        seen.push_back(nearEnd.next());
    }
    EXPECT_EQ(seen, expected);
}

TEST(USBPrintServerTag, ConcurrentCallersNeverGetTheSameTag)
{
    USBPrintServer::Tag tag(USBPrintServer::Tag::TagType::server);
    // Sized before the threads start, so the references they hold stay valid. Each thread fills
    // its own vector and needs no lock for it; the tag source is the one object they share.
    std::vector<std::vector<quint32>> perThread(4);
    std::vector<std::thread> threads;
    for (auto &values : perThread) {
        threads.emplace_back([&tag, &values] {
            for (int i = 0; i < 1000; ++i) {
                values.push_back(tag.next());
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    // A set drops duplicates, so 4 threads with 1000 values each leave 4000 entries only if no tag
    // was given out twice.
    std::set<quint32> all;
    for (const auto &values : perThread) {
        all.insert(values.begin(), values.end());
    }
    EXPECT_EQ(all.size(), 4000u);
    // With 4000 distinct values, the smallest at 0x80000000 and the largest 3999 above it, there
    // is no room for a gap: no tag was skipped either.
    EXPECT_EQ(*all.begin(), 0x80000000u);
    EXPECT_EQ(*all.rbegin(), 0x80000000u + 3999u);
}

TEST(USBPrintServerError, CasesConversionAndJSON)
{
    using ServerError = USBPrintServer::Error;
    // Its code 3 is also the code of internalError. Wrapping must replace it with 1, the code of
    // printerError, and keep the description.
    const Error foreign(QStringLiteral("PrintError"), 3, QStringLiteral("Paper jam."));
    struct Row
    {
        const char *name;
        ServerError error;
        qint64 code;
        QString description;
    };
    // The last three rows cover the branches of converting: a foreign error is wrapped, an error
    // from this server's own domain keeps its code 2 instead of being wrapped as 1, and no error
    // becomes unknownError. The frame type 4294967295 is the largest 32-bit value and would read
    // as -1 if it were printed as signed.
    const std::vector<Row> rows = {
        { "unsupported", ServerError::unsupportedFrameType(4294967295u), 0,
            QStringLiteral("Unsupported message type. This server does not support frame type 4294967295") },
        { "printer", ServerError::printerError(foreign), 1, QStringLiteral("Paper jam.") },
        { "invalid", ServerError::invalidMessage(QStringLiteral("x")), 2,
            QStringLiteral("An invalid message was sent. x") },
        { "internal", ServerError::internalError(), 3,
            QStringLiteral("An internal USB print server error occurred.") },
        { "unknown", ServerError::unknownError(), 4, QStringLiteral("An unknown error occurred.") },
        { "foreign error is wrapped", ServerError::converting(foreign), 1, QStringLiteral("Paper jam.") },
        { "own error passes unchanged",
            ServerError::converting(ServerError::invalidMessage(QStringLiteral("y")).toError()), 2,
            QStringLiteral("An invalid message was sent. y") },
        { "no error at all", ServerError::converting(std::nullopt), 4,
            QStringLiteral("An unknown error occurred.") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qint64(row.error.code()), row.code);
        EXPECT_EQ(row.error.localizedDescription(), row.description);
        // The conversion to the general Error type must keep code and description and add the
        // domain by which converting can recognise it again.
        const Error asError = row.error.toError();
        EXPECT_EQ(asError.domain(), QStringLiteral("USBPrintServer.Error"));
        EXPECT_EQ(asError.code(), row.code);
        EXPECT_EQ(asError.localizedDescription(), row.description);
        // The output is parsed before it is compared, so the order of the keys does not matter,
        // while a missing or additional key fails.
        const QJsonObject json
            = QJsonDocument::fromJson(JSONSerializer().serialize(row.error).value()).object();
        EXPECT_EQ(json,
            QJsonObject({ { "domain", "USBPrintServer.Error" }, { "code", row.code },
                { "localized_description", row.description } }));
    }
    // The original error stays available inside the wrapper, with its own domain and code,
    // although the wrapper reports code 1.
    EXPECT_EQ(ServerError::converting(foreign).wrappedError(), std::optional<Error>(foreign));
}

TEST(USBJSONHandshakeResponse, OneKey)
{
    // The name contains quotation marks, which have to be escaped in the JSON text.
    const QByteArray bytes
        = JSONSerializer().serialize(USBJSONHandshakeResponse(QStringLiteral("Booth \"1\""))).value();
    // Compared byte by byte, so this also fixes the compact form without spaces or line breaks.
    EXPECT_EQ(bytes, QByteArray(R"({"server_name":"Booth \"1\""})"));
}

TEST(USBFrameHeader, BigEndianFieldsInOrder)
{
    // The length has four different bytes, so a wrong byte order cannot go unnoticed.
    const USBFrameHeader header(1, 423, 0x80000001u, 0x01020304u);
    const auto bytes = header.encode();
    // The hex pieces join to four fields of 4 bytes: 00000001, 000001a7 (423), 80000001 and
    // 01020304. The type is split across the first two pieces.
    EXPECT_EQ(QByteArray(bytes.data(), int(bytes.size())),
        QByteArray::fromHex("000000010000"
                            "01a7"
                            "80000001"
                            "01020304"));
    const USBFrameHeader decoded = USBFrameHeader::decode(bytes);
    EXPECT_EQ(decoded.version(), 1u);
    EXPECT_EQ(decoded.type(), 423u);
    EXPECT_EQ(decoded.tag(), 0x80000001u);
    EXPECT_EQ(decoded.payloadLength(), 0x01020304u);
    // validate returns an error or nothing, so false means that the header is acceptable. The
    // length here, 0x01020304, is about 16 MiB and within the limit.
    EXPECT_FALSE(decoded.validate());
    // The limit itself is still allowed; one byte more, in the next line, is refused.
    EXPECT_FALSE(USBFrameHeader(1, 0, 0, USBFrameHeader::kMaxPayloadLength).validate());
    EXPECT_TRUE(USBFrameHeader(1, 0, 0, USBFrameHeader::kMaxPayloadLength + 1).validate());
    // The version is checked independently of the length: a frame without payload is refused as
    // well if its version is 2.
    EXPECT_TRUE(USBFrameHeader(2, 0, 0, 0).validate());
}
