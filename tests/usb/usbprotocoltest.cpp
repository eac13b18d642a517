// The message protocol as a device sees it: frames in, replies out, through the real channel stack.
#include "imagedecoder.h"
#include "jsondecodingerror.h"
#include "recordinghandler.h"
#include "usbprintrequestmessagehandler.h"
#include "usbtestsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

using namespace std::chrono_literals;
using testsupport::DeviceFrame;
using testsupport::SimulatedDeviceConnection;

namespace {

// The frame types the tests send and expect. The server's name change, 422, is written as a number
// where it is expected. Of the types here only 420 and 423 have a handler on the server; 421 and
// 424 sent by a device are refused like unknown types.
constexpr quint32 kHandshake = 420;
constexpr quint32 kError = 421;
constexpr quint32 kPrintRequest = 423;
constexpr quint32 kPrintSuccess = 424;

// Neither the domain nor code 7 reaches the device. HandlerOutcomeTable expects this failure under
// the USB domain with code 1, so only the description gets through.
const Error kPrinterFailure(QStringLiteral("PrintError"), 7, QStringLiteral("The printer is out of paper."));

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the whole error object, so comparing a reply with it also fails on a missing or an extra
// key.
QJsonObject errorPayload(qint64 code, const QString &description)
{
    return { { "domain", "USBPrintServer.Error" }, { "code", code },
        { "localized_description", description } };
}

/// A print request for one standard print of the small test photo.
/// A standard print of the small PNG; `userId`, when given, makes it a request of its own (identical frames
/// of one device in the works at once are one request).
QByteArray standardRequest(const QString &userId = QString())
{
    QJsonObject request { { "image_data", QString::fromLatin1(usbtest::pngBase64()) }, { "type", "standard" },
        { "count", 1 } };
    // An empty id leaves the key out altogether instead of sending an empty string, which the
    // server would pass on as a user ID that is present.
    if (!userId.isEmpty()) {
        request.insert("user_id", userId);
    }
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

/// Prints that stay in the works until the test ends them. Thread-safe.
class HeldPrints
{
public:
    // The function returned keeps a pointer to this object, so the object has to outlive the calls
    // made through it.
    testfakes::RecordingHandler::Answer answer()
    {
        return [this](const PrintRequest &) {
            std::lock_guard guard(m_mutex);
            // Each handler call adds one source that is never removed, so started() counts the
            // prints ever begun, not those still open.
            m_prints.emplace_back();
            return std::optional<VoidTask>(m_prints.back().task());
        };
    }
    size_t started() const
    {
        std::lock_guard guard(m_mutex);
        return m_prints.size();
    }
    // Needs at least one started print, since front() of an empty vector is undefined; callers
    // wait on started() first. The finished source stays in the list, so a later finishAll() sets
    // its result again.
    void finishFirst()
    {
        std::lock_guard guard(m_mutex);
        m_prints.front().setResult(Nothing {});
    }
    // Reaches only the prints started so far. A request let in by the places this frees starts a
    // new, open print and needs another call.
    void finishAll()
    {
        std::lock_guard guard(m_mutex);
        for (const TaskCompletionSource<Nothing> &print : m_prints) {
            print.setResult(Nothing {});
        }
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TaskCompletionSource<Nothing>> m_prints;
};

// Gives each test a server with a handler installed and device 1 connected. The handler passes
// every print request to m_answer, so a test changes the outcome by assigning that member and
// needs no new handler on the server.
class USBProtocolTest : public usbtest::USBServerFixture
{
protected:
    void SetUp() override
    {
        // The base creates m_server, so it has to run first. The handler goes in before the device
        // is attached, so no request can arrive without one.
        USBServerFixture::SetUp();
        m_server->setPrintRequestHandler(m_handler.handler());
        m_device = attachConnectedDevice(1);
        ASSERT_TRUE(m_device);
    }

    /// Sends a frame and returns the one reply, checking that no second one follows.
    std::optional<DeviceFrame> exchange(quint32 type, quint32 tag, const std::optional<QByteArray> &payload)
    {
        EXPECT_TRUE(m_device->writeFrame(type, tag, payload));
        std::optional<DeviceFrame> reply = m_device->readFrame();
        // Waits 200 ms for a frame that should not come, so every exchange takes at least that
        // long. Any frame the server sends on its own must be read beforehand, or it would be
        // taken for the reply or counted as a second one.
        EXPECT_FALSE(m_device->readFrame(200ms)) << "a second reply";
        return reply;
    }

    // By default a print completes at once. It is declared before m_handler, whose function reads
    // it, and the fixture's TearDown destroys the server before either member goes.
    testfakes::RecordingHandler::Answer m_answer
        = [](const PrintRequest &) { return VoidTask::completed(Nothing {}); };
    // Looks m_answer up at the moment of the call, so an assignment takes effect with the next
    // request. Nothing locks the member, so assign it only while no request is being handled.
    testfakes::RecordingHandler m_handler { [this](
                                                const PrintRequest &request) { return m_answer(request); } };
    std::shared_ptr<SimulatedDeviceConnection> m_device;
};

} // namespace

// The handshake payload is never judged: none, an empty object and bytes that are no JSON get the
// same reply. The second name has a character outside Latin-1, which shows that the name travels
// as UTF-8 JSON.
TEST_F(USBProtocolTest, HandshakeWithAnyPayloadGetsOneReplyWithTheCurrentName)
{
    const std::vector<std::pair<const char *, std::optional<QByteArray>>> payloads = {
        { "no payload", std::nullopt },
        { "empty object", QByteArray("{}") },
        { "not JSON", QByteArray("\x01\x02 garbage") },
    };
    // Runs on over both names, 101 to 103 and then 104 to 106, so a late reply from an earlier
    // round cannot match.
    quint32 tag = 100;
    for (const QString &name : { QStringLiteral("Booth"), QStringLiteral("Photo Corner ☺") }) {
        m_server->updateServerName(name);
        // A rename is pushed to connected devices without being asked for, and this frame must be
        // taken off the channel before the first exchange. The push comes for "Booth" too,
        // although the fixture already gave the server that name.
        std::optional<DeviceFrame> nameChange = m_device->readFrame();
        ASSERT_TRUE(nameChange);
        EXPECT_EQ(nameChange->type, 422u);
        for (const auto &[what, payload] : payloads) {
            SCOPED_TRACE(std::string(what) + " / " + name.toStdString());
            std::optional<DeviceFrame> reply = exchange(kHandshake, ++tag, payload);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->type, kHandshake);
            EXPECT_EQ(reply->tag, tag);
            EXPECT_EQ(usbtest::jsonObjectOf(*reply), QJsonObject({ { "server_name", name } }));
        }
    }
}

// Covers types nobody knows as well as those the server itself sends, such as 421, 422 and 424,
// which are refused when they come from a device.
TEST_F(USBProtocolTest, FramesWithoutHandlerGetUnsupportedFrameTypeAndTheChannelStaysOpen)
{
    for (quint32 type : { 0u, 421u, 422u, 424u, 425u, 500u }) {
        SCOPED_TRACE(type);
        // The tag is derived from the type, for example 501 for type 500, so each refusal can be
        // tied to its own frame.
        std::optional<DeviceFrame> reply = exchange(type, type + 1, QByteArray("{}"));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, kError);
        EXPECT_EQ(reply->tag, type + 1);
        EXPECT_EQ(usbtest::jsonObjectOf(*reply),
            errorPayload(0,
                QStringLiteral("Unsupported message type. This server does not support frame type %1")
                    .arg(type)));
    }
    // An ordinary handshake after six refusals proves that none of them closed the channel.
    std::optional<DeviceFrame> reply = exchange(kHandshake, 1, std::nullopt);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, kHandshake);
}

