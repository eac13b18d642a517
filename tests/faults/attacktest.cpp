// The real relay under attacks on its HTTP front and its USB channels, from one client address (127.0.0.2),
// while a capture app uploads from another (127.0.0.3): every attack must leave the relay running, the app
// answered within 2 s, and exactly one job for each success.
#include "faultsupport.h"
#include "relayprocess.h"
#include "usbmuxdsimulator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace relaytest;
using namespace faulttest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char *kAttacker = "127.0.0.2";
constexpr const char *kApp = "127.0.0.3";
constexpr quint16 kRelayPort = 11000;
// What the app may wait for its answer while the relay is under attack.
constexpr auto kAnswerDeadline = 2s;
constexpr int kAppUploads = 3;
// The relay's memory budget for uploads and USB frames in flight, and what it may hold beyond it.
constexpr qint64 kBudgetKiB = 512 * 1024;
constexpr qint64 kAllowanceKiB = 200 * 1024;

/// A connection to the relay's port from `source`; -1 when it could not be made.
int connectFrom(const char *source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    sockaddr_in relay {};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(kRelayPort);
    relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&relay), sizeof(relay)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes = bytes.sliced(sent);
    }
    return true;
}

/// Whether the relay has closed the connection (a read sees its end or a reset), waiting up to `timeout`.
bool closedByRelay(int fd, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd poller { fd, POLLIN, 0 };
        if (::poll(&poller, 1, int(std::max<qint64>(0, left.count()))) > 0) {
            char buffer[4096];
            const ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got <= 0) {
                return true;
            }
            continue; // a reply before the end is fine
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

struct AppAnswer
{
    int status = 0;
    Clock::duration elapsed {};
};

/// A request from kApp, read to the end of the reply (the request asks the relay to close afterwards); an
/// app that has waited `patience` gives up and closes its connection (status 0).
AppAnswer sendFromApp(QByteArray request, std::chrono::milliseconds patience = 30s)
{
    request.replace("\r\nHost:", "\r\nConnection: close\r\nHost:");
    AppAnswer answer;
    const auto start = Clock::now();
    const int fd = connectFrom(kApp);
    if (fd < 0 || !sendAll(fd, request)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return answer;
    }
    QByteArray reply;
    const auto deadline = start + patience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd poller { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&poller, 1, int(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            break;
        }
        reply.append(buffer, got);
    }
    answer.elapsed = Clock::now() - start;
    ::close(fd);
    if (reply.startsWith("HTTP/1.1 ")) {
        answer.status = reply.mid(9, 3).toInt();
    }
    return answer;
}

AppAnswer uploadFromApp(const QString &userId, std::chrono::milliseconds patience = 30s)
{
    return sendFromApp(rawMultipartPost(userId), patience);
}

/// Wakes a scheduler the test made hang, however the test ends (waking one that runs does nothing).
struct WakeSchedulerAtEnd
{
    ~WakeSchedulerAtEnd() { serviceCtl(QStringLiteral("wake"), QStringLiteral("cupsd")); }
};

/// One relay (with a simulated usbmuxd and device 1 attached) and the app's uploads during an attack.
class RelayUnderAttack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(insideTestEnvironment());
        m_folder = freshFolder(QStringLiteral("attack"));
        m_socket = QDir(m_folder).filePath(QStringLiteral("usbmuxd.sock"));
        m_usbmuxd = std::make_unique<testsupport::UsbmuxdSimulator>(m_socket);
        QString error;
        ASSERT_TRUE(m_usbmuxd->start(&error)) << error.toStdString();
        m_usbmuxd->attach(1);
        m_queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
        m_relay = std::make_unique<RelayProcess>(QDir(m_folder).filePath(QStringLiteral("config")),
            QDir(m_folder).filePath(QStringLiteral("data")), m_socket);
    }

    void startRelay()
    {
        ASSERT_TRUE(m_relay->start());
        m_pid = relayPid();
        ASSERT_TRUE(m_pid);
        m_jobsBefore = jobsOn(m_queue);
    }

    /// The app's uploads while the attack goes on: each answered with success within kAnswerDeadline.
    void expectAppServed(const char *attack)
    {
        for (int upload = 0; upload < kAppUploads; ++upload) {
            const AppAnswer answer
                = uploadFromApp(QStringLiteral("%1-%2").arg(QLatin1String(attack)).arg(upload));
            EXPECT_EQ(answer.status, 200) << attack << ", upload " << upload;
            EXPECT_LE(answer.elapsed, kAnswerDeadline)
                << attack << ", upload " << upload << " answered after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(answer.elapsed).count() << " ms";
            m_successes += answer.status == 200 ? 1 : 0;
        }
    }

    /// The relay is still the one that started, every success is one job, and it ends in order.
    void expectRelayIntact()
    {
        EXPECT_EQ(relayPid(), m_pid) << "the relay ended under the attack: "
                                     << m_relay->output().toStdString();
        EXPECT_EQ(newJobsOn(m_queue, m_jobsBefore).size(), m_successes);
        EXPECT_EQ(m_relay->stop(), 0) << m_relay->output().toStdString();
    }

    QString m_folder;
    QString m_socket;
    QString m_queue;
    std::unique_ptr<testsupport::UsbmuxdSimulator> m_usbmuxd;
    std::unique_ptr<RelayProcess> m_relay;
    std::optional<qint64> m_pid;
    QStringList m_jobsBefore;
    qsizetype m_successes = 0;
};

