#include "faultsupport.h"
#include "qtestsupport.h"
#include "relayprocess.h"
#include "usbmuxdsimulator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace relaytest;
using namespace faulttest;

namespace {

const QString kUnknownPrintError = QStringLiteral("The print server generated an unknown error.");
const QString kDefaultService = QStringLiteral("Framelight Print Server 11000");

/// One relay with its own folders and a simulated usbmuxd with device 1 attached. Test thread only.
class RelayUnderFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideTestEnvironment());
        m_folder = freshFolder(QStringLiteral("faults"));
        m_socket = QDir(m_folder).filePath(QStringLiteral("usbmuxd.sock"));
        m_usbmuxd = std::make_unique<testsupport::UsbmuxdSimulator>(m_socket);
        QString error;
        ASSERT_TRUE(m_usbmuxd->start(&error)) << error.toStdString();
        m_usbmuxd->attach(1);
        m_queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    }

    void TearDown() override
    {
        // A failed case must not leave the next one without its services.
        if (m_stoppedCupsd) {
            EXPECT_TRUE(serviceCtl(QStringLiteral("start"), QStringLiteral("cupsd")));
        }
    }

    QString configHome() const { return QDir(m_folder).filePath(QStringLiteral("config")); }
    QString dataHome() const { return QDir(m_folder).filePath(QStringLiteral("data")); }
    std::unique_ptr<RelayProcess> makeRelay() const
    {
        return std::make_unique<RelayProcess>(configHome(), dataHome(), m_socket);
    }
    std::shared_ptr<testsupport::SimulatedDeviceConnection> connectedDevice()
    {
        auto device = m_usbmuxd->waitForConnection(1, std::chrono::seconds(20));
        if (device && !handshake(*device)) {
            return nullptr;
        }
        return device;
    }
    static std::optional<HttpReply> post(const QString &userId)
    {
        return postPhoto({ { QStringLiteral("print_type"), QStringLiteral("standard") },
            { QStringLiteral("number_of_copies"), QStringLiteral("1") },
            { QStringLiteral("user_id"), userId } });
    }

    QString m_folder;
    QString m_socket;
    QString m_queue;
    std::unique_ptr<testsupport::UsbmuxdSimulator> m_usbmuxd;
    bool m_stoppedCupsd = false;
};

bool isSuccess(const std::optional<HttpReply> &reply)
{
    return reply && reply->status == 200 && reply->body.value(QStringLiteral("status")) == QJsonValue(true);
}

bool isUnknownPrintError(const std::optional<HttpReply> &reply)
{
    return reply && reply->status == 400 && reply->body.value(QStringLiteral("status")) == QJsonValue(false)
        && reply->body.value(QStringLiteral("error")).toString() == kUnknownPrintError;
}

bool isUnknownPrintError(const std::optional<UsbReply> &reply)
{
    return reply && reply->type == 421
        && reply->error.value(QStringLiteral("domain")).toString() == QStringLiteral("USBPrintServer.Error")
        && reply->error.value(QStringLiteral("localized_description")).toString() == kUnknownPrintError;
}

std::string describe(const std::optional<HttpReply> &reply)
{
    if (!reply) {
        return "no reply";
    }
    return "HTTP " + std::to_string(reply->status) + " " + QJsonDocument(reply->body).toJson().toStdString();
}

std::string describe(const std::optional<UsbReply> &reply)
{
    if (!reply) {
        return "no reply";
    }
    return "frame " + std::to_string(reply->type) + " " + QJsonDocument(reply->error).toJson().toStdString();
}

bool waitForService(const QString &service)
{
    // avahi-browse answers from a fresh cache each time; the record may take a moment to be announced.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (browseRelayServices().contains(service)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

} // namespace