// Each row sends one payload and checks the reply, and also whether the handler was called:
// exactly once for a success, not at all for an error. Refused requests therefore never get as far
// as printing.
TEST_F(USBProtocolTest, PrintRequestTable)
{
    const QString image = QString::fromLatin1(usbtest::pngBase64());
    const QJsonObject minimal { { "image_data", image }, { "type", "strip" }, { "count", 2 } };
    // Starts from a fresh copy of the minimal request, so rows do not affect each other. An
    // Undefined value removes the key, while Null stays in the object as a JSON null: with({ {
    // "count", Undefined } }) leaves only image_data and type.
    auto with = [&](std::initializer_list<std::pair<QString, QJsonValue>> changes) {
        QJsonObject object = minimal;
        for (const auto &[key, value] : changes) {
            if (value.isUndefined()) {
                object.remove(key);
            } else {
                object.insert(key, value);
            }
        }
        return json(object);
    };
    const QString invalidImage = QStringLiteral("The request was invalid. The image data is invalid.");
    struct Row
    {
        const char *name;
        std::optional<QByteArray> payload;
        quint32 expectedType;
        qint64 expectedCode; // for error replies
        QString expectedDescription; // for error replies
        // Left null in the error rows; the loop calls it only when the expected type is
        // kPrintSuccess, so every success row must supply one.
        std::function<void(const PrintRequest &)> checkRequest; // when the handler must have been called
    };
    // Rows with two faults pin the order of the checks: type 1 with count -1 reports the type, and
    // a count of "x" is reported before the bad image. The base64 rows cut the text after 8
    // characters, a whole number of four-character groups, so the line break is the only fault: CR
    // LF is accepted, a lone line feed is not. A missing payload is code 2, while one that cannot
    // be decoded is code 1.
    const std::vector<Row> rows = {
        { "required keys only", with({}), kPrintSuccess, 0, {},
            [](const PrintRequest &request) {
                EXPECT_EQ(request.type(), QStringLiteral("strip"));
                EXPECT_EQ(request.numberOfCopies(), 2u);
                // The size of the picture pngBase64() draws, so the handler receives a decoded
                // image and not the encoded text.
                EXPECT_EQ(request.image().size(), QSize(4, 3));
                EXPECT_FALSE(request.userID());
                EXPECT_FALSE(request.appVersion());
                EXPECT_FALSE(request.deviceID());
            } },
        { "all keys, unknown key ignored",
            with({ { "user_id", "" }, { "app_version", "3.1" }, { "device_id", "iPad" }, { "extra", 1 },
                { "count", 0 } }),
            kPrintSuccess, 0, {},
            [](const PrintRequest &request) {
                // Zero copies is a valid count at this level and is passed on; only negative,
                // fractional or mistyped counts are refused.
                EXPECT_EQ(request.numberOfCopies(), 0u);
                // An empty user_id counts as present. Qt treats a null and an empty QString as
                // equal, so the comparison rests on the optional holding a value.
                EXPECT_EQ(request.userID(), std::optional<QString>(QString()));
                EXPECT_EQ(request.appVersion(), std::optional<QString>(QStringLiteral("3.1")));
                EXPECT_EQ(request.deviceID(), std::optional<QString>(QStringLiteral("iPad")));
            } },
        { "null optionals",
            with({ { "user_id", QJsonValue::Null }, { "app_version", QJsonValue::Null },
                { "device_id", QJsonValue::Null } }),
            kPrintSuccess, 0, {},
            [](const PrintRequest &request) {
                // A JSON null in an optional key is the same as leaving the key out, unlike the
                // empty string in the row above.
                EXPECT_FALSE(request.userID());
                EXPECT_FALSE(request.appVersion());
                EXPECT_FALSE(request.deviceID());
            } },
        { "type passed on unchecked", with({ { "type", "Standard " } }), kPrintSuccess, 0, {},
            [](const PrintRequest &request) { EXPECT_EQ(request.type(), QStringLiteral("Standard ")); } },
        { "largest count",
            QByteArray(QByteArray("{\"image_data\":\"") + image.toLatin1()
                + "\",\"type\":\"standard\",\"count\":18446744073709549568}"),
            kPrintSuccess, 0, {},
            [](const PrintRequest &request) {
                // This is 2^64 - 2048, the largest double below 2^64, so it survives a parser that
                // keeps numbers as doubles. The row writes its JSON by hand because a QJsonValue
                // holds integers only as signed 64-bit values.
                EXPECT_EQ(request.numberOfCopies(), 18446744073709549568ull);
            } },
        { "missing image_data", with({ { "image_data", QJsonValue::Undefined } }), kError, 1,
            JSONDecodingError::keyNotFound("image_data").localizedDescription(), nullptr },
        { "missing type", with({ { "type", QJsonValue::Undefined } }), kError, 1,
            JSONDecodingError::keyNotFound("type").localizedDescription(), nullptr },
        { "missing count", with({ { "count", QJsonValue::Undefined } }), kError, 1,
            JSONDecodingError::keyNotFound("count").localizedDescription(), nullptr },
        { "count -1", with({ { "count", -1 } }), kError, 1,
            JSONDecodingError::valueOutOfRange("count").localizedDescription(), nullptr },
        { "count \"2\"", with({ { "count", "2" } }), kError, 1,
            JSONDecodingError::typeMismatch("count").localizedDescription(), nullptr },
        { "count 2.5", with({ { "count", 2.5 } }), kError, 1,
            JSONDecodingError::valueOutOfRange("count").localizedDescription(), nullptr },
        { "user_id a number", with({ { "user_id", 5 } }), kError, 1,
            JSONDecodingError::typeMismatch("user_id").localizedDescription(), nullptr },
        { "type checked before count", with({ { "type", 1 }, { "count", -1 } }), kError, 1,
            JSONDecodingError::typeMismatch("type").localizedDescription(), nullptr },
        { "keys checked before the image", with({ { "image_data", "@@" }, { "count", "x" } }), kError, 1,
            JSONDecodingError::typeMismatch("count").localizedDescription(), nullptr },
        { "broken base64", with({ { "image_data", QString(image.left(image.size() - 2) + " =") } }), kError,
            1, invalidImage, nullptr },
        { "base64 split by a lone line feed",
            with({ { "image_data", QString(image.left(8) + "\n" + image.mid(8)) } }), kError, 1, invalidImage,
            nullptr },
        { "base64 split by CR LF", with({ { "image_data", QString(image.left(8) + "\r\n" + image.mid(8)) } }),
            kPrintSuccess, 0, {},
            [](const PrintRequest &request) { EXPECT_EQ(request.image().width(), 4); } },
        { "not an image", with({ { "image_data", QString::fromLatin1(QByteArray("just text").toBase64()) } }),
            kError, 1, invalidImage, nullptr },
        { "an array", QByteArray("[1,2]"), kError, 1, {}, nullptr },
        { "not JSON", QByteArray("{\"image_data\":"), kError, 1, {}, nullptr },
        { "no payload", std::nullopt, kError, 2,
            QStringLiteral("An invalid message was sent. No print data was received."), nullptr },
    };
    quint32 tag = 1000;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The handler's record grows over all rows, so a row is judged by the difference and not
        // by the total.
        const size_t before = m_handler.requests().size();
        std::optional<DeviceFrame> reply = exchange(kPrintRequest, ++tag, row.payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, row.expectedType);
        EXPECT_EQ(reply->tag, tag);
        const auto requests = m_handler.requests();
        if (row.expectedType == kPrintSuccess) {
            EXPECT_TRUE(reply->payload.isEmpty());
            // Has to be an ASSERT: back() on the next line is undefined when no request was
            // recorded.
            ASSERT_EQ(requests.size(), before + 1);
            row.checkRequest(requests.back());
        } else {
            EXPECT_EQ(requests.size(), before) << "the handler was called";
            const QJsonObject payload = usbtest::jsonObjectOf(*reply);
            EXPECT_EQ(payload.value("domain").toString(), QStringLiteral("USBPrintServer.Error"));
            // The default of -1 stands for a code that is missing or no integer. No row expects
            // it, so such a reply fails here.
            EXPECT_EQ(payload.value("code").toInteger(-1), row.expectedCode);
            EXPECT_EQ(payload.size(), 3);
            const QString description = payload.value("localized_description").toString();
            // Rows without an expected description, such as the array and the cut-off JSON, leave
            // the wording open and only require that there is some.
            if (row.expectedDescription.isEmpty()) {
                EXPECT_FALSE(description.isEmpty());
            } else {
                EXPECT_EQ(description, row.expectedDescription);
            }
        }
    }
}