/// Keeps `count` connections from kAttacker open, opening a new one for each the relay closes, from a "go"
/// byte on `control` until `control` is closed; returns how many connections it opened.
int flood(int count, int control)
{
    std::vector<int> fds(std::size_t(count), -1);
    std::vector<pollfd> pollers;
    pollers.reserve(std::size_t(count) + 1);
    char go = 0;
    if (::read(control, &go, 1) != 1) {
        return 0;
    }
    int opened = 0;
    for (;;) {
        pollers.clear();
        pollers.push_back({ control, POLLIN, 0 });
        for (int &fd : fds) {
            if (fd < 0) {
                fd = connectFrom(kAttacker);
                ++opened;
            }
            if (fd >= 0) {
                pollers.push_back({ fd, POLLIN, 0 });
            }
        }
        ::poll(pollers.data(), pollers.size(), 20);
        if (pollers[0].revents != 0) {
            return opened;
        }
        for (std::size_t i = 1; i < pollers.size(); ++i) {
            char byte;
            if (pollers[i].revents != 0 && ::recv(pollers[i].fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                ::close(pollers[i].fd);
                *std::find(fds.begin(), fds.end(), pollers[i].fd) = -1;
            }
        }
    }
}

// ~1,100 idle connections from one address, each reopened as soon as the relay closes it, against a relay
// that may open only 1,024 descriptors: it keeps the address to its share of connections and never runs out.
TEST_F(RelayUnderAttack, ConnectionFloodAtTheDescriptorLimit)
{
    constexpr int kConnections = 1100;
    // The attacker is a process of its own, forked while this one may still open more than the relay.
    int control[2];
    int report[2];
    ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t attacker = ::fork();
    ASSERT_GE(attacker, 0);
    if (attacker == 0) {
        ::close(control[1]);
        ::close(report[0]);
        const int opened = flood(kConnections, control[0]);
        [[maybe_unused]] const ssize_t written = ::write(report[1], &opened, sizeof(opened));
        ::_exit(0);
    }
    ::close(control[0]);
    ::close(report[1]);
    // The relay inherits the limit, hard and soft (this test's own process ends with the test).
    rlimit relayLimit { 1024, 1024 };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &relayLimit), 0);
    startRelay();
    ASSERT_EQ(::write(control[1], "g", 1), 1);
    // Long enough for the flood to have reached far beyond the limit, and for the first idle connections to
    // have passed their deadline and been reopened.
    std::this_thread::sleep_for(12s);
    expectAppServed("flood");
    ::close(control[1]);
    int opened = 0;
    EXPECT_EQ(::read(report[0], &opened, sizeof(opened)), ssize_t(sizeof(opened)));
    ::close(report[0]);
    int status = 0;
    ::waitpid(attacker, &status, 0);
    EXPECT_GT(opened, 2 * kConnections) << "the relay closed the connections beyond its limits";
    expectRelayIntact();
}

