// Usage (inside scripts/testenv, from a Release build; scripts/bench builds and runs it):
//   [FRAMELIGHT_BENCH_RELAY=<another framelight-relay>] app_bench [runs] [--profile <folder>]
// The real framelight-relay, started fresh with empty data folders and preferences that send standard prints
// and strips to the default queue $FRAMELIGHT_TEST_QUEUE_DEFAULT on 4 x 6 in photo paper, end to end with a
// 12-megapixel JPEG in base64, as a standard and as a strip print:
//   http: a multipart POST to http://127.0.0.1:11000/print/image, until the reply has been read;
//   usb:  a print-request frame from a device of the simulated usbmuxd, until the reply frame has been read;
//   lp:   `lp -d <queue> photo.jpg` with the same JPEG file, until lp has returned the job id (reference);
// alternating, after one warm-up each. Reports median, min and max of each, the ratios to lp, the relay's
// peak resident memory, then 8 HTTP standard uploads at once (total time, peak memory). Every job the relay
// reported printed and every lp job must be in the queue, and every reply a success; else the exit status is
// 1. With --profile, records one HTTP standard and one HTTP strip request with `perf record` (dwarf call
// graphs) into <folder>/http-standard.data and <folder>/http-strip.data.
#include "benchsupport.h"
#include "cupsprintbackend.h"
#include "printinfo.h"
#include "printtype.h"
#include "simulateddeviceconnection.h"
#include "usbmuxdsimulator.h"
#include "userprefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <signal.h>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using testsupport::SimulatedDeviceConnection;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000; // 12 megapixels
constexpr int kConcurrentUploads = 8;
constexpr quint32 kDevice = 1;
constexpr quint32 kPrintRequestFrame = 423;
constexpr quint32 kPrintSuccessFrame = 424;
constexpr const char *kBoundary = "Boundary-app-bench-5e1f";

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// A timed request: its milliseconds, or nothing with the reason in `error`.
using Request = std::function<std::optional<double>(QString &error)>;

struct Case
{
    const char *name;
    Request request;
    bool byRelay;
    std::vector<double> times;
};

/// A "VmHWM" (peak) or "VmRSS" (current) figure of /proc/<pid>/status, in KiB; -1 when unreadable.
qint64 memoryKiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

/// Starts a new peak measurement for the process: the kernel drops its high-water mark to the current size.
void resetPeakMemory(qint64 pid)
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

std::string multipartBody(const QByteArray &base64, const char *printType)
{
    const std::string boundary = std::string("--") + kBoundary;
    const auto field = [&](const char *name) {
        return boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    };
    std::string body;
    body.reserve(std::size_t(base64.size()) + 1024);
    body += field("print_type") + printType + "\r\n";
    body += field("number_of_copies") + "1\r\n";
    body += field("user_id") + "bench\r\n";
    body += field("image");
    body.append(base64.constData(), std::size_t(base64.size()));
    body += "\r\n" + boundary + "--\r\n";
    return body;
}

std::optional<double> postForm(const std::string &body, QString &error)
{
    httplib::Client client("127.0.0.1", 11000);
    client.set_read_timeout(std::chrono::seconds(300));
    client.set_write_timeout(std::chrono::seconds(300));
    const auto start = Clock::now();
    const httplib::Result result
        = client.Post("/print/image", body, std::string("multipart/form-data; boundary=") + kBoundary);
    const double ms = millisecondsSince(start);
    if (!result) {
        error = QStringLiteral("no HTTP reply: %1")
                    .arg(QString::fromStdString(httplib::to_string(result.error())));
        return std::nullopt;
    }
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    if (result->status != 200 || reply.value(QStringLiteral("status")) != QJsonValue(true)) {
        error = QStringLiteral("HTTP %1 %2").arg(result->status).arg(QString::fromStdString(result->body));
        return std::nullopt;
    }
    return ms;
}

QByteArray usbPayload(const QByteArray &base64, const char *printType)
{
    return QJsonDocument(
        QJsonObject { { QStringLiteral("image_data"), QString::fromLatin1(base64) },
            { QStringLiteral("type"), QString::fromLatin1(printType) }, { QStringLiteral("count"), 1 },
            { QStringLiteral("user_id"), QStringLiteral("bench") } })
        .toJson(QJsonDocument::Compact);
}