// What the installed handler does decides the reply.
TEST_F(USBProtocolTest, HandlerOutcomeTable)
{
    const QByteArray request = json({ { "image_data", QString::fromLatin1(usbtest::pngBase64()) },
        { "type", "standard" }, { "count", 1 } });
    struct Row
    {
        const char *name;
        testfakes::RecordingHandler::Answer answer;
        quint32 expectedType;
        QJsonObject expectedPayload;
    };
    // A cancelled print is reported as a success. A foreign error becomes code 1 with its own
    // description, or a general sentence when that is empty, while one of the USB server's own
    // errors keeps its code, here 2. A handler that returns no task at all gives code 3.
    const std::vector<Row> rows = {
        { "success", [](const PrintRequest &) { return VoidTask::completed(Nothing {}); }, kPrintSuccess,
            {} },
        { "cancelled", [](const PrintRequest &) { return VoidTask::cancelled(); }, kPrintSuccess, {} },
        { "printing fails", [](const PrintRequest &) { return VoidTask::failed(kPrinterFailure); }, kError,
            errorPayload(1, QStringLiteral("The printer is out of paper.")) },
        { "fails with a USB error",
            [](const PrintRequest &) {
                return VoidTask::failed(
                    USBPrintServer::Error::invalidMessage(QStringLiteral("Nope.")).toError());
            },
            kError, errorPayload(2, QStringLiteral("An invalid message was sent. Nope.")) },
        { "fails with an empty description",
            [](const PrintRequest &) { return VoidTask::failed(Error(QStringLiteral("X"), 1, QString())); },
            kError, errorPayload(1, QStringLiteral("An unknown USB printing error occurred")) },
        { "no task", [](const PrintRequest &) { return std::optional<VoidTask>(); }, kError,
            errorPayload(3, QStringLiteral("An internal USB print server error occurred.")) },
    };
    quint32 tag = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_answer = row.answer;
        // Every row sends the same bytes. They count as separate prints because the previous reply
        // has been read by then, so no identical request is still in the works for this one to
        // join.
        std::optional<DeviceFrame> reply = exchange(kPrintRequest, ++tag, request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, row.expectedType);
        EXPECT_EQ(reply->tag, tag);
        if (row.expectedType == kPrintSuccess) {
            EXPECT_TRUE(reply->payload.isEmpty());
        } else {
            EXPECT_EQ(usbtest::jsonObjectOf(*reply), row.expectedPayload);
        }
    }
}

