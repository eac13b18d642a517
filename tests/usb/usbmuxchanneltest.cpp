// The channel kit on libusbmuxd, against the simulated usbmuxd; and what a malformed frame does to the
// server.
#include "usbmuxchannel.h"
#include "logcapture.h"
#include "recordinghandler.h"
#include "usbchannelerror.h"
#include "usbframeheader.h"
#include "usbhub.h"
#include "usbtestsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using testsupport::AppBehaviour;
using testsupport::DeviceFrame;
using testsupport::SimulatedDeviceConnection;
using testsupport::UsbmuxdSimulator;

namespace {

/// Records every callback of the channels it serves.
class RecordingDelegate : public USBChannelDelegate
{
public:
    // The payload stays optional, so a frame without one can be told from a frame with an empty
    // QByteArray. The checks on frames 1 and 2 in FramesTravelWholeBothWays rest on that
    // difference.
    struct Frame
    {
        quint32 type;
        quint32 tag;
        std::optional<QByteArray> payload;
    };

    // Frames are appended in the order the callbacks arrive, so a test can address them by index.
    // The lock lets a test poll the list while a callback is being delivered.
    void frameReceived(const std::shared_ptr<USBChannel> &, quint32 type, quint32 tag,
        const std::optional<QByteArray> &payload) override
    {
        std::lock_guard guard(mutex);
        frames.push_back({ type, tag, payload });
    }
    // An end without an error is stored too, as an empty optional. The length of the list
    // therefore counts both kinds of end, and a second callback shows up as a second entry.
    void channelEnded(const std::shared_ptr<USBChannel> &, const std::optional<Error> &error) override
    {
        std::lock_guard guard(mutex);
        ends.push_back(error);
    }

    // Takes the mutex itself, and std::mutex is not recursive. A test must poll through this first
    // and lock the mutex afterwards to read the frames; calling it under that lock would block.
    size_t frameCount()
    {
        std::lock_guard guard(mutex);
        return frames.size();
    }
    size_t endCount()
    {
        std::lock_guard guard(mutex);
        return ends.size();
    }

    // Guards both vectors below. Tests hold it while they look into the entries directly.
    std::mutex mutex;
    std::vector<Frame> frames;
    std::vector<std::optional<Error>> ends;
};

// Each test gets a simulator and a delegate of its own, so attached devices and recorded callbacks
// do not leak from one test into the next.
class USBMuxChannelTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the bodies can use the
    // simulator without checking that it runs.
    void SetUp() override
    {
        m_simulator = std::make_unique<UsbmuxdSimulator>(usbtest::simulatorSocketPath());
        ASSERT_TRUE(m_simulator->start());
    }
    void TearDown() override { m_simulator.reset(); }

    // Held through a shared_ptr by both the test and the completion, so a completion that comes
    // after the test has given up still writes to living memory. The runs are counted, not
    // flagged, because a second run is one of the faults looked for.
    struct Outcome
    {
        std::mutex mutex;
        int runs = 0;
        bool ranInsideConnect = false;
        std::optional<Error> error;
    };

    /// Connects a channel and records how its completion ran.
    void connect(
        USBMuxChannel &channel, quint32 deviceID, quint16 port, const std::shared_ptr<Outcome> &outcome)
    {
        // True for as long as the connect call below is running. A completion invoked before
        // connect returns reads true, a later one reads false. It is shared because the completion
        // outlives this function's frame, and atomic so that the completion may read it from
        // another thread.
        auto inside = std::make_shared<std::atomic<bool>>(true);
        channel.connect(
            port, USBHub::shared(), deviceID, [outcome, inside](const std::optional<Error> &error) {
                std::lock_guard guard(outcome->mutex);
                ++outcome->runs;
                // Once set, the flag stays set, so a correct second run cannot hide a first run
                // that came too early.
                outcome->ranInsideConnect = outcome->ranInsideConnect || *inside;
                outcome->error = error;
            });
        *inside = false;
    }

    std::unique_ptr<UsbmuxdSimulator> m_simulator;
    std::shared_ptr<RecordingDelegate> m_delegate = std::make_shared<RecordingDelegate>();
};

} // namespace

