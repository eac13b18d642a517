// Usage (inside scripts/testenv, from a Release build; scripts/bench builds and runs it):
//   [FRAMELIGHT_BENCH_RELAY=<another framelight-relay>] app_bench [runs] [--profile <folder>]
// The real framelight-relay end to end with a 12-megapixel JPEG in base64, against `lp -d <queue> photo.jpg`
// with the same JPEG file on the same queue in the same run, alternating, after one warm-up each: medians,
// min and max over the runs, and the ratios of the medians to lp's.
//
// 1. The raw default queue $FRAMELIGHT_TEST_QUEUE_DEFAULT (figures comparable with earlier runs): a relay
//    started fresh with preferences that send standard prints and strips there on 4 x 6 in photo paper, as a
//    standard and as a strip print:
//      http: a multipart POST to http://127.0.0.1:11000/print/image, until the reply has been read;
//      usb:  a print-request frame from a device of the simulated usbmuxd, until the reply frame has been
//      read; lp:   until lp has returned the job id (reference);
//    the relay's peak resident memory, then 8 HTTP standard uploads at once (total time, peak memory). With
//    --profile, records one HTTP standard and one HTTP strip request with `perf record` (dwarf call graphs)
//    into <folder>/http-standard.data and <folder>/http-strip.data.
// 2. The Gutenprint DNP DS620 queue $FRAMELIGHT_TEST_QUEUE_DNP, whose driver really runs: a second relay,
//    installed fresh with LPDEST naming the queue, so that it prints on the driver's default paper (4 x 6,
//    PageSize w288h432) as it would for an operator who never opened the print dialog:
//      reply:      HTTP standard, HTTP strip and lp as above;
//      completed:  the same requests until the scheduler reports the job completed (IPP Get-Jobs job-state,
//                  asked every few milliseconds from the reply on, the same way for the relay and for lp);
//      8 at once:  8 HTTP standard uploads against 8 lp at once, until the last job has completed;
//      32 at once: 32 HTTP standard uploads until the last reply, against one lp's reply, with the relay's
//                  peak resident memory (VmHWM) while they run.
//    With --profile, one more burst of 32 uploads is recorded with `perf record` into
//    <folder>/http-32-at-once.data (with FRAMELIGHT_BENCH_PROFILE_ALL set, every profile samples the whole
//    machine without call graphs instead of the relay alone: the scheduler, the driver and idle time too).
//    The cupsd error log must show PageSize=w288h432 in the options of every job the relay sent there.
// Every job the relay reported printed and every lp job must be on its queue, every reply a success, and
// every job on the driver queue completed; else the exit status is 1. Timings never fail it.
#include "benchsupport.h"
#include "cupsjoblog.h"
#include "cupsjobwatcher.h"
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
#include <map>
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
// On the driver queue: prints at once until the last is done, and uploads at once until the last reply.
constexpr int kConcurrentPrints = 8;
constexpr int kManyUploads = 32;
// The test environment's DNP queue prints on 4 x 6 in by default, which its driver calls so.
constexpr const char *kDriverPageSize = "PageSize=w288h432";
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