// The payload "{}" lacks every required key, yet the reply has code 3 and not 1: the missing
// handler is noticed before the payload is decoded.
TEST_F(USBProtocolTest, NoHandlerInstalledGivesInternalError)
{
    m_server->setPrintRequestHandler(nullptr);
    std::optional<DeviceFrame> reply = exchange(kPrintRequest, 3, QByteArray("{}"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, kError);
    EXPECT_EQ(reply->tag, 3u);
    EXPECT_EQ(usbtest::jsonObjectOf(*reply),
        errorPayload(3, QStringLiteral("An internal USB print server error occurred.")));
}

// Replies are matched to requests by tag only: the second request finishes first.
TEST_F(USBProtocolTest, TwoRequestsGetRepliesUnderTheirOwnTags)
{
    TaskCompletionSource<Nothing> first;
    std::atomic<int> calls = 0;
    // The first call gets a task that stays open until the test completes it; any later call is
    // done at once. The call order decides which request is held, so the test has to control that
    // order.
    m_answer
        = [&](const PrintRequest &) { return ++calls == 1 ? first.task() : VoidTask::completed(Nothing {}); };
    // Two requests of their own (identical ones would be one app's retry, one print).
    ASSERT_TRUE(m_device->writeFrame(kPrintRequest, 7, standardRequest(QStringLiteral("guest-7"))));
    // The second frame must not go out before the first has reached the handler, or the two could
    // swap places and tag 8 would be the one held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    ASSERT_TRUE(m_device->writeFrame(kPrintRequest, 8, standardRequest(QStringLiteral("guest-8"))));
    std::optional<DeviceFrame> second = m_device->readFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tag, 8u);
    // Completed only after the reply to tag 8 has been read, which shows that an open print does
    // not hold back a later one.
    first.setResult(Nothing {});
    std::optional<DeviceFrame> firstReply = m_device->readFrame();
    ASSERT_TRUE(firstReply);
    EXPECT_EQ(firstReply->tag, 7u);
    EXPECT_EQ(firstReply->type, kPrintSuccess);
    EXPECT_EQ(second->type, kPrintSuccess);
}

