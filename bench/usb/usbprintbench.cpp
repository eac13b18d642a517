// usb_print_bench [iterations]: how long an 8 MB print-request frame takes from the app on a simulated device
// to the installed print-request handler, through the real libusbmuxd, the channel, JSON decoding and image
// decoding; against, in the same run, copying the same bytes over a plain unix socket pair (the floor any
// transport pays), and decoding the same payload in place (what is left once the transport is taken away).
// Also the peak memory the relay needs above its resting size while it takes one such request in. Build in
// Release for figures.
#include "benchsupport.h"
#include "executor.h"
#include "jsondeserializer.h"
#include "simulateddeviceconnection.h"
#include "usbjsonprintrequest.h"
#include "usbmuxdsimulator.h"
#include "usbprintserver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using testsupport::SimulatedDeviceConnection;

namespace {

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// A field of /proc/self/status, in KiB.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // A line reads like "VmRSS:   51200 kB": cutting the field name and the blanks leaves "51200
    // kB", whose first word is the number. The field must be passed with its colon, or the colon
    // would stay in front and toLong would give 0.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

/// Starts a new peak-memory measurement: the kernel's high-water mark drops to the current size.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // If this cannot be opened the old mark stays, and a later VmHWM reading still includes
    // earlier peaks.
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

/// A print-request payload of about 8 MB: a noisy PNG (so that it does not compress) in base64, in the JSON
/// form.
QByteArray makePayload()
{
    // 1630 x 1225 pixels of 3 bytes are 5,990,250 random bytes; PNG cannot shrink them, and base64
    // turns every 3 bytes into 4 characters, giving about 7.99 million.
    QImage image(1630, 1225, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            line[x] = uchar(random.bounded(256));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return QJsonDocument(QJsonObject { { "image_data", QString::fromLatin1(png.toBase64()) },
                             { "type", "standard" }, { "count", 1 }, { "user_id", "bench" } })
        .toJson(QJsonDocument::Compact);
}

// Times one copy from a writer thread to this one, up to the last byte read. Returns milliseconds,
// or -1 when the pair cannot be made or the copy falls short.
double copyOverSocketPair(const QByteArray &frame)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return -1;
    }
    QByteArray received(frame.size(), Qt::Uninitialized);
    const auto start = Clock::now();
    // The frame is far larger than a usual socket buffer, so a single thread would block in write
    // with nobody reading. Either call may move only part of the data, hence the two running
    // totals.
    std::thread writer([&] {
        qsizetype sent = 0;
        while (sent < frame.size()) {
            const ssize_t n = ::write(fds[0], frame.constData() + sent, size_t(frame.size() - sent));
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    });
    qsizetype got = 0;
    while (got < received.size()) {
        const ssize_t n = ::read(fds[1], received.data() + got, size_t(received.size() - got));
        if (n <= 0) {
            break;
        }
        got += n;
    }
    // Read before the join, so ending the thread is not timed.
    const auto elapsed = Clock::now() - start;
    writer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return got == frame.size() ? milliseconds(elapsed) : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count of 0 or a word that is no number becomes 1, so the medians have at least one value.
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir directory;
    // libusbmuxd is pointed to the simulator's socket through the environment, which has to be set
    // before the server starts.
    const QString socket = directory.filePath(QStringLiteral("usbmuxd.sock"));
    ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + socket).toLocal8Bit().constData(), 1);
    testsupport::UsbmuxdSimulator simulator(socket);
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "usb_print_bench: %s\n", qPrintable(error));
        return 1;
    }

    // Guards handledCount and handledAt, which the handler writes and the measuring loop reads.
    std::mutex mutex;
    std::condition_variable handled;
    int handledCount = 0;
    Clock::time_point handledAt;
    OperationQueue queue(QStringLiteral("USB Print Server Processing"));
    USBPrintServer server(QStringLiteral("Bench"), 57007, queue.executor());
    server.setPrintRequestHandler([&](PrintRequest request) {
        // Taken before the lock, so neither waiting for the mutex nor the image check below counts
        // in the measured time.
        const auto now = Clock::now();
        {
            std::lock_guard guard(mutex);
            ++handledCount;
            handledAt = now;
        }
        handled.notify_all();
        return request.image().isNull()
            ? VoidTask::failed(Error(QStringLiteral("Bench"), 1, QStringLiteral("no image")))
            : VoidTask::completed(Nothing {});
    });
    simulator.attach(1);
    (void)server.start();
    std::shared_ptr<SimulatedDeviceConnection> device;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // Both ends must be ready: the simulator hands out the device's side, and the server has to
    // count one connected device. Each pass lets Qt events run, then waits briefly for the device;
    // the whole wait is limited to 10 s.
    while ((!device || server.connectedDeviceCount() != 1) && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!device) {
            device = simulator.waitForConnection(1, std::chrono::milliseconds(10));
        }
    }
    if (!device || server.connectedDeviceCount() != 1) {
        std::fprintf(stderr, "usb_print_bench: the simulated device did not connect\n");
        return 1;
    }

    const QByteArray payload = makePayload();
    // Built once, ahead of the loops, so making the frame is in none of the timings.
    const QByteArray frame = SimulatedDeviceConnection::encodeFrame(423, 1, payload);

    std::vector<double> reference;
    std::vector<double> decodeOnly;
    std::vector<double> usb;
    long peakAboveRestKiB = 0;
    for (int i = 0; i < iterations; ++i) {
        reference.push_back(copyOverSocketPair(frame));

        const auto decodeStart = Clock::now();
        const Result<USBJSONPrintRequest, Error> decoded
            = JSONDeserializer().deserialize<USBJSONPrintRequest>(payload);
        decodeOnly.push_back(milliseconds(Clock::now() - decodeStart));
        // Checked after the clock has stopped; the run ends here because the frame sent below
        // carries this same payload.
        if (!decoded.hasValue()) {
            std::fprintf(stderr, "usb_print_bench: payload does not decode: %s\n",
                qPrintable(decoded.error().localizedDescription()));
            return 1;
        }
    }
    for (int i = 0; i < iterations; ++i) {
        // Gives work left over from the previous pass time to end before the resting size is read.
        QThread::msleep(50);
        const long restKiB = statusKiB("VmRSS:");
        // The order matters: the resting size is read first, then the mark falls to the current
        // size, then the clock starts, so neither file access is timed.
        resetPeakMemory();
        const auto start = Clock::now();
        if (!device->writeRaw(frame)) {
            std::fprintf(stderr, "usb_print_bench: the channel ended\n");
            return 1;
        }
        {
            std::unique_lock lock(mutex);
            // The count in the condition catches a handler that finished before the wait began.
            // Each pass sends one frame, so pass i waits for i + 1.
            handled.wait(lock, [&] { return handledCount == i + 1; });
            usb.push_back(milliseconds(handledAt - start));
        }
        // The reply is taken in each pass, or the next pass would find this one's still waiting.
        // It is read after the handler's time is stored, so it does not add to the figure.
        const std::optional<testsupport::DeviceFrame> reply = device->readFrame();
        if (!reply || reply->type != 424) {
            std::fprintf(stderr, "usb_print_bench: no printSuccess reply\n");
            return 1;
        }
        // The mark covers everything from the reset to the reply, and the largest pass counts: a
        // rest of 60000 KiB and a mark of 84000 KiB give 24000 KiB.
        peakAboveRestKiB = std::max(peakAboveRestKiB, statusKiB("VmHWM:") - restKiB);
    }

    const double referenceMs = benchsupport::median(reference);
    const double decodeMs = benchsupport::median(decodeOnly);
    const double usbMs = benchsupport::median(usb);
    std::printf("payload: %.2f MB (frame %lld bytes), %d iterations, medians\n", payload.size() / 1e6,
        static_cast<long long>(frame.size()), iterations);
    std::printf("reference  unix socket pair copy:            %8.2f ms\n", referenceMs);
    std::printf("in place   JSON + base64 + image decode:     %8.2f ms\n", decodeMs);
    std::printf("usb        device -> handler (whole path):   %8.2f ms\n", usbMs);
    std::printf("ratio      usb / socket pair:                %8.2f\n", usbMs / referenceMs);
    // Takes out the work that is not transport: with 60 ms for usb, 50 ms for decoding and 5 ms
    // for the socket, the ratio above is 12 and this one is (60 - 50) / 5 = 2.
    std::printf("ratio      (usb - in place decode) / socket: %8.2f\n", (usbMs - decodeMs) / referenceMs);
    std::printf("peak memory above rest while taking one request in: %.1f MB (%.2f x the payload)\n",
        peakAboveRestKiB / 1024.0, peakAboveRestKiB * 1024.0 / double(payload.size()));
    return 0;
}