// The completion runs exactly once, later, with an error exactly when no connection was made.
TEST_F(USBMuxChannelTest, ConnectCompletesOnceAndNeverInsideConnect)
{
    // Device 1 keeps the default behaviour and device 2 refuses. Device 9 of the table is
    // deliberately left unattached.
    m_simulator->attach(1);
    m_simulator->attach(2, AppBehaviour::refuses);
    struct Row
    {
        const char *name;
        quint32 deviceID;
        quint16 port;
        // Closes the channel before connect is called. The completion must still run, with the
        // error cancelled, although device and port are the same as in the row that succeeds.
        bool closeFirst;
        // Empty means that the connection must be made and the completion gets no error.
        std::optional<USBChannelError::Code> expectedError;
    };
    const std::vector<Row> rows = {
        { "app listens", 1, usbtest::kAppPort, false, std::nullopt },
        { "app refuses", 2, usbtest::kAppPort, false, USBChannelError::Code::connectFailed },
        { "other port", 1, 1234, false, USBChannelError::Code::connectFailed },
        { "unknown device", 9, usbtest::kAppPort, false, USBChannelError::Code::connectFailed },
        { "closed before connecting", 1, usbtest::kAppPort, true, USBChannelError::Code::cancelled },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh channel for each row, because a channel that was connected or closed would
        // change the result of the next connect.
        auto channel = USBMuxChannel::create(m_delegate);
        if (row.closeFirst) {
            channel->close();
        }
        auto outcome = std::make_shared<Outcome>();
        connect(*channel, row.deviceID, row.port, outcome);
        // Waits for at least one run, not for exactly one, so that a double run reaches the count
        // check below and is reported there instead of as a timeout.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard guard(outcome->mutex);
            return outcome->runs > 0;
        }));
        // Gives an unwanted second completion time to arrive. Without this pause the count would
        // be checked right after the first run and would hardly ever be wrong.
        testsupport::runEventLoopFor(200ms);
        // Locked after the event loop has run: the completion takes the same mutex and would block
        // if it were delivered while the test held it.
        std::lock_guard guard(outcome->mutex);
        EXPECT_EQ(outcome->runs, 1);
        EXPECT_FALSE(outcome->ranInsideConnect);
        EXPECT_EQ(outcome->error.has_value(), row.expectedError.has_value());
        // Both optionals are checked before they are read, so a row whose outcome has the wrong
        // kind fails in the line above and does not dereference an empty optional here.
        if (outcome->error && row.expectedError) {
            EXPECT_EQ(outcome->error->domain(), QStringLiteral("USBChannel.Error"));
            EXPECT_EQ(outcome->error->code(), qint64(*row.expectedError));
        }
    }
    // A second connect on a connected channel is refused without touching the first connection.
    auto channel = USBMuxChannel::create(m_delegate);
    // Two outcomes, so that the refusal of the second connect cannot be mistaken for a second run
    // of the first completion.
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    connect(*channel, 1, usbtest::kAppPort, first);
    connect(*channel, 1, usbtest::kAppPort, second);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // scoped_lock takes both mutexes without risk of deadlock, whatever order other code locks
        // them in.
        std::scoped_lock guard(first->mutex, second->mutex);
        return first->runs == 1 && second->runs == 1;
    }));
    EXPECT_FALSE(first->error);
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->code(), qint64(USBChannelError::Code::cancelled));
}