std::string multipartBody(
    const QByteArray &base64, const char *printType, const std::string &userId = "bench")
{
    const std::string boundary = std::string("--") + kBoundary;
    const auto field = [&](const char *name) {
        return boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    };
    std::string body;
    body.reserve(std::size_t(base64.size()) + 1024);
    body += field("print_type") + printType + "\r\n";
    body += field("number_of_copies") + "1\r\n";
    body += field("user_id") + userId + "\r\n";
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
    QStringList arguments { QStringLiteral("record"), QStringLiteral("--no-buildid-cache"),
        QStringLiteral("-e"), QStringLiteral("cpu-clock"), QStringLiteral("-F"), QStringLiteral("999"),
        QStringLiteral("-o"), dataFile };
    if (qEnvironmentVariableIsSet("FRAMELIGHT_BENCH_PROFILE_ALL")) {
        // Every process of the machine, without call graphs: who shares the cores with the relay.
        arguments << QStringLiteral("-a");
    } else {
        arguments << QStringLiteral("--call-graph") << QStringLiteral("dwarf") << QStringLiteral("-p")
                  << QString::number(pid);
    }
    perf.start(QStringLiteral("perf"), arguments);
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

/// The photo both parts print, as a file for lp and as the forms the relay receives.
struct Photo
{
    QString path;
    qint64 jpegBytes = 0;
    QByteArray base64;
    std::string standardForm;
    std::string stripForm;
    /// Standard forms that differ in their user id only, one for each of the uploads sent at once: the relay
    /// takes identical requests in flight together for one app's retries, and prints them once.
    std::vector<std::string> distinctStandardForms;
};

/// The environment of a relay whose home, configuration, data and cache are folders of `folder`, and whose
/// usbmuxd is the one at `usbmuxdSocket`.
QProcessEnvironment relayEnvironment(const QDir &folder, const QString &usbmuxdSocket)
{
    for (const char *sub : { "home", "config", "data", "cache" }) {
        folder.mkpath(QString::fromLatin1(sub));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + usbmuxdSocket);
    return environment;
}

/// Starts the relay in `environment` with its output in `logPath`; true once it answers HTTP.
bool startRelay(QProcess &relay, const QProcessEnvironment &environment, const QString &logPath)
{
    relay.setProcessEnvironment(environment);
    relay.setProcessChannelMode(QProcess::MergedChannels);
    relay.setStandardOutputFile(logPath);
    // Another build of the relay (an older version, for a before-and-after) may be named instead.
    relay.start(qEnvironmentVariable("FRAMELIGHT_BENCH_RELAY", QStringLiteral(FRAMELIGHT_RELAY_PATH)), {});
    return relay.waitForStarted(10000)
        && waitFor(
            [&] {
                return relay.state() != QProcess::Running || httplib::Client("127.0.0.1", 11000).Get("/");
            },
            std::chrono::seconds(30))
        && relay.state() == QProcess::Running;
}

/// Ends the relay as a session's end does (SIGTERM); false, with its output, when it does not end normally.
bool stopRelay(QProcess &relay, const QString &logPath)
{
    relay.terminate();
    if (!relay.waitForFinished(30000) || relay.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "app_bench: the relay did not end normally\n");
        showRelayOutput(logPath);
        return false;
    }
    return true;
}