std::optional<double> sendFrame(
    SimulatedDeviceConnection &device, const QByteArray &payload, quint32 tag, QString &error)
{
    const QByteArray frame = SimulatedDeviceConnection::encodeFrame(kPrintRequestFrame, tag, payload);
    const auto start = Clock::now();
    if (!device.writeRaw(frame)) {
        error = QStringLiteral("the USB channel ended");
        return std::nullopt;
    }
    const std::optional<testsupport::DeviceFrame> reply = device.readFrame(std::chrono::seconds(300));
    const double ms = millisecondsSince(start);
    if (!reply || reply->type != kPrintSuccessFrame || reply->tag != tag) {
        error = reply ? QStringLiteral("USB reply frame %1 (tag %2): %3")
                            .arg(reply->type)
                            .arg(reply->tag)
                            .arg(QString::fromUtf8(reply->payload))
                      : QStringLiteral("no USB reply");
        return std::nullopt;
    }
    return ms;
}

std::optional<double> lpOnce(const QString &queue, const QString &path, QString &error)
{
    QProcess lp;
    const auto start = Clock::now();
    lp.start(QStringLiteral("lp"), { QStringLiteral("-d"), queue, path });
    const bool finished = lp.waitForFinished(60000);
    const double ms = millisecondsSince(start);
    const QByteArray output = lp.readAllStandardOutput();
    if (!finished || lp.exitCode() != 0 || !output.contains("request id is")) {
        error = QStringLiteral("lp failed: %1%2")
                    .arg(QString::fromLocal8Bit(output), QString::fromLocal8Bit(lp.readAllStandardError()));
        return std::nullopt;
    }
    return ms;
}

/// The number of jobs CUPS knows on `queue`, in all states; -1 when lpstat fails.
int jobCount(const QString &queue)
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"),
        { QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue });
    if (!lpstat.waitForFinished(60000) || lpstat.exitCode() != 0) {
        return -1;
    }
    const QByteArray prefix = queue.toUtf8() + '-';
    const QList<QByteArray> lines = lpstat.readAllStandardOutput().split('\n');
    return int(std::count_if(
        lines.begin(), lines.end(), [&](const QByteArray &line) { return line.startsWith(prefix); }));
}

/// The "image_printed" events the relay's reporter has logged.
int imagePrintedEvents(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    int events = 0;
    for (const QByteArray &line : log.readAll().split('\n')) {
        events += QJsonDocument::fromJson(line).object().value(QStringLiteral("name"))
            == QJsonValue(QStringLiteral("image_printed"));
    }
    return events;
}