// The scheduler goes away while photos arrive: those that reach it after it is gone get the print error over
// both transports, those that reached it before are printed, and once it is back the same relay prints again.
TEST_F(RelayUnderFault, CupsdStoppedWhileRequestsInFlightThenBack)
{
    auto relay = makeRelay();
    ASSERT_TRUE(relay->start());
    const auto device = connectedDevice();
    ASSERT_TRUE(device);
    ASSERT_TRUE(isSuccess(post(QStringLiteral("before"))));
    const QStringList jobsBefore = jobsOn(m_queue);

    // Requests race the stop; each must end as a success that is in the queue or as the print error.
    constexpr int kRacing = 4;
    std::vector<std::optional<HttpReply>> racingHttp(kRacing);
    std::vector<std::jthread> clients; // joined also when an assertion returns early
    for (int index = 0; index < kRacing; ++index) {
        clients.emplace_back(
            [&, index] { racingHttp[size_t(index)] = post(QStringLiteral("race-%1").arg(index)); });
    }
    for (int index = 0; index < kRacing; ++index) {
        ASSERT_TRUE(device->writeFrame(423, quint32(10 + index),
            usbPrintRequest(QStringLiteral("race-usb-%1").arg(index), QStringLiteral("ipad-1"))));
    }
    m_stoppedCupsd = true;
    ASSERT_TRUE(serviceCtl(QStringLiteral("stop"), QStringLiteral("cupsd")));
    // Sent while it is down: always the print error.
    const std::optional<HttpReply> httpWhileDown = post(QStringLiteral("down"));
    ASSERT_TRUE(
        device->writeFrame(423, 20, usbPrintRequest(QStringLiteral("down-usb"), QStringLiteral("ipad-1"))));
    int succeeded = 0;
    for (std::jthread &client : clients) {
        client.join();
    }
    for (const auto &reply : racingHttp) {
        EXPECT_TRUE(isSuccess(reply) || isUnknownPrintError(reply)) << describe(reply);
        succeeded += isSuccess(reply) ? 1 : 0;
    }
    std::optional<UsbReply> usbWhileDown;
    for (int index = 0; index <= kRacing; ++index) {
        const std::optional<UsbReply> reply = readUsbReply(*device);
        ASSERT_TRUE(reply) << "reply " << index;
        if (reply->tag == 20) {
            usbWhileDown = reply;
            continue;
        }
        EXPECT_TRUE(reply->type == 424 || isUnknownPrintError(reply)) << describe(reply);
        succeeded += reply->type == 424 ? 1 : 0;
    }
    std::printf(
        "%d of %d requests racing the stop of cupsd succeeded, the others failed\n", succeeded, 2 * kRacing);
    EXPECT_TRUE(isUnknownPrintError(httpWhileDown)) << describe(httpWhileDown);
    EXPECT_TRUE(isUnknownPrintError(usbWhileDown)) << describe(usbWhileDown);

    ASSERT_TRUE(serviceCtl(QStringLiteral("start"), QStringLiteral("cupsd")));
    m_stoppedCupsd = false;
    // Every success is a job with its document. A request can also fail yet leave a job: one created before
    // the stop whose document never came (it stays held without one), or one whose document arrived but whose
    // final answer was lost with the scheduler; no relay can tell that last case from a failure.
    const QStringList raceJobs = newJobsOn(m_queue, jobsBefore);
    const auto withDocument = [](const QStringList &jobs) {
        return int(
            std::count_if(jobs.begin(), jobs.end(), [](const QString &job) { return documentKept(job); }));
    };
    EXPECT_GE(withDocument(raceJobs), succeeded) << raceJobs.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(raceJobs.size(), 2 * kRacing);

    const std::optional<HttpReply> httpAfter = post(QStringLiteral("after"));
    EXPECT_TRUE(isSuccess(httpAfter)) << describe(httpAfter);
    ASSERT_TRUE(
        device->writeFrame(423, 30, usbPrintRequest(QStringLiteral("after-usb"), QStringLiteral("ipad-1"))));
    const std::optional<UsbReply> usbAfter = readUsbReply(*device);
    ASSERT_TRUE(usbAfter);
    EXPECT_EQ(usbAfter->type, 424u) << describe(usbAfter);
    EXPECT_EQ(usbAfter->tag, 30u);
    const QStringList afterJobs = newJobsOn(m_queue, jobsBefore + raceJobs);
    EXPECT_EQ(afterJobs.size(), 2) << afterJobs.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(withDocument(afterJobs), 2);
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
}