// Frames sent from many threads at once, and before the connection exists, arrive whole; frames from the
// device, an 8 MB one included, arrive whole; a payload of length 0 arrives as none.
TEST_F(USBMuxChannelTest, FramesTravelWholeBothWays)
{
    m_simulator->attach(1);
    auto channel = USBMuxChannel::create(m_delegate);
    // Sent before connect, so the channel has to keep the frame until there is a connection. The
    // device must later read it ahead of the frames from the threads.
    channel->sendFrame(1, 0, QByteArray("early"));
    auto outcome = std::make_shared<Outcome>();
    connect(*channel, 1, usbtest::kAppPort, outcome);
    auto device = m_simulator->waitForConnection(1);
    ASSERT_TRUE(device);

    // 8 threads with 50 frames each make 400 frames. The frames per thread must stay below 1000,
    // or the tags of two threads would overlap.
    constexpr int kThreads = 8;
    constexpr int kFramesPerThread = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kFramesPerThread; ++i) {
                // The tag carries the thread and the index: thread 3 sends its frame 7 under tag
                // 3007, and the reader gets 3 back from the division by 1000 and 7 from the
                // remainder.
                const quint32 tag = quint32(t * 1000 + i);
                // Every fifth frame has no payload. The others repeat the tag's digits i times, so
                // thread 1 sends "10021002" for i = 2. Length and content both depend on the tag,
                // which exposes bytes that end up in the wrong frame.
                channel->sendFrame(
                    2, tag, i % 5 == 0 ? std::nullopt : std::optional(QByteArray::number(tag).repeated(i)));
            }
        });
    }
    // Joined before the next assertion that could leave the test, since the senders use its local
    // variables by reference and destroying a joinable std::thread terminates the program.
    for (auto &sender : senders) {
        sender.join();
    }
    std::optional<DeviceFrame> early = device->readFrame();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->payload, QByteArray("early"));
    // The index expected next from each thread; a missing entry starts at 0. Tags 2000, 5000, 2001
    // are fine, while 2001 before 2000 is not. How the threads interleave is left open.
    std::map<quint32, int> nextPerThread;
    for (int n = 0; n < kThreads * kFramesPerThread; ++n) {
        std::optional<DeviceFrame> frame = device->readFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->version, 1u);
        EXPECT_EQ(frame->type, 2u);
        const int thread = int(frame->tag / 1000);
        const int index = int(frame->tag % 1000);
        EXPECT_EQ(index, nextPerThread[thread]++) << "frames of one thread out of order";
        EXPECT_EQ(
            frame->payload, index % 5 == 0 ? QByteArray() : QByteArray::number(frame->tag).repeated(index));
    }

    // The byte pattern repeats after 256 bytes, for example i = 37 gives 259, stored as 3. Lost or
    // shifted data therefore changes the comparison unless the shift is a multiple of 256, and
    // that would still change the length if bytes were lost.
    QByteArray big(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i) {
        big[i] = char(i * 7);
    }
    // The tag is the largest 32-bit value and must come through unchanged.
    ASSERT_TRUE(device->writeFrame(423, 0xFFFFFFFF, big));
    // This frame has no payload and the next has an empty one. The delegate is expected to see no
    // payload in both cases.
    ASSERT_TRUE(device->writeFrame(420, 5, std::nullopt));
    ASSERT_TRUE(device->writeRaw(SimulatedDeviceConnection::encodeFrame(420, 6, QByteArray())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_delegate->frameCount() == 3; }));
    std::lock_guard guard(m_delegate->mutex);
    EXPECT_EQ(m_delegate->frames[0].type, 423u);
    EXPECT_EQ(m_delegate->frames[0].tag, 0xFFFFFFFFu);
    // Compared inside EXPECT_TRUE, so a failure does not print two values of 8 MB each.
    EXPECT_TRUE(m_delegate->frames[0].payload == big);
    EXPECT_EQ(m_delegate->frames[1].tag, 5u);
    EXPECT_FALSE(m_delegate->frames[1].payload);
    EXPECT_FALSE(m_delegate->frames[2].payload);
}