bool waitFor(const std::function<bool()> &condition, std::chrono::seconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

/// Runs `request` while `perf record` samples the relay into `dataFile`, and returns its result. A perf that
/// does not run only costs the recording, with a warning.
std::optional<double> profiled(qint64 pid, const QString &dataFile, const Request &request, QString &error)
{
    QProcess perf;
    perf.setProcessChannelMode(QProcess::MergedChannels);
    perf.setStandardOutputFile(dataFile + QStringLiteral(".log"));
    perf.start(QStringLiteral("perf"),
        { QStringLiteral("record"), QStringLiteral("--no-buildid-cache"), QStringLiteral("-e"),
            QStringLiteral("cpu-clock"), QStringLiteral("-F"), QStringLiteral("999"),
            QStringLiteral("--call-graph"), QStringLiteral("dwarf"), QStringLiteral("-p"),
            QString::number(pid), QStringLiteral("-o"), dataFile });
    // perf says nothing once it has attached, which takes well under a second.
    const bool recording = perf.waitForStarted(10000) && !perf.waitForFinished(1000);
    const std::optional<double> ms = request(error);
    if (recording) {
        // What the relay does just after its reply belongs to the request too.
        QThread::msleep(300);
        ::kill(pid_t(perf.processId()), SIGINT);
    }
    // perf ends by raising the SIGINT it handled, so its exit status tells nothing; its last words do.
    perf.waitForFinished(120000);
    QFile log(dataFile + QStringLiteral(".log"));
    if (!recording || !log.open(QIODevice::ReadOnly) || !log.readAll().contains("Captured and wrote")) {
        std::fprintf(stderr, "app_bench: perf record failed, see %s.log\n", qPrintable(dataFile));
        QFile::remove(dataFile);
    } else if (ms) {
        std::printf(
            "profiled %s: %.0f ms (under perf)\n", qPrintable(QFileInfo(dataFile).completeBaseName()), *ms);
    }
    return ms;
}

/// The relay's output so far, for a failure report: the test environment's folder does not outlive the run.
void showRelayOutput(const QString &logPath)
{
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray output = log.readAll().right(4000);
        std::fprintf(stderr, "app_bench: the relay's output (end):\n%s\n", output.constData());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString tmp = qEnvironmentVariable("FRAMELIGHT_TEST_TMP");
    if (queue.isEmpty() || tmp.isEmpty()) {
        std::fprintf(stderr,
            "app_bench: FRAMELIGHT_TEST_QUEUE_DEFAULT or FRAMELIGHT_TEST_TMP is not set: run "
            "inside scripts/testenv (scripts/bench does)\n");
        return 2;
    }
    QStringList args = app.arguments().mid(1);
    QString profileFolder;
    if (const qsizetype at = args.indexOf(QStringLiteral("--profile")); at >= 0 && at + 1 < args.size()) {
        profileFolder = args.at(at + 1);
        args.remove(at, 2);
    }
    const int runs = std::max(1, args.value(0, QStringLiteral("9")).toInt());

    const QDir folder(QDir(tmp).filePath(QStringLiteral("app-bench")));
    for (const char *sub : { "home", "config", "data", "cache" }) {
        folder.mkpath(QString::fromLatin1(sub));
    }
    const QString photoPath = folder.filePath(QStringLiteral("photo.jpg"));
    QFile photoFile(photoPath);
    if (!benchsupport::makePhoto(kWidth, kHeight, 12).save(photoPath, "JPEG", 92)
        || !photoFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "app_bench: cannot write %s\n", qPrintable(photoPath));
        return 1;
    }
    const QByteArray base64 = photoFile.readAll().toBase64();

    // The operator's setup at an event: standard prints and strips on the queue, on 4 x 6 in photo paper.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    {
        UserPrefs prefs(std::make_shared<CupsPrintBackend>());
        PrintInfo info;
        info.setPrinterName(queue);
        info.setPaper(QPageSize(QSizeF(4, 6), QPageSize::Inch));
        prefs.savePrintInfo(info, PrintType::standard);
        prefs.savePrintInfo(info, PrintType::strip);
        prefs.waitUntilFlushed();
    }

    const QString socket = folder.filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    if (!usbmuxd.start(&error)) {
        std::fprintf(stderr, "app_bench: usbmuxd simulator: %s\n", qPrintable(error));
        return 1;
    }
    usbmuxd.attach(kDevice);

    QProcess relay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + socket);
    relay.setProcessEnvironment(environment);
    relay.setProcessChannelMode(QProcess::MergedChannels);
    const QString relayLog = folder.filePath(QStringLiteral("relay.log"));
    relay.setStandardOutputFile(relayLog);
    // Another build of the relay (an older version, for a before-and-after) may be named instead.
    const QString relayPath
        = qEnvironmentVariable("FRAMELIGHT_BENCH_RELAY", QStringLiteral(FRAMELIGHT_RELAY_PATH));
    std::printf("relay: %s\n", qPrintable(relayPath));
    relay.start(relayPath, {});
    const auto killRelay = qScopeGuard([&] {
        relay.kill();
        relay.waitForFinished();
    });
    const bool serving = relay.waitForStarted(10000)
        && waitFor(
            [&] {
                return relay.state() != QProcess::Running || httplib::Client("127.0.0.1", 11000).Get("/");
            },
            std::chrono::seconds(30));
    std::shared_ptr<SimulatedDeviceConnection> device = serving && relay.state() == QProcess::Running
        ? usbmuxd.waitForConnection(kDevice, std::chrono::seconds(30))
        : nullptr;
    std::optional<testsupport::DeviceFrame> handshake;
    if (device && device->writeFrame(420, 1)) {
        handshake = device->readFrame(std::chrono::seconds(20));
    }
    if (!handshake || handshake->type != 420) {
        std::fprintf(stderr, "app_bench: the relay is not serving HTTP and USB\n");
        showRelayOutput(relayLog);
        return 1;
    }
    const qint64 pid = relay.processId();
    const qint64 idlePeakKiB = memoryKiB(pid, "VmHWM");
    const QString reportLog
        = folder.filePath(QStringLiteral("data/Framelight/Framelight Print Relay/reports/reports.jsonl"));
    const int jobsBefore = jobCount(queue);
    if (jobsBefore < 0) {
        std::fprintf(stderr, "app_bench: lpstat cannot list the jobs of %s\n", qPrintable(queue));
        return 1;
    }

    const std::string standardForm = multipartBody(base64, "standard");
    const std::string stripForm = multipartBody(base64, "strip");
    const QByteArray standardPayload = usbPayload(base64, "standard");
    const QByteArray stripPayload = usbPayload(base64, "strip");
    quint32 tag = 100;
    std::vector<Case> cases {
        { "http standard", [&](QString &e) { return postForm(standardForm, e); }, true, {} },
        { "http strip", [&](QString &e) { return postForm(stripForm, e); }, true, {} },
        { "usb standard", [&](QString &e) { return sendFrame(*device, standardPayload, ++tag, e); }, true,
            {} },
        { "usb strip", [&](QString &e) { return sendFrame(*device, stripPayload, ++tag, e); }, true, {} },
        { "lp (reference)", [&](QString &e) { return lpOnce(queue, photoPath, e); }, false, {} },
    };
    std::printf("photo: %d x %d (%.1f MP), JPEG %.2f MB, base64 %.2f MB; queue %s; %d runs each after one "
                "warm-up\n",
        kWidth, kHeight, kWidth * double(kHeight) / 1e6, photoFile.size() / 1e6, base64.size() / 1e6,
        qPrintable(queue), runs);

    int relayPrinted = 0;
    int lpJobs = 0;
    for (int run = -1; run < runs; ++run) {
        for (Case &c : cases) {
            const std::optional<double> ms = c.request(error);
            if (!ms) {
                std::fprintf(stderr, "app_bench: %s: %s\n", c.name, qPrintable(error));
                showRelayOutput(relayLog);
                return 1;
            }
            (c.byRelay ? relayPrinted : lpJobs) += 1;
            if (run >= 0) {
                c.times.push_back(*ms);
            }
        }
    }
    const qint64 sequentialPeakKiB = memoryKiB(pid, "VmHWM");

    const double lpMs = benchsupport::median(cases.back().times);
    std::printf("%-16s %9s %9s %9s %10s\n", "case", "median ms", "min ms", "max ms", "ratio/lp");
    for (const Case &c : cases) {
        const double median = benchsupport::median(c.times);
        std::printf("%-16s %9.0f %9.0f %9.0f %10.2f\n", c.name, median,
            *std::min_element(c.times.begin(), c.times.end()),
            *std::max_element(c.times.begin(), c.times.end()), median / lpMs);
    }
    std::printf("relay peak RSS (VmHWM): %.0f MiB idle after start, %.0f MiB after the runs above\n",
        idlePeakKiB / 1024.0, sequentialPeakKiB / 1024.0);

    QThread::msleep(500);
    const qint64 restKiB = memoryKiB(pid, "VmRSS");
    resetPeakMemory(pid);
    std::atomic<int> succeeded = 0;
    std::vector<QString> errors(kConcurrentUploads);
    std::vector<std::thread> uploads;
    const auto concurrentStart = Clock::now();
    for (int i = 0; i < kConcurrentUploads; ++i) {
        uploads.emplace_back(
            [&, i] { succeeded += postForm(standardForm, errors[std::size_t(i)]).has_value(); });
    }
    for (std::thread &upload : uploads) {
        upload.join();
    }
    const double concurrentMs = millisecondsSince(concurrentStart);
    relayPrinted += succeeded;
    std::printf(
        "%d concurrent HTTP standard uploads: %d succeeded in %.0f ms total; relay RSS %.0f MiB before, "
        "peak %.0f MiB\n",
        kConcurrentUploads, succeeded.load(), concurrentMs, restKiB / 1024.0,
        memoryKiB(pid, "VmHWM") / 1024.0);
    for (const QString &uploadError : errors) {
        if (!uploadError.isEmpty()) {
            std::fprintf(stderr, "app_bench: concurrent upload: %s\n", qPrintable(uploadError));
        }
    }
    bool ok = succeeded == kConcurrentUploads;

    if (!profileFolder.isEmpty()) {
        for (const std::size_t index : { 0, 1 }) {
            const Case &c = cases[index];
            const QString name = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
            if (!profiled(
                    pid, QDir(profileFolder).filePath(name + QStringLiteral(".data")), c.request, error)) {
                std::fprintf(stderr, "app_bench: %s: %s\n", c.name, qPrintable(error));
                ok = false;
            } else {
                ++relayPrinted;
            }
        }
    }

    const int expectedJobs = relayPrinted + lpJobs;
    int newJobs = 0;
    int events = 0;
    waitFor(
        [&] {
            newJobs = jobCount(queue) - jobsBefore;
            events = imagePrintedEvents(reportLog);
            return newJobs >= expectedJobs && events >= relayPrinted;
        },
        std::chrono::seconds(20));
    std::printf(
        "jobs: %d new on %s, expected %d (relay replied printed %d, lp %d); relay image_printed events %d\n",
        newJobs, qPrintable(queue), expectedJobs, relayPrinted, lpJobs, events);
    if (newJobs != expectedJobs || events != relayPrinted) {
        std::fprintf(stderr, "app_bench: the jobs in the queue do not match the prints reported\n");
        ok = false;
    }
    relay.terminate();
    if (!relay.waitForFinished(30000) || relay.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "app_bench: the relay did not end normally\n");
        showRelayOutput(relayLog);
        ok = false;
    }
    return ok ? 0 : 1;
}