// A device that sends request after request, faster than they print, has only a few in the works at once: the
// rest wait unread on its channel, which meanwhile still sends; each request is served once in the end.
TEST_F(USBProtocolTest, ADeviceHasOnlySoManyRequestsInTheWorksAtOnce)
{
    constexpr int kLimit = USBPrintRequestMessageHandler::kMaxRequestsInFlight;
    HeldPrints prints;
    m_answer = prints.answer();
    // Two requests more than the limit, each with its tag as user ID. Without different IDs the
    // frames would be identical and join one print, and the limit would never be reached.
    for (quint32 tag = 1; tag <= kLimit + 2; ++tag) {
        ASSERT_TRUE(m_device->writeFrame(kPrintRequest, tag, standardRequest(QString::number(tag))));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return prints.started() == kLimit; }));
    // Reaching the limit is not enough, since a further request might start a moment later. The
    // pause gives it time to show.
    testsupport::runEventLoopFor(300ms);
    EXPECT_EQ(prints.started(), size_t(kLimit)) << "more requests taken than the limit";
    // Reading from the device is paused now, so a name change arriving proves that sending goes on
    // regardless.
    m_server->updateServerName(QStringLiteral("Booth 2"));
    const std::optional<DeviceFrame> nameChange = m_device->readFrame();
    ASSERT_TRUE(nameChange) << "nothing sent while reading waits";
    EXPECT_EQ(nameChange->type, 422u);

    // One ends: one more comes in, and the first gets its reply.
    prints.finishFirst();
    const std::optional<DeviceFrame> reply = m_device->readFrame();
    ASSERT_TRUE(reply);
    // The tag is not checked, only remembered below, because the prints need not start in the
    // order the frames were sent.
    EXPECT_EQ(reply->type, kPrintSuccess);
    ASSERT_TRUE(testsupport::waitUntil([&] { return prints.started() == kLimit + 1; }));

    // All end: every request is served, once.
    std::set<quint32> replied { reply->tag };
    // With a limit of 4 there are 6 requests: one is answered already, the first round ends the 4
    // then open, and the last one, let in by that, needs a second round. The bound on the rounds
    // ends the loop when replies stay away.
    for (int round = 0; round < 2 * kLimit && replied.size() < size_t(kLimit + 2); ++round) {
        prints.finishAll();
        // Reads until the channel has been quiet for half a second, which also gives requests just
        // let in time to start before the next finishAll().
        while (const std::optional<DeviceFrame> next = m_device->readFrame(500ms)) {
            EXPECT_EQ(next->type, kPrintSuccess);
            // insert() reports false in second when the tag is already there, so a request
            // answered twice is caught here.
            EXPECT_TRUE(replied.insert(next->tag).second) << "a second reply to " << next->tag;
        }
    }
    EXPECT_EQ(replied.size(), size_t(kLimit + 2));
    // As many prints as frames: none was lost while it waited and none was printed twice.
    EXPECT_EQ(prints.started(), size_t(kLimit + 2));
}