// How a connected channel ends decides the error of the channel-ended callback, which runs once.
TEST_F(USBMuxChannelTest, ChannelEndTable)
{
    struct Row
    {
        const char *name;
        // Gets both sides of the connection, so a row can end it from the channel or from the
        // device.
        std::function<void(USBChannel &, SimulatedDeviceConnection &)> end;
        // Empty means that the callback still runs, but without an error.
        std::optional<USBChannelError::Code> expectedError;
    };
    // Builds the 16 header bytes by hand, so versions and lengths that a correct sender would not
    // use can be sent. header(1, 100) gives 00000001 000001a7 00000001 00000064: version, type
    // 423, tag 1 and payload length.
    auto header = [](quint32 version, quint32 length) {
        QByteArray bytes(16, '\0');
        qToBigEndian<quint32>(version, bytes.data());
        qToBigEndian<quint32>(423, bytes.data() + 4);
        qToBigEndian<quint32>(1, bytes.data() + 8);
        qToBigEndian<quint32>(length, bytes.data() + 12);
        return bytes;
    };
    // The rows with a wrong version or length send just the header. "version 0" announces 4 bytes
    // that never come and still expects the version error, not a timeout, so the header has to be
    // judged before the payload is awaited.
    const std::vector<Row> rows = {
        { "closed here", [](USBChannel &channel, auto &) { channel.close(); }, std::nullopt },
        { "closed by the device", [](USBChannel &, auto &device) { device.close(); }, std::nullopt },
        { "version 2", [&](USBChannel &, auto &device) { device.writeRaw(header(2, 0)); },
            USBChannelError::Code::unsupportedFrameVersion },
        { "version 0", [&](USBChannel &, auto &device) { device.writeRaw(header(0, 4)); },
            USBChannelError::Code::unsupportedFrameVersion },
        { "3 GiB payload", [&](USBChannel &, auto &device) { device.writeRaw(header(1, 0xC0000000u)); },
            USBChannelError::Code::payloadTooLarge },
        { "just over the limit",
            [&](USBChannel &, auto &device) {
                // One byte above the largest length allowed, which pins the limit itself; the 3
                // GiB row above lies far beyond it.
                device.writeRaw(header(1, USBFrameHeader::kMaxPayloadLength + 1));
            },
            USBChannelError::Code::payloadTooLarge },
        { "device ends inside a frame",
            [&](USBChannel &, auto &device) {
                // 10 of 100 announced bytes arrive before the device closes. The last row sends
                // the same bytes but leaves the connection open, and so expects frameTimedOut
                // instead of truncatedFrame.
                device.writeRaw(header(1, 100) + QByteArray(10, 'x'));
                device.close();
            },
            USBChannelError::Code::truncatedFrame },
        { "device stops inside a header",
            [&](USBChannel &, auto &device) { device.writeRaw(header(1, 100).left(5)); },
            USBChannelError::Code::frameTimedOut },
        { "device stops inside a payload",
            [&](USBChannel &, auto &device) { device.writeRaw(header(1, 100) + QByteArray(10, 'x')); },
            USBChannelError::Code::frameTimedOut },
    };
    // Short enough for the table, long enough that no other row comes near it.
    constexpr auto kFrameTimeout = 1s;
    quint32 deviceID = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new device number for each row, so that waitForConnection cannot return a connection
        // from an earlier row.
        m_simulator->attach(++deviceID);
        // A delegate for this row alone keeps the ends of earlier channels out of the count.
        auto delegate = std::make_shared<RecordingDelegate>();
        auto channel = USBMuxChannel::create(delegate, kFrameTimeout);
        auto outcome = std::make_shared<Outcome>();
        connect(*channel, deviceID, usbtest::kAppPort, outcome);
        auto device = m_simulator->waitForConnection(deviceID);
        ASSERT_TRUE(device);
        // Only a channel whose connection was made can end.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard guard(outcome->mutex);
            return outcome->runs == 1;
        }));
        row.end(*channel, *device);
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->endCount() == 1; }));
        // In the timeout and bad header rows the device does not close, so the end it sees here
        // has to come from the channel.
        EXPECT_TRUE(device->waitForEnd()) << "the connection stayed open";
        // Leaves time for a second callback before the ends are counted.
        testsupport::runEventLoopFor(100ms);
        std::lock_guard guard(delegate->mutex);
        EXPECT_EQ(delegate->ends.size(), 1u);
        // The rows that break off inside a frame must not deliver the part that did arrive.
        EXPECT_TRUE(delegate->frames.empty());
        EXPECT_EQ(delegate->ends[0].has_value(), row.expectedError.has_value());
        if (delegate->ends[0] && row.expectedError) {
            EXPECT_EQ(delegate->ends[0]->code(), qint64(*row.expectedError));
        }
    }
}