// Heads sent a byte every 2 s, and bodies sent a byte every 2 s: served by the event loop, the app is not
// held up, and the relay closes the connections at their deadlines (10 s for a head; for a body, the first
// 10 s window in which less than 160 KiB arrived).
TEST_F(RelayUnderAttack, SlowHeadsAndSlowBodies)
{
    startRelay();
    struct Row
    {
        const char *name;
        QByteArray opening;
        std::chrono::seconds closedWithin;
    };
    const QByteArray slowBodyHead
        = "POST /print/image HTTP/1.1\r\nHost: relay\r\nContent-Type: multipart/form-data; "
          "boundary=x\r\nContent-Length: 1000\r\n\r\n--x\r\n";
    const Row rows[] = {
        { "slow head", "POST /print/image HTTP/1.1\r\nHost: relay\r\nX-Slow: ", 20s },
        { "slow body", slowBodyHead, 25s },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        constexpr int kConnections = 70;
        std::vector<int> fds;
        for (int i = 0; i < kConnections; ++i) {
            const int fd = connectFrom(kAttacker);
            ASSERT_GE(fd, 0);
            sendAll(fd, row.opening);
            fds.push_back(fd);
        }
        const auto start = Clock::now();
        std::atomic<bool> dripping = true;
        std::thread drip([&] {
            while (dripping) {
                for (const int fd : fds) {
                    ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(2s);
            }
        });
        expectAppServed(row.name);
        int closed = 0;
        for (const int fd : fds) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                start + row.closedWithin - Clock::now());
            closed += closedByRelay(fd, std::max(left, std::chrono::milliseconds(0))) ? 1 : 0;
        }
        dripping = false;
        drip.join();
        for (const int fd : fds) {
            ::close(fd);
        }
        EXPECT_EQ(closed, kConnections) << "connections the relay closed at their deadline";
    }
    expectRelayIntact();
}