// The server stopped while a device's channel waits for room: the channel ends at once, not only once the
// prints in the works are done.
TEST_F(USBProtocolTest, AChannelWaitingForRoomStillEndsWhenClosed)
{
    constexpr int kLimit = USBPrintRequestMessageHandler::kMaxRequestsInFlight;
    HeldPrints prints;
    m_answer = prints.answer();
    // One request more than the limit is enough to leave the channel waiting for room.
    for (quint32 tag = 1; tag <= kLimit + 1; ++tag) {
        ASSERT_TRUE(m_device->writeFrame(kPrintRequest, tag, standardRequest(QString::number(tag))));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return prints.started() == kLimit; }));
    m_server->stop();
    // The prints are still open at this point, so the end cannot come from one of them finishing
    // and making room.
    EXPECT_TRUE(m_device->waitForEnd(5s));
    // Only after the end has been seen; finishing the prints earlier would free places and hide a
    // channel that waits for them.
    prints.finishAll();
}

// Prints that wait for a print system that hangs hold none of the threads the handshakes are answered on: a
// device that connects while 16 prints of 4 devices wait hears its handshake at once.
TEST_F(USBProtocolTest, AHandshakeIsAnsweredWhilePrintsWaitForAHungScheduler)
{
    std::mutex mutex;
    std::condition_variable woken;
    bool schedulerAnswers = false;
    // Counts the handler calls and is never lowered, so it serves both as the number now waiting
    // and, at the end, as the total of prints.
    std::atomic<int> waiting = 0;
    m_answer = [&](const PrintRequest &) -> std::optional<VoidTask> {
        // The print holds its thread, as one waiting for the scheduler's job id does.
        ++waiting;
        std::unique_lock lock(mutex);
        // The condition guards against spurious wake-ups and lets a print that arrives after
        // wake() pass straight through.
        woken.wait(lock, [&] { return schedulerAnswers; });
        return VoidTask::completed(Nothing {});
    };
    // Opens the gate for good. Prints still waiting for a place in the decoder get to the handler
    // only later and must not block there.
    const auto wake = [&] {
        std::lock_guard lock(mutex);
        schedulerAnswers = true;
        woken.notify_all();
    };
    // Several devices are needed because the limit on requests in flight holds for each device, so
    // one alone could not pile up 16 prints.
    std::vector<std::shared_ptr<SimulatedDeviceConnection>> devices { m_device };
    for (quint32 id = 2; id <= 4; ++id) {
        devices.push_back(attachConnectedDevice(id));
        ASSERT_TRUE(devices.back());
    }
    // Runs on across the devices, so the 16 frames carry tags and user IDs from 1 to 16.
    quint32 tag = 1;
    for (const auto &device : devices) {
        for (int i = 0; i < USBPrintRequestMessageHandler::kMaxRequestsInFlight; ++i, ++tag) {
            ASSERT_TRUE(device->writeFrame(kPrintRequest, tag, standardRequest(QString::number(tag))));
        }
    }
    // Past the decoder's places for photos (held by the prints that wait), the others wait for a place.
    const int holding = std::min(16, ImageDecoder::maxPhotosInMemory());
    // Kept in a variable and asserted only after wake(). An ASSERT here would leave the test while
    // prints still block on its local mutex and condition variable.
    const bool allWaiting = testsupport::waitUntil([&] { return waiting >= holding; });
    testsupport::runEventLoopFor(300ms);
    const std::shared_ptr<SimulatedDeviceConnection> late = attachConnectedDevice(5);
    std::optional<DeviceFrame> handshake;
    // A plain condition instead of an ASSERT for the same reason: whatever happens with the late
    // device, control has to reach wake().
    if (late && late->writeFrame(kHandshake, 1, std::nullopt)) {
        handshake = late->readFrame(1s);
    }
    wake();
    ASSERT_TRUE(allWaiting) << waiting << " prints waiting";
    ASSERT_TRUE(handshake) << "no handshake reply within a second while prints wait";
    EXPECT_EQ(handshake->type, kHandshake);
    // Each device gets a reply for each of its requests. The order is left open, so only the type
    // is checked.
    for (const auto &device : devices) {
        for (int i = 0; i < USBPrintRequestMessageHandler::kMaxRequestsInFlight; ++i) {
            const std::optional<DeviceFrame> reply = device->readFrame();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->type, kPrintSuccess);
        }
    }
    // Four devices with four requests each. Every request reached the handler once, including
    // those that first waited for a place in the decoder.
    EXPECT_EQ(waiting, 16);
}