/// Part 1: the raw default queue, HTTP and USB, with the figures of earlier runs.
bool benchDefaultQueue(
    const QString &queue, const QDir &folder, const Photo &photo, int runs, const QString &profileFolder)
{
    // The operator's setup at an event: standard prints and strips on the queue, on 4 x 6 in photo paper.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    folder.mkpath(QStringLiteral("config"));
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
        return false;
    }
    usbmuxd.attach(kDevice);

    QProcess relay;
    const QString relayLog = folder.filePath(QStringLiteral("relay.log"));
    const bool serving = startRelay(relay, relayEnvironment(folder, socket), relayLog);
    const auto killRelay = qScopeGuard([&] {
        relay.kill();
        relay.waitForFinished();
    });
    std::shared_ptr<SimulatedDeviceConnection> device
        = serving ? usbmuxd.waitForConnection(kDevice, std::chrono::seconds(30)) : nullptr;
    std::optional<testsupport::DeviceFrame> handshake;
    if (device && device->writeFrame(420, 1)) {
        handshake = device->readFrame(std::chrono::seconds(20));
    }
    if (!handshake || handshake->type != 420) {
        std::fprintf(stderr, "app_bench: the relay is not serving HTTP and USB\n");
        showRelayOutput(relayLog);
        return false;
    }
    const qint64 pid = relay.processId();
    const qint64 idlePeakKiB = memoryKiB(pid, "VmHWM");
    const QString reportLog
        = folder.filePath(QStringLiteral("data/Framelight/Framelight Print Relay/reports/reports.jsonl"));
    const int jobsBefore = jobCount(queue);
    if (jobsBefore < 0) {
        std::fprintf(stderr, "app_bench: lpstat cannot list the jobs of %s\n", qPrintable(queue));
        return false;
    }

    const QByteArray standardPayload = usbPayload(photo.base64, "standard");
    const QByteArray stripPayload = usbPayload(photo.base64, "strip");
    quint32 tag = 100;
    std::vector<Case> cases {
        { "http standard", [&](QString &e) { return postForm(photo.standardForm, e); }, true, {} },
        { "http strip", [&](QString &e) { return postForm(photo.stripForm, e); }, true, {} },
        { "usb standard", [&](QString &e) { return sendFrame(*device, standardPayload, ++tag, e); }, true,
            {} },
        { "usb strip", [&](QString &e) { return sendFrame(*device, stripPayload, ++tag, e); }, true, {} },
        { "lp (reference)", [&](QString &e) { return lpOnce(queue, photo.path, e); }, false, {} },
    };
    std::printf("photo: %d x %d (%.1f MP), JPEG %.2f MB, base64 %.2f MB; queue %s; %d runs each after one "
                "warm-up\n",
        kWidth, kHeight, kWidth * double(kHeight) / 1e6, photo.jpegBytes / 1e6, photo.base64.size() / 1e6,
        qPrintable(queue), runs);

    int relayPrinted = 0;
    int lpJobs = 0;
    for (int run = -1; run < runs; ++run) {
        for (Case &c : cases) {
            const std::optional<double> ms = c.request(error);
            if (!ms) {
                std::fprintf(stderr, "app_bench: %s: %s\n", c.name, qPrintable(error));
                showRelayOutput(relayLog);
                return false;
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
        uploads.emplace_back([&, i] {
            succeeded
                += postForm(photo.distinctStandardForms[std::size_t(i)], errors[std::size_t(i)]).has_value();
        });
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
    return stopRelay(relay, relayLog) && ok;
}

/// `count` of `request` at once, each on a thread of its own: the milliseconds until the last has returned;
/// nothing when any failed (`error` says how many and the first reason).
std::optional<double> atOnce(
    int count, const std::function<std::optional<double>(int index, QString &error)> &request, QString &error)
{
    std::vector<QString> errors(static_cast<std::size_t>(count));
    std::atomic<int> failed = 0;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] { failed += !request(i, errors[std::size_t(i)]).has_value(); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const double ms = millisecondsSince(start);
    if (failed > 0) {
        const auto first
            = std::find_if(errors.begin(), errors.end(), [](const QString &e) { return !e.isEmpty(); });
        error = QStringLiteral("%1 of %2 failed, first: %3").arg(failed.load()).arg(count).arg(*first);
        return std::nullopt;
    }
    return ms;
}

/// A submission timed twice from one start: until it returned (the relay's replies, or lp's job ids) and
/// until the scheduler reported its jobs completed.
struct Followed
{
    double replyMs = 0;
    double completedMs = 0;
    std::vector<int> jobIds;
};

/// Runs `submit`, which makes `jobs` jobs on the watcher's queue, and follows them until all have completed.
/// The scheduler is first asked once `submit` has returned: the driver takes far longer than a reply, so the
/// last completion is not seen late for it, and asking does not slow the submissions.
std::optional<Followed> follow(CupsJobWatcher &watcher, int jobs, const Request &submit, QString &error)
{
    const std::optional<int> afterId = watcher.lastJobId();
    if (!afterId) {
        error = QStringLiteral("the scheduler cannot list the jobs of %1").arg(watcher.queue());
        return std::nullopt;
    }
    const auto start = Clock::now();
    const std::optional<double> replyMs = submit(error);
    if (!replyMs) {
        return std::nullopt;
    }
    const std::optional<double> completedMs = watcher.waitUntilEnded(*afterId, jobs, start, error);
    const std::optional<std::vector<CupsJobWatcher::Job>> made
        = completedMs ? watcher.jobsAfter(*afterId, error) : std::nullopt;
    if (!made) {
        return std::nullopt;
    }
    Followed followed { *replyMs, *completedMs, {} };
    for (const CupsJobWatcher::Job &job : *made) {
        followed.jobIds.push_back(job.id);
    }
    return followed;
}

/// One line of a figure table: median, min and max, and the ratio of the median to `referenceMs` (none when
/// it is 0).
void printFigure(const char *group, const char *name, const std::vector<double> &times, double referenceMs)
{
    const double median = benchsupport::median(times);
    std::printf("%-11s %-30s %9.0f %9.0f %9.0f", group, name, median,
        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    if (referenceMs > 0) {
        std::printf(" %9.2f\n", median / referenceMs);
    } else {
        std::printf(" %9s\n", "-");
    }
}

/// Part 2: the Gutenprint DNP queue, on the paper a fresh relay chooses by itself, until the driver is done.
bool benchDriverQueue(
    const QString &queue, const QDir &folder, const Photo &photo, int runs, const QString &profileFolder)
{
    folder.mkpath(QStringLiteral("."));
    // The relay's USB side waits for devices that never come; no usbmuxd of another part is shared.
    const QString socket = folder.filePath(QStringLiteral("usbmuxd.sock"));
    testsupport::UsbmuxdSimulator usbmuxd(socket);
    QString error;
    if (!usbmuxd.start(&error)) {
        std::fprintf(stderr, "app_bench: usbmuxd simulator: %s\n", qPrintable(error));
        return false;
    }
    // A fresh install whose user's default printer is the queue: the relay takes it and its driver's default
    // paper for every kind, as it would for an operator who never opened the print dialog.
    QProcessEnvironment environment = relayEnvironment(folder, socket);
    environment.insert(QStringLiteral("LPDEST"), queue);
    QProcess relay;
    const QString relayLog = folder.filePath(QStringLiteral("relay.log"));
    const bool serving = startRelay(relay, environment, relayLog);
    const auto killRelay = qScopeGuard([&] {
        relay.kill();
        relay.waitForFinished();
    });
    if (!serving) {
        std::fprintf(stderr, "app_bench: the relay for %s is not serving HTTP\n", qPrintable(queue));
        showRelayOutput(relayLog);
        return false;
    }
    const qint64 pid = relay.processId();
    const QString reportLog
        = folder.filePath(QStringLiteral("data/Framelight/Framelight Print Relay/reports/reports.jsonl"));
    CupsJobWatcher watcher(queue);
    const std::optional<int> firstId = watcher.lastJobId();
    if (!firstId) {
        std::fprintf(stderr, "app_bench: the scheduler cannot list the jobs of %s\n", qPrintable(queue));
        return false;
    }
    std::printf("\n== Gutenprint driver queue %s, on the paper a relay installed fresh with LPDEST=%s takes; "
                "%d runs each after one warm-up\n",
        qPrintable(queue), qPrintable(queue), runs);

    const Request standard = [&](QString &e) { return postForm(photo.standardForm, e); };
    const auto distinctStandard
        = [&](int i, QString &e) { return postForm(photo.distinctStandardForms[std::size_t(i)], e); };
    const Request strip = [&](QString &e) { return postForm(photo.stripForm, e); };
    const Request lp = [&](QString &e) { return lpOnce(queue, photo.path, e); };
    struct DriverCase
    {
        const char *name;
        const Request &request;
        bool byRelay;
        std::vector<double> replies;
        std::vector<double> completions;
        std::vector<int> jobIds;
    };
    std::vector<DriverCase> cases {
        { "http standard", standard, true, {}, {}, {} },
        { "http strip", strip, true, {}, {}, {} },
        { "lp (reference)", lp, false, {}, {}, {} },
    };
    int relayPrinted = 0;
    int lpJobs = 0;
    std::vector<int> relayJobIds;
    const auto failed = [&](const char *what) {
        std::fprintf(stderr, "app_bench: %s on %s: %s\n", what, qPrintable(queue), qPrintable(error));
        showRelayOutput(relayLog);
        return false;
    };
    for (int run = -1; run < runs; ++run) {
        for (DriverCase &c : cases) {
            const std::optional<Followed> followed = follow(watcher, 1, c.request, error);
            if (!followed) {
                return failed(c.name);
            }
            (c.byRelay ? relayPrinted : lpJobs) += 1;
            c.jobIds.insert(c.jobIds.end(), followed->jobIds.begin(), followed->jobIds.end());
            if (run >= 0) {
                c.replies.push_back(followed->replyMs);
                c.completions.push_back(followed->completedMs);
            }
        }
    }

    std::vector<double> relayAtOnce;
    std::vector<double> lpAtOnce;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Followed> byRelay = follow(
            watcher, kConcurrentPrints,
            [&](QString &e) { return atOnce(kConcurrentPrints, distinctStandard, e); }, error);
        if (!byRelay) {
            return failed("8 HTTP standard uploads at once");
        }
        relayPrinted += kConcurrentPrints;
        relayJobIds.insert(relayJobIds.end(), byRelay->jobIds.begin(), byRelay->jobIds.end());
        relayAtOnce.push_back(byRelay->completedMs);
        const std::optional<Followed> byLp = follow(
            watcher, kConcurrentPrints,
            [&](QString &e) {
                return atOnce(
                    kConcurrentPrints, [&](int, QString &lpError) { return lp(lpError); }, e);
            },
            error);
        if (!byLp) {
            return failed("8 lp at once");
        }
        lpJobs += kConcurrentPrints;
        lpAtOnce.push_back(byLp->completedMs);
    }

    std::vector<double> manyReplies;
    std::vector<double> manyCompletions;
    std::vector<double> manyPeakMiB;
    std::vector<double> manyRestMiB;
    for (int run = 0; run < runs; ++run) {
        // The relay settles after the last job; each run's peak starts from where it rests.
        QThread::msleep(500);
        manyRestMiB.push_back(memoryKiB(pid, "VmRSS") / 1024.0);
        resetPeakMemory(pid);
        const std::optional<Followed> many = follow(
            watcher, kManyUploads,
            [&](QString &e) {
                const std::optional<double> ms = atOnce(kManyUploads, distinctStandard, e);
                manyPeakMiB.push_back(memoryKiB(pid, "VmHWM") / 1024.0);
                return ms;
            },
            error);
        if (!many) {
            return failed("32 HTTP standard uploads at once");
        }
        relayPrinted += kManyUploads;
        relayJobIds.insert(relayJobIds.end(), many->jobIds.begin(), many->jobIds.end());
        manyReplies.push_back(many->replyMs);
        manyCompletions.push_back(many->completedMs);
    }

    if (!profileFolder.isEmpty()) {
        // One more burst, sampled: where the relay's time goes while 32 uploads wait for it.
        QThread::msleep(500);
        const QString dataFile = QDir(profileFolder).filePath(QStringLiteral("http-32-at-once.data"));
        const std::optional<Followed> many = follow(
            watcher, kManyUploads,
            [&](QString &e) {
                return profiled(
                    pid, dataFile, [&](QString &pe) { return atOnce(kManyUploads, distinctStandard, pe); },
                    e);
            },
            error);
        if (!many) {
            return failed("32 HTTP standard uploads at once, profiled");
        }
        relayPrinted += kManyUploads;
        relayJobIds.insert(relayJobIds.end(), many->jobIds.begin(), many->jobIds.end());
    }

    const DriverCase &lpCase = cases.back();
    const double lpReplyMs = benchsupport::median(lpCase.replies);
    std::printf("%-42s %9s %9s %9s %9s\n", "figure", "median ms", "min ms", "max ms", "ratio/lp");
    for (const DriverCase &c : cases) {
        printFigure("reply", c.name, c.replies, lpReplyMs);
    }
    for (const DriverCase &c : cases) {
        printFigure("completed", c.name, c.completions, benchsupport::median(lpCase.completions));
    }
    printFigure("8 at once", "http standard, last completed", relayAtOnce, benchsupport::median(lpAtOnce));
    printFigure("8 at once", "lp, last completed (reference)", lpAtOnce, benchsupport::median(lpAtOnce));
    printFigure("32 at once", "http standard, all replies", manyReplies, lpReplyMs);
    printFigure("32 at once", "http standard, last completed", manyCompletions, 0);
    std::printf("(32 at once: all replies as a ratio to one lp reply; last completed for information)\n");
    std::printf(
        "relay peak RSS (VmHWM) during 32 uploads at once: median %.0f MiB, min %.0f, max %.0f; at rest "
        "before: median %.0f MiB\n",
        benchsupport::median(manyPeakMiB), *std::min_element(manyPeakMiB.begin(), manyPeakMiB.end()),
        *std::max_element(manyPeakMiB.begin(), manyPeakMiB.end()), benchsupport::median(manyRestMiB));

    bool ok = true;
    for (const DriverCase &c : cases) {
        if (c.byRelay) {
            relayJobIds.insert(relayJobIds.end(), c.jobIds.begin(), c.jobIds.end());
        }
    }
    // Every job since the part began has completed (follow waited for each), and they are exactly ours.
    const std::optional<std::vector<CupsJobWatcher::Job>> jobs = watcher.jobsAfter(*firstId, error);
    const int newJobs = jobs ? int(jobs->size()) : -1;
    const int completed = jobs
        ? int(std::count_if(jobs->begin(), jobs->end(),
            [](const CupsJobWatcher::Job &job) { return job.state == CupsJobWatcher::kCompleted; }))
        : -1;
    int events = 0;
    waitFor(
        [&] {
            events = imagePrintedEvents(reportLog);
            return events >= relayPrinted;
        },
        std::chrono::seconds(20));
    std::printf("jobs: %d new on %s, %d completed, expected %d (relay replied printed %d, lp %d); relay "
                "image_printed events %d\n",
        newJobs, qPrintable(queue), completed, relayPrinted + lpJobs, relayPrinted, lpJobs, events);
    if (newJobs != relayPrinted + lpJobs || completed != newJobs || events != relayPrinted) {
        std::fprintf(
            stderr, "app_bench: the jobs on %s do not match the prints reported\n", qPrintable(queue));
        ok = false;
    }

    const std::map<int, CupsJobLog::Job> log = CupsJobLog::read(CupsJobLog::testEnvironmentPath());
    const int onPaper = int(std::count_if(relayJobIds.begin(), relayJobIds.end(), [&](int id) {
        const auto it = log.find(id);
        return it != log.end() && it->second.hasOption(kDriverPageSize);
    }));
    std::printf("relay jobs with %s among the filters' options (cupsd argv[5]): %d of %zu\n", kDriverPageSize,
        onPaper, relayJobIds.size());
    if (onPaper != int(relayJobIds.size())) {
        std::fprintf(stderr, "app_bench: the relay did not print every job on the driver's 4 x 6 paper\n");
        ok = false;
    }
    for (const DriverCase &c : cases) {
        const auto it = c.jobIds.empty() ? log.end() : log.find(c.jobIds.back());
        std::printf("programs cupsd ran for a job of %s: %s\n", c.name,
            it == log.end() ? "(not in the log)"
                            : qPrintable(it->second.programs.join(QStringLiteral(" > "))));
    }
    return stopRelay(relay, relayLog) && ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString queue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DEFAULT");
    const QString driverQueue = qEnvironmentVariable("FRAMELIGHT_TEST_QUEUE_DNP");
    const QString tmp = qEnvironmentVariable("FRAMELIGHT_TEST_TMP");
    if (queue.isEmpty() || driverQueue.isEmpty() || tmp.isEmpty()) {
        std::fprintf(stderr,
            "app_bench: FRAMELIGHT_TEST_QUEUE_DEFAULT, FRAMELIGHT_TEST_QUEUE_DNP or FRAMELIGHT_TEST_TMP is "
            "not "
            "set: run inside scripts/testenv (scripts/bench does)\n");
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
    folder.mkpath(QStringLiteral("."));
    Photo photo;
    photo.path = folder.filePath(QStringLiteral("photo.jpg"));
    QFile photoFile(photo.path);
    if (!benchsupport::makePhoto(kWidth, kHeight, 12).save(photo.path, "JPEG", 92)
        || !photoFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "app_bench: cannot write %s\n", qPrintable(photo.path));
        return 1;
    }
    photo.jpegBytes = photoFile.size();
    photo.base64 = photoFile.readAll().toBase64();
    photo.standardForm = multipartBody(photo.base64, "standard");
    photo.stripForm = multipartBody(photo.base64, "strip");
    for (int i = 0; i < std::max({ kConcurrentUploads, kConcurrentPrints, kManyUploads }); ++i) {
        photo.distinctStandardForms.push_back(
            multipartBody(photo.base64, "standard", "bench-" + std::to_string(i)));
    }
    std::printf("relay: %s\n",
        qPrintable(qEnvironmentVariable("FRAMELIGHT_BENCH_RELAY", QStringLiteral(FRAMELIGHT_RELAY_PATH))));

    const bool defaultQueueOk = benchDefaultQueue(queue, folder, photo, runs, profileFolder);
    const bool driverQueueOk = benchDriverQueue(driverQueue,
        QDir(QDir(tmp).filePath(QStringLiteral("app-bench-driver"))), photo, runs, profileFolder);
    return defaultQueueOk && driverQueueOk ? 0 : 1;
}