// avahi-daemon restarts (an upgrade, a crash): the relay publishes its record again on the new daemon.
TEST_F(RelayUnderFault, AvahiRestartedRecordComesBack)
{
    auto relay = makeRelay();
    ASSERT_TRUE(relay->start());
    ASSERT_TRUE(waitForService(kDefaultService))
        << browseRelayServices().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(serviceCtl(QStringLiteral("restart"), QStringLiteral("avahi")));
    EXPECT_TRUE(waitForService(kDefaultService))
        << browseRelayServices().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(isSuccess(post(QStringLiteral("after-avahi"))));
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
}

// usbmuxd restarts: the relay listens to the new daemon and connects to the attached device again.
TEST_F(RelayUnderFault, UsbmuxdRestartedDeviceReconnects)
{
    auto relay = makeRelay();
    ASSERT_TRUE(relay->start());
    ASSERT_TRUE(connectedDevice());
    m_usbmuxd.reset();
    m_usbmuxd = std::make_unique<testsupport::UsbmuxdSimulator>(m_socket);
    QString error;
    ASSERT_TRUE(m_usbmuxd->start(&error)) << error.toStdString();
    m_usbmuxd->attach(1);
    const auto device = m_usbmuxd->waitForConnection(1, std::chrono::seconds(30));
    ASSERT_TRUE(device) << "no connection to the device after usbmuxd came back\n"
                        << relay->output().toStdString();
    ASSERT_TRUE(handshake(*device));
    ASSERT_TRUE(device->writeFrame(
        423, 5, usbPrintRequest(QStringLiteral("after-usbmuxd"), QStringLiteral("ipad-1"))));
    const std::optional<UsbReply> reply = readUsbReply(*device);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, 424u) << describe(reply);
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
}

// A capture app goes away (out of Wi-Fi range, unplugged) right after sending its photo: the photo is printed
// at most once (not at all when the relay sees the app gone before the print reaches the scheduler), and the
// relay goes on serving.
TEST_F(RelayUnderFault, ClientGoneWhilePrintingPrintedAtMostOnce)
{
    auto relay = makeRelay();
    ASSERT_TRUE(relay->start());
    const QStringList jobsBefore = jobsOn(m_queue);

    {
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), 11000);
        ASSERT_TRUE(client.waitForConnected(10000));
        client.write(rawMultipartPost(QStringLiteral("gone-http")));
        while (client.bytesToWrite() > 0) {
            ASSERT_TRUE(client.waitForBytesWritten(10000));
        }
        client.abort();
    }
    {
        const auto device = connectedDevice();
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->writeFrame(
            423, 3, usbPrintRequest(QStringLiteral("gone-usb"), QStringLiteral("ipad-1"))));
        device->close();
    }
    QStringList reported;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            reported = printedUserIds(relay->reportLogPath());
            return reported.contains(QStringLiteral("gone-usb"));
        },
        std::chrono::seconds(30)))
        << reported.join(QLatin1Char(' ')).toStdString();

    // Still serving on both transports; the USB device is connected again on a new channel.
    EXPECT_TRUE(isSuccess(post(QStringLiteral("next-http"))));
    const auto device = connectedDevice();
    ASSERT_TRUE(device);
    ASSERT_TRUE(
        device->writeFrame(423, 4, usbPrintRequest(QStringLiteral("next-usb"), QStringLiteral("ipad-1"))));
    const std::optional<UsbReply> reply = readUsbReply(*device);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, 424u) << describe(reply);

    // The app that left over HTTP is printed for only if its print had reached the scheduler before the
    // relay saw it leave; never twice. Every print reported without an error is one job.
    QStringList printedOk;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        printedOk.clear();
        for (const QJsonObject &event : imagePrintedEvents(relay->reportLogPath())) {
            const QJsonObject attributes = event.value(QStringLiteral("attributes")).toObject();
            if (!attributes.contains(QStringLiteral("error"))) {
                printedOk << attributes.value(QStringLiteral("user_id")).toString();
            }
        }
        return printedOk.contains(QStringLiteral("next-usb"));
    }));
    EXPECT_LE(printedOk.count(QStringLiteral("gone-http")), 1);
    for (const char *id : { "gone-usb", "next-http", "next-usb" }) {
        EXPECT_EQ(printedOk.count(QString::fromLatin1(id)), 1) << id;
    }
    const QStringList newJobs = newJobsOn(m_queue, jobsBefore);
    EXPECT_EQ(newJobs.size(), printedOk.size()) << newJobs.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(relay->stop(), 0) << relay->output().toStdString();
}

