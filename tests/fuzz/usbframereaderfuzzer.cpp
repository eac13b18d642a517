// Fuzzes the frame reader of a USB channel: the input is the byte stream the capture app on a device sends,
// after which the device ends the connection. The channel runs for real, through libusbmuxd, against the
// simulated usbmuxd of the tests; the frames it delivers and the way it ends are checked against the stream
// read independently here (16-byte header: version, type, tag, payload length, big-endian).
#include "fuzzcheck.h"
#include "usbchannelerror.h"
#include "usbhub.h"
#include "usbmuxchannel.h"
#include "usbmuxdsimulator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr quint32 kDeviceID = 1;
constexpr quint16 kAppPort = 57007;
constexpr quint32 kMaxPayloadLength = 64u * 1024u * 1024u;

struct Frame
{
    quint32 type;
    quint32 tag;
    std::optional<QByteArray> payload;
};

/// How the channel must end: in order, or with the USBChannelError code given.
using Ending = std::optional<USBChannelError::Code>;

class RecordingDelegate final : public USBChannelDelegate
{
public:
    void frameReceived(const std::shared_ptr<USBChannel> &, quint32 type, quint32 tag,
        const std::optional<QByteArray> &payload) override
    {
        std::lock_guard guard(m_mutex);
        frames.push_back({ type, tag, payload });
    }
    void channelEnded(const std::shared_ptr<USBChannel> &, const std::optional<Error> &error) override
    {
        std::lock_guard guard(m_mutex);
        ends.push_back(error);
        m_channelThread = ::gettid();
        m_ended.notify_all();
    }
    bool waitForEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_ended.wait_for(lock, 10s, [this] { return !ends.empty(); });
    }
    /// Waits until the thread that reported the end is gone from the process: it then holds nothing any more
    /// (not the channel, its state or anything it freed on its way out), so that the next input, or the leak
    /// check after this one or at exit, starts from a quiet process. The channel joins it later, on its own.
    bool waitForChannelThreadGone()
    {
        pid_t thread = 0;
        {
            std::lock_guard guard(m_mutex);
            thread = m_channelThread;
        }
        if (thread == 0) {
            return false;
        }
        const std::string entry = "/proc/self/task/" + std::to_string(thread);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        auto pause = 10us;
        while (::access(entry.c_str(), F_OK) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::microseconds>(pause * 2, 1ms);
        }
        return true;
    }

    std::vector<Frame> frames;
    std::vector<std::optional<Error>> ends;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    pid_t m_channelThread = 0;
};

/// The frames in `bytes` and how a reader must end on them.
std::pair<std::vector<Frame>, Ending> expectedFrames(QByteArrayView bytes)
{
    std::vector<Frame> frames;
    qsizetype at = 0;
    for (;;) {
        const qsizetype left = bytes.size() - at;
        if (left == 0) {
            return { frames, std::nullopt };
        }
        if (left < 16) {
            return { frames, USBChannelError::Code::truncatedFrame };
        }
        const auto *header = reinterpret_cast<const uchar *>(bytes.data() + at);
        const quint32 version = qFromBigEndian<quint32>(header);
        const quint32 length = qFromBigEndian<quint32>(header + 12);
        if (version != 1) {
            return { frames, USBChannelError::Code::unsupportedFrameVersion };
        }
        if (length > kMaxPayloadLength) {
            return { frames, USBChannelError::Code::payloadTooLarge };
        }
        if (left - 16 < qsizetype(length)) {
            return { frames, USBChannelError::Code::truncatedFrame };
        }
        Frame frame { qFromBigEndian<quint32>(header + 4), qFromBigEndian<quint32>(header + 8), std::nullopt };
        if (length > 0) {
            frame.payload = bytes.sliced(at + 16, length).toByteArray();
        }
        frames.push_back(std::move(frame));
        at += 16 + qsizetype(length);
    }
}

/// The simulator, for the life of the process (it joins the threads of the clients it has finished serving).
testsupport::UsbmuxdSimulator &simulator()
{
    static const std::unique_ptr<testsupport::UsbmuxdSimulator> instance = [] {
        std::signal(SIGPIPE, SIG_IGN);
        // Kept for the life of the process; libusbmuxd reads the address once.
        static QTemporaryDir directory(QDir::tempPath() + QStringLiteral("/framelight-fuzz-XXXXXX"));
        const QString path = directory.filePath(QStringLiteral("usbmuxd.sock"));
        ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + path).toLocal8Bit().constData(), 1);
        auto simulator = std::make_unique<testsupport::UsbmuxdSimulator>(path);
        QString error;
        if (!simulator->start(&error)) {
            std::fprintf(stderr, "usbmuxd simulator: %s\n", qPrintable(error));
            std::abort();
        }
        simulator->attach(kDeviceID, testsupport::AppBehaviour::listens, kAppPort);
        return simulator;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    testsupport::UsbmuxdSimulator &sim = simulator();

    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<USBMuxChannel> channel = USBMuxChannel::create(delegate);
    std::mutex connectMutex;
    std::condition_variable connectDone;
    std::optional<std::optional<Error>> connected;
    channel->connect(kAppPort, USBHub::shared(), kDeviceID, [&](const std::optional<Error> &error) {
        std::lock_guard guard(connectMutex);
        connected = error;
        connectDone.notify_all();
    });
    const std::shared_ptr<testsupport::SimulatedDeviceConnection> device = sim.waitForConnection(kDeviceID, 10s);
    FUZZ_CHECK(device != nullptr);
    {
        std::unique_lock lock(connectMutex);
        FUZZ_CHECK(connectDone.wait_for(lock, 10s, [&] { return connected.has_value(); }));
        FUZZ_CHECK(!connected->has_value());
    }

    // The reader may stop early on a bad header; later writes then fail, which is expected.
    device->writeRaw(bytes);
    device->close();
    FUZZ_CHECK(delegate->waitForEnd());

    const auto [frames, ending] = expectedFrames(bytes);
    FUZZ_CHECK(delegate->ends.size() == 1);
    const std::optional<Error> &end = delegate->ends.front();
    FUZZ_CHECK(end.has_value() == ending.has_value());
    if (end) {
        FUZZ_CHECK(end->code() == qint64(*ending));
    }
    FUZZ_CHECK(delegate->frames.size() == frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        FUZZ_CHECK(delegate->frames[i].type == frames[i].type);
        FUZZ_CHECK(delegate->frames[i].tag == frames[i].tag);
        FUZZ_CHECK(delegate->frames[i].payload == frames[i].payload);
    }
    // Nothing of this input may go on running into the next one, nor into the leak checks: the simulator's
    // thread that served the connection is joined, and the channel's thread has left the process. Only then
    // is this the last reference to the channel; letting go of it hands the thread over to be joined.
    FUZZ_CHECK(sim.joinFinishedClients(10s));
    FUZZ_CHECK(delegate->waitForChannelThreadGone());
    FUZZ_CHECK(channel.use_count() == 1);
    channel.reset();
    return 0;
}