// A frame sent again while the first is in the works is one app's retry: one print, both answered under their
// own tags. The same frame from another device is a print of its own.
TEST_F(USBProtocolTest, AnIdenticalFrameOfTheSameDeviceJoinsThePrintUnderWay)
{
    HeldPrints prints;
    m_answer = prints.answer();
    const std::shared_ptr<SimulatedDeviceConnection> other = attachConnectedDevice(2);
    ASSERT_TRUE(other);
    ASSERT_TRUE(m_device->writeFrame(kPrintRequest, 1, standardRequest(QStringLiteral("guest"))));
    // The first print must be under way before the frame is repeated; a repeat joins only a
    // request that is still in the works.
    ASSERT_TRUE(testsupport::waitUntil([&] { return prints.started() == 1; }));
    // The same payload under another tag: the tag takes no part in deciding whether two requests
    // are identical.
    ASSERT_TRUE(m_device->writeFrame(kPrintRequest, 2, standardRequest(QStringLiteral("guest"))));
    ASSERT_TRUE(other->writeFrame(kPrintRequest, 3, standardRequest(QStringLiteral("guest"))));
    // Two prints for three frames: tags 1 and 2 share one, and tag 3 has its own because it comes
    // from another device.
    ASSERT_TRUE(testsupport::waitUntil([&] { return prints.started() == 2; }));
    // Leaves time for a third print to appear, which would mean that the retry had not been
    // joined.
    testsupport::runEventLoopFor(300ms);
    EXPECT_EQ(prints.started(), 2u) << "the retry was printed again";

    prints.finishAll();
    std::set<quint32> replied;
    // The first device is listed twice since it is owed two replies. Their order is not fixed, so
    // the tags are gathered in a set.
    for (const auto &device : { m_device, m_device, other }) {
        const std::optional<DeviceFrame> reply = device->readFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, kPrintSuccess);
        replied.insert(reply->tag);
    }
    EXPECT_EQ(replied, std::set<quint32>({ 1, 2, 3 }));
}