// A preferences file left broken (a full disk, a crash while writing, a stray edit): the relay starts with
// its defaults, publishes its default name, prints on the default printer and says in its log what it could
// not use.
TEST_F(RelayUnderFault, BrokenPreferencesStartWithDefaults)
{
    const struct
    {
        const char *name;
        QByteArray content;
        bool damaged; // an empty file is a valid one, with nothing stored
    } rows[] = {
        { "empty", QByteArray(), false },
        { "cut inside a key", QByteArray("[General]\nbroadcast_na"), true },
        { "cut inside a section", QByteArray("[Gene"), true },
        { "binary garbage", QByteArray("\x00\xff\xfe\x01[\x00=\x7f\x80\x81\n\x00\x00", 14).repeated(64),
            true },
        { "text garbage", QByteArray("=====\n[[[]]]\n\\\\\\\n=broadcast_name\n;;;\n"), true },
        { "variant garbage",
            QByteArray("[General]\nbroadcast_name=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\n"
                       "standard_printer=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xf0)\n"),
            true },
        { "print info not one", QByteArray("[General]\nprint_info.standard=@ByteArray({\"v\":[1,2)\n"),
            true },
    };
    const QString file
        = QDir(configHome()).filePath(QStringLiteral("Framelight/Framelight Print Relay.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile preferences(file);
        ASSERT_TRUE(preferences.open(QIODevice::WriteOnly | QIODevice::Truncate));
        preferences.write(row.content);
        preferences.close();
        const QStringList jobsBefore = jobsOn(m_queue);

        auto relay = makeRelay();
        ASSERT_TRUE(relay->start());
        EXPECT_TRUE(waitForService(kDefaultService))
            << browseRelayServices().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(isSuccess(post(QString::fromLatin1(row.name))));
        EXPECT_EQ(newJobsOn(m_queue, jobsBefore).size(), 1);
        EXPECT_EQ(relay->stop(), 0);
        const QString output = relay->output().trimmed();
        std::printf("[%s] relay output: %s\n", row.name,
            output.isEmpty() ? "(nothing)" : output.toLocal8Bit().constData());
        EXPECT_EQ(output.contains(QLatin1String("The preference")), row.damaged) << output.toStdString();
    }
}

// The reporter cannot write its log (its folder is a file, or on a read-only file system): printing goes on.
TEST_F(RelayUnderFault, UnwritableReportFolderLeavesPrintingUnaffected)
{
    const QString reports
        = QDir(dataHome()).filePath(QStringLiteral("Framelight/Framelight Print Relay/reports"));
    const struct
    {
        const char *name;
        std::function<bool()> breakFolder;
        std::function<void()> restore;
    } rows[] = {
        { "a file where the folder belongs",
            [&] {
                QDir(reports).removeRecursively();
                QDir().mkpath(QFileInfo(reports).path());
                QFile blocker(reports);
                return blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0;
            },
            [&] { QFile::remove(reports); } },
        { "a folder where the log belongs",
            [&] {
                QFile::remove(reports);
                return QDir().mkpath(QDir(reports).filePath(QStringLiteral("reports.jsonl")));
            },
            [&] { QDir(reports).removeRecursively(); } },
        { "a read-only file system",
            [&] {
                QDir().mkpath(reports);
                // Root writes through permissions; a read-only mount (in the test environment's own mount
                // namespace) stops it.
                return succeeds(QStringLiteral("mount"),
                    { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("ro,size=1m"), QStringLiteral("tmpfs"), reports });
            },
            [&] { succeeds(QStringLiteral("umount"), { reports }); } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        struct Restore
        {
            const std::function<void()> &restore;
            ~Restore() { restore(); }
        } restore { row.restore };
        ASSERT_TRUE(row.breakFolder());
        const QStringList jobsBefore = jobsOn(m_queue);
        auto relay = makeRelay();
        EXPECT_TRUE(relay->start());
        const std::optional<HttpReply> reply = post(QStringLiteral("unreported"));
        EXPECT_TRUE(isSuccess(reply)) << describe(reply);
        EXPECT_EQ(newJobsOn(m_queue, jobsBefore).size(), 1);
        EXPECT_TRUE(relayPid().has_value()) << "the relay ended:\n" << relay->output().toStdString();
        // The fault held: nothing reached the log.
        EXPECT_EQ(reportLines(relay->reportLogPath()).size(), 0);
        EXPECT_EQ(relay->stop(), 0);
        const QString output = relay->output().trimmed();
        std::printf("[%s] relay output: %s\n", row.name,
            output.isEmpty() ? "(nothing)" : output.toLocal8Bit().constData());
    }
}

namespace {

/// A client connection to the relay's port 11000 that writes raw bytes and reads the final reply.
class RawClient
{
public:
    RawClient()
        : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(11000);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(std::exchange(m_socket, -1));
        }
    }
    ~RawClient()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    bool write(const QByteArray &bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t written
                = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0) {
                return false;
            }
            sent += written;
        }
        return true;
    }
    /// The final reply (after any interim one), or nothing when the connection ended without one.
    std::optional<HttpReply> reply(std::chrono::seconds timeout)
    {
        timeval wait { timeout.count(), 0 };
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        QByteArray received;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_socket, buffer, sizeof(buffer), 0);
            if (got > 0) {
                received.append(buffer, got);
            }
            const qsizetype status = received.lastIndexOf("HTTP/1.1 ");
            const qsizetype bodyStart = status < 0 ? -1 : received.indexOf("\r\n\r\n", status);
            const qsizetype length = status < 0 ? -1 : received.indexOf("Content-Length: ", status);
            if (bodyStart >= 0 && received.mid(status + 9, 3) != "100" && length >= 0) {
                const int bodyLength
                    = received.mid(length + 16, received.indexOf("\r\n", length) - length - 16).toInt();
                if (received.size() >= bodyStart + 4 + bodyLength) {
                    HttpReply reply;
                    reply.status = received.mid(status + 9, 3).toInt();
                    reply.body = QJsonDocument::fromJson(received.mid(bodyStart + 4, bodyLength)).object();
                    return reply;
                }
            }
            if (got <= 0) {
                return std::nullopt;
            }
        }
    }

