#include "faultsupport.h"
#include "historystore.h"
#include "qtestsupport.h"
#include "relayprocess.h"
#include "usbmuxdsimulator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonValue>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace relaytest;
using namespace faulttest;

namespace {

constexpr int kHttpClients = 8;
constexpr int kRequestsPerHttpClient = 8;
constexpr int kUsbDevices = 2;
constexpr int kRequestsPerUsbDevice = 16;

struct Outcome
{
    QString userId;
    bool answered = false;
    bool succeeded = false;
    QString detail;
};

} // namespace

// A busy event: 8 capture apps over Wi-Fi and 2 over USB send 96 photos at once. Each gets its answer, each
// photo reported printed is in the queue exactly once, and the relay's memory stays bounded.
TEST(Load, EveryRequestAnsweredAndEachSuccessPrintedExactlyOnce)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString other = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_OTHER");
    const QString folder = freshFolder(QStringLiteral("load"));
    const QString socket = QDir(folder).filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    ASSERT_TRUE(usbmuxd.start(&error)) << error.toStdString();
    for (quint32 device = 1; device <= kUsbDevices; ++device) {
        usbmuxd.attach(device);
    }

    RelayProcess relay(QDir(folder).filePath(QStringLiteral("config")),
        QDir(folder).filePath(QStringLiteral("data")), socket);
    ASSERT_TRUE(relay.start());
    const std::optional<qint64> pid = relayPid();
    ASSERT_TRUE(pid);
    std::vector<std::shared_ptr<testsupport::SimulatedDeviceConnection>> devices;
    for (quint32 device = 1; device <= kUsbDevices; ++device) {
        devices.push_back(usbmuxd.waitForConnection(device, std::chrono::seconds(20)));
        ASSERT_TRUE(devices.back()) << "device " << device;
        ASSERT_TRUE(handshake(*devices.back())) << "device " << device;
    }
    const QStringList jobsBefore = jobsOn(queue);
    const QStringList otherJobsBefore = jobsOn(other);
    const qint64 idlePeak = memoryKiB(*pid, "VmHWM").value_or(-1);

    // Every request carries a user id of its own; the reporter's "image_printed" events carry it back.
    std::vector<Outcome> outcomes(
        kHttpClients * kRequestsPerHttpClient + kUsbDevices * kRequestsPerUsbDevice);
    std::atomic<int> inFlight = 0;
    std::atomic<bool> sending = true;
    qint64 peakSampledRss = 0;
    int inFlightAtPeak = 0;
    int mostInFlight = 0;
    std::thread sampler([&] {
        while (sending) {
            const int now = inFlight;
            mostInFlight = std::max(mostInFlight, now);
            if (const auto rss = memoryKiB(*pid, "VmRSS"); rss && *rss > peakSampledRss) {
                peakSampledRss = *rss;
                inFlightAtPeak = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::vector<std::thread> clients;
    for (int client = 0; client < kHttpClients; ++client) {
        clients.emplace_back([&, client] {
            for (int request = 0; request < kRequestsPerHttpClient; ++request) {
                Outcome &outcome = outcomes[size_t(client * kRequestsPerHttpClient + request)];
                outcome.userId = QStringLiteral("http-%1-%2").arg(client).arg(request);
                ++inFlight;
                const std::optional<HttpReply> reply
                    = postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
                        { QStringLiteral("number_of_copies"), QStringLiteral("1") },
                        { QStringLiteral("user_id"), outcome.userId } });
                --inFlight;
                outcome.answered = reply && (reply->status == 200 || reply->status == 400);
                outcome.succeeded = reply && reply->status == 200
                    && reply->body.value(QStringLiteral("status")) == QJsonValue(true);
                outcome.detail
                    = reply ? QStringLiteral("HTTP %1").arg(reply->status) : QStringLiteral("no reply");
            }
        });
    }
    const int usbBase = kHttpClients * kRequestsPerHttpClient;
    for (int index = 0; index < kUsbDevices; ++index) {
        clients.emplace_back([&, index] {
            testsupport::SimulatedDeviceConnection &device = *devices[size_t(index)];
            // All requests of a device go out at once on its channel; the replies come back in any order.
            for (int request = 0; request < kRequestsPerUsbDevice; ++request) {
                Outcome &outcome = outcomes[size_t(usbBase + index * kRequestsPerUsbDevice + request)];
                outcome.userId = QStringLiteral("usb-%1-%2").arg(index + 1).arg(request);
                ++inFlight;
                if (!device.writeFrame(423, quint32(100 + request),
                        usbPrintRequest(outcome.userId, QStringLiteral("ipad-%1").arg(index + 1)))) {
                    --inFlight;
                    outcome.detail = QStringLiteral("not sent");
                }
            }
            for (int reply = 0; reply < kRequestsPerUsbDevice; ++reply) {
                const std::optional<UsbReply> frame = readUsbReply(device);
                if (!frame) {
                    break;
                }
                --inFlight;
                const int request = int(frame->tag) - 100;
                if (request < 0 || request >= kRequestsPerUsbDevice) {
                    ADD_FAILURE() << "reply under an unknown tag " << frame->tag;
                    continue;
                }
                Outcome &outcome = outcomes[size_t(usbBase + index * kRequestsPerUsbDevice + request)];
                EXPECT_FALSE(outcome.answered) << "second reply to " << outcome.userId.toStdString();
                outcome.answered = frame->type == 424 || frame->type == 421;
                outcome.succeeded = frame->type == 424;
                outcome.detail = QStringLiteral("frame %1").arg(frame->type);
            }
        });
    }
    for (std::thread &client : clients) {
        client.join();
    }
    sending = false;
    sampler.join();

    QStringList succeeded;
    for (const Outcome &outcome : outcomes) {
        SCOPED_TRACE(outcome.userId.toStdString());
        EXPECT_TRUE(outcome.answered) << outcome.detail.toStdString();
        // The scheduler is up and the queue accepts jobs: nothing should fail.
        EXPECT_TRUE(outcome.succeeded) << outcome.detail.toStdString();
        if (outcome.succeeded) {
            succeeded << outcome.userId;
        }
    }

    // Jobs carry no mark of their request (every job has the relay's one title), so the queue is matched by
    // count, and each success by its user id in the reporter's events: one event per success, none other.
    const QStringList newJobs = newJobsOn(queue, jobsBefore);
    EXPECT_EQ(newJobs.size(), succeeded.size()) << newJobs.join(QLatin1Char(' ')).toStdString();
    std::map<QString, int> logged;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            logged = pageLogLines(queue);
            return std::all_of(
                newJobs.begin(), newJobs.end(), [&](const QString &job) { return logged.count(job) > 0; });
        },
        std::chrono::seconds(60)));
    for (const QString &job : newJobs) {
        EXPECT_TRUE(documentKept(job)) << "document of job " << job.toStdString();
        EXPECT_EQ(logged[job], 1) << "page log lines of job " << job.toStdString();
    }
    EXPECT_EQ(newJobsOn(other, otherJobsBefore), QStringList());
    QStringList reported;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        reported = printedUserIds(relay.reportLogPath());
        return reported.size() >= succeeded.size();
    }));
    reported.sort();
    succeeded.sort();
    EXPECT_EQ(reported, succeeded);

    const std::optional<qint64> peak = memoryKiB(*pid, "VmHWM");
    ASSERT_TRUE(peak);
    std::printf(
        "relay peak RSS (VmHWM): %lld KiB idle after start, %lld KiB after %zu requests; highest sampled "
        "RSS %lld KiB with %d requests in flight (at most %d in flight)\n",
        static_cast<long long>(idlePeak), static_cast<long long>(*peak), outcomes.size(),
        static_cast<long long>(peakSampledRss), inFlightAtPeak, mostInFlight);
    // Small photos: the payloads of all requests together are a few MiB; the process (with the sanitizers'
    // shadow memory and quarantine) must not grow anywhere near a copy per request of a camera photo.
    EXPECT_LT(*peak - idlePeak, 768 * 1024) << "KiB grown under load";

    // The scheduler has completed every job; the relay reads that within its next look at the jobs (every
    // 2 s while any is unfinished).
    QTest::qWait(4000);
    EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();

    // Every request is in the history once, from its transport, followed to its end.
    HistoryStore history(QDir(folder).filePath(QStringLiteral("data/Framelight/Framelight Print Relay")));
    const Task<QList<HistoryEntry>> read = history.entries(std::nullopt, 1000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return read.isFinished(); }));
    const std::optional<QList<HistoryEntry>> entries = read.result();
    ASSERT_TRUE(entries);
    QStringList recorded;
    for (const HistoryEntry &entry : *entries) {
        const QString userId = entry.userID.value_or(QString());
        SCOPED_TRACE(userId.toStdString());
        recorded << userId;
        EXPECT_EQ(entry.transport,
            userId.startsWith(QLatin1String("usb-")) ? PrintTransport::usb : PrintTransport::wifi);
        EXPECT_EQ(entry.state, PrintState::completed) << storedText(entry.state).toStdString();
        EXPECT_EQ(entry.jobIds.size(), 1);
    }
    recorded.sort();
    EXPECT_EQ(recorded, succeeded);
    EXPECT_EQ(recorded.size(), qsizetype(outcomes.size()));
}