// A channel let go by its owner ends without callbacks and without keeping the connection open.
TEST_F(USBMuxChannelTest, ReleasedChannelClosesQuietly)
{
    m_simulator->attach(1);
    auto channel = USBMuxChannel::create(m_delegate);
    auto outcome = std::make_shared<Outcome>();
    connect(*channel, 1, usbtest::kAppPort, outcome);
    auto device = m_simulator->waitForConnection(1);
    ASSERT_TRUE(device);
    // Waits for the completion, so that the channel released below is a connected one and not one
    // with its connect still pending.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard guard(outcome->mutex);
        return outcome->runs == 1;
    }));
    // Gives up the test's reference without calling close. The end seen by the device shows that
    // the release itself closes the connection.
    channel.reset();
    EXPECT_TRUE(device->waitForEnd());
    testsupport::runEventLoopFor(200ms);
    // The fixture still holds the delegate, so a late callback would be recorded here and not be
    // lost with its receiver.
    EXPECT_EQ(m_delegate->endCount(), 0u);
}

// A malformed header ends only the channel of the device that sent it; the server keeps serving the others,
// and reconnects the offender a second later.
using USBServerMalformedFrameTest = usbtest::USBServerFixture;

TEST_F(USBServerMalformedFrameTest, MalformedHeaderEndsOnlyThatDevicesChannel)
{
    testfakes::RecordingHandler handler;
    m_server->setPrintRequestHandler(handler.handler());
    const QByteArray request = QJsonDocument(
        QJsonObject { { "image_data", QString::fromLatin1(usbtest::pngBase64()) }, { "type", "standard" },
            { "count", 1 } }).toJson(QJsonDocument::Compact);
    // The first row is a complete print request whose sole fault is version 2. The second is a
    // bare header: version 1, type 0x1a7 = 423, tag 1 and length 0xc0000000, which is 3 GiB.
    const std::vector<std::pair<const char *, QByteArray>> rows = {
        { "version 2", SimulatedDeviceConnection::encodeFrame(423, 1, request, 2) },
        { "3 GiB payload", QByteArray::fromHex("00000001000001a700000001c0000000") },
    };
    // Attached once, before the loop, so the same channel has to survive the faults of both
    // offenders.
    auto good = attachConnectedDevice(1);
    ASSERT_TRUE(good);
    quint32 badID = 1;
    quint32 tag = 0;
    for (const auto &[name, bytes] : rows) {
        SCOPED_TRACE(name);
        // The rows use devices 2 and 3, so each offender starts with a first connection of its
        // own.
        auto bad = attachConnectedDevice(++badID);
        ASSERT_TRUE(bad);
        // Started after the device is connected, so the messages counted below belong to its end
        // and its reconnection.
        testsupport::LogCapture log;
        ASSERT_TRUE(bad->writeRaw(bytes));
        // The offender's connection has ended before the good device sends its request, so the
        // reply shows that the server works after the fault and not merely before it.
        EXPECT_TRUE(bad->waitForEnd());
        ASSERT_TRUE(good->writeFrame(423, ++tag, request));
        std::optional<DeviceFrame> reply = good->readFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, 424u);
        EXPECT_EQ(reply->tag, tag);
        EXPECT_FALSE(good->hasEnded());
        auto reconnected = usbtest::waitForConnection(*m_simulator, badID, 5s);
        // Read after the wait for the reconnection, so a second warning written on the way there
        // would break the count of one.
        const std::vector<QString> warnings = log.texts("framelight.usb", QtWarningMsg);
        EXPECT_TRUE(reconnected);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].startsWith(QLatin1String("USB Channel disconnected. ")))
            << warnings[0].toStdString();
    }
    // One request per row from the good device. The version 2 row carried a full request as well;
    // had it been handled, there would be three.
    EXPECT_EQ(handler.requests().size(), 2u);
}