/// A connection from `source` that has sent `opening`; -1 when it could not be made.
int openWith(const QByteArray &source, const QByteArray &opening)
{
    const int fd = connectFrom(source.constData());
    if (fd >= 0 && !opening.isEmpty() && !sendAll(fd, opening)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Cheap attacks from many addresses at once, each row against a relay with a connection limit of 256 (and 8
// per address): uploads that declare 64 MiB, or come in chunks, and then drip a byte a second; heads the
// relay refuses at once (a length over the limit with "Expect: 100-continue", a transfer coding it does not
// read); idle connections beyond the limit. The app, from another address, is served within 2 s each time,
// and the operator's log names each refused address once, however many of its requests were refused.
TEST_F(RelayUnderAttack, SlowUploadsAndIdleFloodsFromManyAddressesLeaveTheAppServed)
{
    // The relay's connection limit follows its open-file limit (hard and soft: it raises the soft one).
    rlimit relayLimit { 384, 384 };
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &relayLimit), 0);
    m_relay->setArguments({ QStringLiteral("--headless") });
    startRelay();
    constexpr int kPerAddress = 8;
    const QByteArray formHead
        = "POST /print/image HTTP/1.1\r\nHost: relay\r\nContent-Type: multipart/form-data; "
          "boundary=x\r\n";
    const QByteArray declared64 = formHead + "Content-Length: 67108864\r\n\r\n--x\r\n";
    struct Row
    {
        const char *name;
        int addresses;
        QByteArray opening;
        QByteArray drip; // sent every second; empty: nothing more
        const char *refusedWith; // the reply each connection gets at once; nullptr: none
    };
    const Row rows[] = {
        { "64 MiB declared, dripped from 8 addresses", 8, declared64, "a", nullptr },
        { "64 MiB declared, dripped from 16 addresses", 16, declared64, "a", nullptr },
        { "chunks dripped from 16 addresses", 16,
            formHead + "Transfer-Encoding: chunked\r\n\r\n5\r\n--x\r\n\r\n", "1\r\na\r\n", nullptr },
        { "Expect: 100-continue over the limit", 4,
            formHead + "Content-Length: 100663296\r\nExpect: 100-continue\r\n\r\n", {}, "HTTP/1.1 413" },
        { "gzip transfer coding", 4, formHead + "Transfer-Encoding: gzip, chunked\r\n\r\n", {},
            "HTTP/1.1 501" },
        { "idle connections beyond the limit from 36 addresses", 36, {}, {}, nullptr },
    };
    int rowIndex = 0;
    QStringList refusedAddresses;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ++rowIndex;
        std::vector<int> fds;
        for (int address = 1; address <= row.addresses; ++address) {
            const QByteArray source
                = "127.0." + QByteArray::number(rowIndex) + "." + QByteArray::number(address);
            for (int i = 0; i < kPerAddress; ++i) {
                fds.push_back(openWith(source, row.opening));
                ASSERT_GE(fds.back(), 0);
            }
            if (row.refusedWith) {
                refusedAddresses << QString::fromLatin1(source);
            }
        }
        std::atomic<bool> dripping = !row.drip.isEmpty();
        std::thread drip([&] {
            while (dripping) {
                for (const int fd : fds) {
                    ::send(fd, row.drip.constData(), size_t(row.drip.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                std::this_thread::sleep_for(1s);
            }
        });
        if (row.refusedWith) {
            for (const int fd : fds) {
                char reply[64] = {};
                pollfd poller { fd, POLLIN, 0 };
                ASSERT_GT(::poll(&poller, 1, 2000), 0) << "no reply to a head the relay cannot take";
                const ssize_t got = ::recv(fd, reply, sizeof(reply) - 1, 0);
                EXPECT_TRUE(got > 0 && QByteArray(reply).startsWith(row.refusedWith)) << reply;
                EXPECT_TRUE(closedByRelay(fd, 2s));
            }
        }
        expectAppServed(row.name);
        dripping = false;
        drip.join();
        for (const int fd : fds) {
            ::close(fd);
        }
    }
    expectRelayIntact();
    // The first refusal of each address at once, the other seven at most as one more line (its minute is not
    // over: when the relay ends).
    const QString output = m_relay->output();
    for (const QString &address : refusedAddresses) {
        EXPECT_EQ(output.count(QStringLiteral("Refused a request from Wi-Fi (%1)").arg(address)), 1)
            << address.toStdString() << ": " << output.toStdString();
        EXPECT_LE(output.count(QStringLiteral("(%1)").arg(address)), 2) << address.toStdString();
    }
}

// 64 uploads of 60 MB each sent up to their last kilobyte, then a byte every 2 s: the relay reads only what
// fits in its memory budget (the rest wait unread), and the app's upload still finds room.
TEST_F(RelayUnderAttack, DrippingLargeBodiesStayWithinTheMemoryBudget)
{
    startRelay();
    const qint64 idleKiB = memoryKiB(*m_pid, "VmRSS").value_or(0);
    constexpr qsizetype kBodySize = 60'000'000;
    QByteArray body = "--x\r\nContent-Disposition: form-data; name=\"print_type\"\r\n\r\nstandard\r\n"
                      "--x\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\n";
    body.append(kBodySize - body.size() - 8, 'A');
    body.append("\r\n--x--\r\n");
    const QByteArray head = "POST /print/image HTTP/1.1\r\nHost: relay\r\nContent-Type: multipart/form-data; "
                            "boundary=x\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n";

    constexpr int kUploads = 64;
    std::atomic<bool> attacking = true;
    std::atomic<int> dripping = 0;
    std::vector<int> fds;
    // From 16 addresses (127.0.0.16 to 127.0.0.31), so that the budget as a whole is what holds them back,
    // not one address's share.
    for (int i = 0; i < kUploads; ++i) {
        const QByteArray source = "127.0.0." + QByteArray::number(16 + i % 16);
        fds.push_back(connectFrom(source.constData()));
        ASSERT_GE(fds.back(), 0);
    }
    std::vector<std::thread> senders;
    for (const int fd : fds) {
        senders.emplace_back([&, fd] {
            if (!sendAll(fd, head) || !sendAll(fd, QByteArrayView(body).first(body.size() - 1024))) {
                return;
            }
            ++dripping;
            for (qsizetype at = body.size() - 1024; attacking && at < body.size() - 1; ++at) {
                if (::send(fd, body.constData() + at, 1, MSG_NOSIGNAL) != 1) {
                    return;
                }
                std::this_thread::sleep_for(2s);
            }
        });
    }
    std::atomic<qint64> peakKiB = 0;
    std::thread sampler([&] {
        while (attacking) {
            peakKiB = std::max<qint64>(peakKiB, memoryKiB(*m_pid, "VmRSS").value_or(0));
            std::this_thread::sleep_for(50ms);
        }
    });
    // The uploads the budget lets in reach their drip; the others wait unread.
    const auto deadline = Clock::now() + 30s;
    while (dripping == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(3s);
    EXPECT_GT(dripping, 0);
    EXPECT_LT(dripping, kUploads) << "every upload was read at once, beyond the budget";
    expectAppServed("dripping bodies");
    attacking = false;
    for (const int fd : fds) {
        ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &sender : senders) {
        sender.join();
    }
    sampler.join();
    for (const int fd : fds) {
        ::close(fd);
    }
    EXPECT_LE(peakKiB - idleKiB, kBudgetKiB + kAllowanceKiB)
        << "peak " << peakKiB << " KiB, idle " << idleKiB;
    expectRelayIntact();
}

// A device announces a 60 MiB frame and withholds most of it: 30 s after the header the relay resets the
// channel (and with it what the frame held); the device is served again on the next channel.
TEST_F(RelayUnderAttack, WithheldUsbFrameResetsItsChannel)
{
    startRelay();
    std::shared_ptr<testsupport::SimulatedDeviceConnection> device = m_usbmuxd->waitForConnection(1, 20s);
    ASSERT_TRUE(device);
    ASSERT_TRUE(handshake(*device));
    constexpr quint32 kPayload = 60u * 1024 * 1024;
    QByteArray header(16, '\0');
    const quint32 fields[] = { htonl(1), htonl(423), htonl(7), htonl(kPayload) };
    std::memcpy(header.data(), fields, sizeof(fields));
    ASSERT_TRUE(device->writeRaw(header + QByteArray(1024 * 1024, '{')));
    const auto withheld = Clock::now();

    expectAppServed("withheld frame");
    EXPECT_TRUE(device->waitForEnd(45s)) << "the channel of the withheld frame was not reset";
    EXPECT_GE(Clock::now() - withheld, 25s) << "reset before the frame's time was up";

    std::shared_ptr<testsupport::SimulatedDeviceConnection> again = m_usbmuxd->waitForConnection(1, 20s);
    ASSERT_TRUE(again);
    ASSERT_TRUE(handshake(*again));
    ASSERT_TRUE(
        again->writeFrame(423, 8, usbPrintRequest(QStringLiteral("usb-after"), QStringLiteral("ipad-1"))));
    const std::optional<UsbReply> reply = readUsbReply(*again);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, 424u) << QJsonDocument(reply->error).toJson().toStdString();
    m_successes += reply->type == 424u ? 1 : 0;
    expectRelayIntact();
}

} // namespace

// A scheduler that hangs for 15 s while an app with a 10 s time-out sends its photo, gives up and sends it
// again: the second request joins the print still waiting for the scheduler and gets its outcome once the
// scheduler wakes, and the photo is printed once.
TEST_F(RelayUnderAttack, AnAppsRetryWhileTheSchedulerHangsPrintsThePhotoOnce)
{
    startRelay();
    // A first print finds the queue and its paper, as at any event before something goes wrong.
    ASSERT_EQ(uploadFromApp(QStringLiteral("before")).status, 200);
    m_successes = 1;

    const WakeSchedulerAtEnd wake;
    ASSERT_TRUE(serviceCtl(QStringLiteral("hang"), QStringLiteral("cupsd")));
    std::thread waker([] {
        std::this_thread::sleep_for(15s);
        serviceCtl(QStringLiteral("wake"), QStringLiteral("cupsd"));
    });
    const AppAnswer first = uploadFromApp(QStringLiteral("retried"), 10s);
    const AppAnswer retry = uploadFromApp(QStringLiteral("retried"), 20s);
    waker.join();
    EXPECT_EQ(first.status, 0) << "answered while the scheduler hung";
    EXPECT_EQ(retry.status, 200);
    m_successes += retry.status == 200 ? 1 : 0;
    // Whatever the scheduler still had of the first request has had its time.
    std::this_thread::sleep_for(3s);
    expectRelayIntact();
}

// While the scheduler hangs, a print whose app has given up is given up too, and one whose app waits fails at
// the print deadline (30 s) with an answer; neither is printed when the scheduler wakes.
TEST_F(RelayUnderAttack, AHungSchedulerPrintsNothingThatWasGivenUp)
{
    startRelay();
    ASSERT_EQ(uploadFromApp(QStringLiteral("before")).status, 200);
    m_successes = 1;

    const WakeSchedulerAtEnd wake;
    ASSERT_TRUE(serviceCtl(QStringLiteral("hang"), QStringLiteral("cupsd")));
    const AppAnswer gone = uploadFromApp(QStringLiteral("gone"), 3s);
    const AppAnswer waited = uploadFromApp(QStringLiteral("waited"), 45s);
    ASSERT_TRUE(serviceCtl(QStringLiteral("wake"), QStringLiteral("cupsd")));
    EXPECT_EQ(gone.status, 0);
    EXPECT_EQ(waited.status, 400) << "the app waited without an answer";
    EXPECT_LT(waited.elapsed, 40s);
    // A job the scheduler created before it hung is cancelled once it answers again.
    std::this_thread::sleep_for(5s);
    expectRelayIntact();
}

// What a careless or hostile app may put in its fields: a JPEG cut short, a copy count past 2^32, ids of 40
// MB. The first two are refused, the ids are kept short wherever they are written, and the relay goes on.
TEST_F(RelayUnderAttack, UnsoundFieldsAreRefusedOrCutShort)
{
    startRelay();
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG", 90));
    const QByteArray cutShort = jpeg.left(jpeg.size() / 3).toBase64();

    EXPECT_EQ(sendFromApp(rawMultipartPost(QStringLiteral("cut"), cutShort)).status, 400)
        << "a JPEG cut short was printed";
    EXPECT_EQ(sendFromApp(rawMultipartPost(QStringLiteral("many"), {}, "4294967297")).status, 400)
        << "2^32 + 1 copies were taken";
    const QString hugeId(40 * 1024 * 1024, QLatin1Char('u'));
    for (int i = 0; i < 3; ++i) {
        const AppAnswer answer = sendFromApp(rawMultipartPost(hugeId));
        EXPECT_EQ(answer.status, 200);
        m_successes += answer.status == 200 ? 1 : 0;
    }
    expectRelayIntact();
    QFile report(m_relay->reportLogPath());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    int lines = 0;
    while (!report.atEnd()) {
        const QByteArray line = report.readLine();
        ++lines;
        EXPECT_LT(line.size(), 4096) << "a report line of " << line.size() << " bytes";
    }
    EXPECT_GE(lines, 3);
}