// Camera photos pile up when many apps send at once. The relay holds each photo it is decoding and printing,
// so its peak memory must be capped by how many it works on at a time, not grow with every request waiting;
// and it must still end cleanly afterwards. (Without a cap, each 12-megapixel photo in flight added about 60
// MB: 16 at once took 1039 MB in the Release build.)
TEST(Load, PeakMemoryDoesNotGrowWithEveryLargePhotoInFlight)
{
    ASSERT_TRUE(insideTestEnvironment());
    const QString folder = freshFolder(QStringLiteral("large-photos"));
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            line[x] = qRgb(x & 0xff, y & 0xff, (x * y) >> 3 & 0xff);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "PNG"));
    const QString imageFile = QDir(folder).filePath(QStringLiteral("photo.b64"));
    QFile file(imageFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(png.toBase64()) > 0);
    file.close();

    // The growth of the peak over the idle relay, with `inFlight` photos sent at once to a fresh relay.
    const auto growth = [&](int inFlight) -> std::optional<qint64> {
        const QString runFolder = QDir(folder).filePath(QString::number(inFlight));
        RelayProcess relay(QDir(runFolder).filePath(QStringLiteral("config")),
            QDir(runFolder).filePath(QStringLiteral("data")),
            QDir(runFolder).filePath(QStringLiteral("none.sock")));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps up to 256 MiB of freed memory resident to catch uses after free: the
        // figures would then follow how much the relay has freed, not how much it holds. A few MiB keep
        // the check of freed memory without hiding what is held.
        relay.setEnvironmentVariable(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("quarantine_size_mb=8"));
#endif
        if (!relay.start()) {
            return std::nullopt;
        }
        const std::optional<qint64> pid = relayPid();
        const std::optional<qint64> idle = pid ? memoryKiB(*pid, "VmHWM") : std::nullopt;
        std::vector<int> statuses(size_t(inFlight), 0);
        {
            std::vector<std::jthread> clients;
            for (int index = 0; index < inFlight; ++index) {
                clients.emplace_back([&, index] {
                    statuses[size_t(index)] = postPhotoFile(imageFile, QStringLiteral("large-%1").arg(index));
                });
            }
        }
        const std::optional<qint64> peak = pid ? memoryKiB(*pid, "VmHWM") : std::nullopt;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), inFlight);
        EXPECT_EQ(relay.stop(), 0) << relay.output().toStdString();
        if (!idle || !peak) {
            return std::nullopt;
        }
        std::printf("%d large photos in flight: peak RSS %lld KiB over %lld KiB idle\n", inFlight,
            static_cast<long long>(*peak), static_cast<long long>(*idle));
        return *peak - *idle;
    };
    const std::optional<qint64> one = growth(1);
    const std::optional<qint64> sixteen = growth(16);
    ASSERT_TRUE(one && sixteen);
    // Requests waiting for their turn still hold their upload (the base64 text of a large PNG here), but not
    // a decoded photo: 16 at once stay far below 16 times one (about 8 times without a cap).
    EXPECT_LT(*sixteen, 5 * *one) << "KiB grown with 16 in flight against 1";
}