private:
    int m_socket = -1;
};

QByteArray usbFrame(quint32 tag, const QByteArray &payload)
{
    QByteArray frame;
    for (const quint32 field : { quint32(1), quint32(423), tag, quint32(payload.size()) }) {
        const quint32 big = htonl(field);
        frame.append(reinterpret_cast<const char *>(&big), sizeof(big));
    }
    return frame + payload;
}

} // namespace

// SIGTERM at each moment of a request's life, over HTTP and USB: every request that has begun is answered,
// printed first when it can be, else with the unknown print error (never a bare close), each success is
// printed once, nothing is printed after its app heard it failed, and the relay exits within 30 s: with
// status 0, or 4 when it had to answer requests as failed.
TEST_F(RelayUnderFault, AnOrderlyEndAnswersEveryRequestThatHasBegun)
{
    QImage photo(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG", 92));
    const QByteArray jpegBase64 = jpeg.toBase64();

    struct Row
    {
        const char *moment;
        bool bodiesArriving;
        bool schedulerHung;
        int uploads;
    };
    const Row rows[] = {
        { "bodies still arriving", true, false, 2 },
        { "waiting for a decoder, decoding, printing", false, false, 6 },
        { "the scheduler hung", false, true, 2 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.moment);
        auto relay = makeRelay();
        ASSERT_TRUE(relay->start());
        const auto device = connectedDevice();
        ASSERT_TRUE(device);
        const std::optional<qint64> pid = relayPid();
        ASSERT_TRUE(pid);
        const QStringList jobsBefore = jobsOn(m_queue);
        if (row.schedulerHung) {
            ASSERT_TRUE(serviceCtl(QStringLiteral("hang"), QStringLiteral("cupsd")));
        }

        std::vector<std::unique_ptr<RawClient>> clients;
        std::vector<QByteArray> rests;
        for (int i = 0; i < row.uploads; ++i) {
            const QByteArray upload = rawMultipartPost(QStringLiteral("http-%1").arg(i), jpegBase64);
            clients.push_back(std::make_unique<RawClient>());
            const qsizetype sent = row.bodiesArriving ? upload.size() / 2 : upload.size();
            ASSERT_TRUE(clients.back()->write(upload.left(sent)));
            rests.push_back(upload.mid(sent));
        }
        // One channel carries the device's frames one after the other, at most 4 in the works.
        const int frames = row.bodiesArriving ? 1 : std::min(row.uploads, 4);
        QByteArray usbRest;
        for (int i = 0; i < frames; ++i) {
            const QJsonObject request { { QStringLiteral("image_data"), QString::fromLatin1(jpegBase64) },
                { QStringLiteral("type"), QStringLiteral("standard") }, { QStringLiteral("count"), 1 },
                { QStringLiteral("user_id"), QStringLiteral("usb-%1").arg(i) } };
            const QByteArray frame
                = usbFrame(quint32(20 + i), QJsonDocument(request).toJson(QJsonDocument::Compact));
            const qsizetype sent = row.bodiesArriving ? frame.size() / 2 : frame.size();
            ASSERT_TRUE(device->writeRaw(frame.left(sent)));
            usbRest = frame.mid(sent);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid_t(*pid), SIGTERM), 0);
        if (row.bodiesArriving) {
            // The rest arrives after the signal, as from an app on a slow link.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            for (std::size_t i = 0; i < clients.size(); ++i) {
                ASSERT_TRUE(clients[i]->write(rests[i]));
            }
            ASSERT_TRUE(device->writeRaw(usbRest));
        }

        int successes = 0;
        for (const auto &client : clients) {
            const std::optional<HttpReply> reply = client->reply(std::chrono::seconds(40));
            EXPECT_TRUE(isSuccess(reply) || (row.schedulerHung && isUnknownPrintError(reply)))
                << describe(reply);
            successes += isSuccess(reply) ? 1 : 0;
        }
        for (int i = 0; i < frames; ++i) {
            const std::optional<UsbReply> reply = readUsbReply(*device);
            EXPECT_TRUE((reply && reply->type == 424u) || (row.schedulerHung && isUnknownPrintError(reply)))
                << describe(reply);
            successes += reply && reply->type == 424u ? 1 : 0;
        }
        const std::optional<int> status = relay->waitForExit(std::chrono::seconds(40));
        const auto took = std::chrono::steady_clock::now() - signalled;
        if (row.schedulerHung) {
            EXPECT_TRUE(serviceCtl(QStringLiteral("wake"), QStringLiteral("cupsd")));
            // A job the scheduler made before it hung is cancelled once it answers again.
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
        EXPECT_EQ(status, row.schedulerHung ? 4 : 0) << relay->output().toStdString();
        EXPECT_LT(took, std::chrono::seconds(31)) << relay->output().toStdString();
        if (!row.schedulerHung) {
            EXPECT_EQ(successes, row.uploads + frames);
        }
        const QStringList jobs = newJobsOn(m_queue, jobsBefore);
        EXPECT_EQ(int(std::count_if(
                      jobs.begin(), jobs.end(), [](const QString &job) { return documentKept(job); })),
            successes)
            << jobs.join(QLatin1Char(' ')).toStdString();
    }
}
