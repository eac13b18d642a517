/*
 * Gives the load and fault tests their view of the system around the relay, and the raw requests
 * they send to it. One group looks from outside, through /proc, the CUPS spool and page log and
 * the reporter's log, so a test can compare what the relay answered with what really happened. The
 * other group builds or sends print requests over HTTP and USB and reduces the answer to a few
 * values. No object is shared between calls except the photo text cached by the USB request
 * builder. A failed lookup shows as an empty optional, false, 0 or an empty container, which the
 * caller has to check.
 */
#include "faultsupport.h"

#include "relayprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace faulttest {

std::optional<qint64> relayPid()
{
    const QString relay = QFileInfo(QStringLiteral(FRAMELIGHT_RELAY_PATH)).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Both sides are resolved to canonical paths, so a relay path that goes through a symbolic
        // link still matches. The first match wins.
        if (numeric && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == relay) {
            return pid;
        }
    }
    return std::nullopt;
}

std::optional<qint64> memoryKiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The colon ends the name, so a field whose name merely begins with the same letters is not
    // taken. For "VmRSS:   5120 kB" the rest trims to "5120 kB" and its first word gives 5120.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qint64 value = line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? std::optional(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool succeeds(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // False here means either that the program did not start or that it ran past 60 seconds. The
    // second wait lets a killed child end before the QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool serviceCtl(const QString &action, const QString &service)
{
    const QString ctl = qEnvironmentVariable("FRAMELIGHT_TEST_SERVICE_CTL");
    return !ctl.isEmpty() && succeeds(ctl, { action, service });
}

QStringList newJobsOn(const QString &queue, const QStringList &before)
{
    QStringList jobs = relaytest::jobsOn(queue);
    for (const QString &job : before) {
        jobs.removeAll(job);
    }
    return jobs;
}

bool documentKept(const QString &jobId)
{
    // The number is padded to at least five digits: job 42 gives d00042-001, job 123456 gives
    // d123456-001.
    return QFile::exists(
        QDir(qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_SPOOL"))
            .filePath(QStringLiteral("d%1-001").arg(jobId.toInt(), 5, 10, QLatin1Char('0'))));
}

std::map<QString, int> pageLogLines(const QString &queue)
{
    std::map<QString, int> lines;
    QFile log(qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_PAGE_LOG"));
    if (!log.open(QIODevice::ReadOnly)) {
        return lines;
    }
    // printer job user [time] ...
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The size check also drops the empty piece after the last newline, before fields 0 and 1
        // are read.
        if (fields.size() > 2 && QString::fromUtf8(fields[0]) == queue) {
            ++lines[QString::fromUtf8(fields[1])];
        }
    }
    return lines;
}

QStringList printedUserIds(const QString &reportLogPath)
{
    QStringList ids;
    for (const QJsonObject &event : relaytest::imagePrintedEvents(reportLogPath)) {
        // An event without a user id still adds an entry, so the list has one per event and
        // duplicates can be counted.
        ids << event.value(QStringLiteral("attributes"))
                   .toObject()
                   .value(QStringLiteral("user_id"))
                   .toString(QStringLiteral("<none>"));
    }
    return ids;
}

QByteArray usbPrintRequest(const QString &userId, const QString &deviceId)
{
    // Built once, on the first call; C++ makes this initialisation safe when several client
    // threads arrive together.
    static const QString photo = QString::fromLatin1(relaytest::photoBase64());
    const QJsonObject request { { QStringLiteral("image_data"), photo },
        { QStringLiteral("type"), QStringLiteral("standard") }, { QStringLiteral("count"), 1 },
        { QStringLiteral("user_id"), userId }, { QStringLiteral("device_id"), deviceId } };
    return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

bool handshake(testsupport::SimulatedDeviceConnection &device)
{
    if (!device.writeFrame(420, 1)) {
        return false;
    }
    const auto reply = device.readFrame(std::chrono::seconds(20));
    return reply && reply->type == 420 && reply->tag == 1
        && QJsonDocument::fromJson(reply->payload).object().contains(QStringLiteral("server_name"));
}

// The tag is passed on because a caller with several requests open needs it to match replies to
// them. The type is not checked here.
std::optional<UsbReply> readUsbReply(testsupport::SimulatedDeviceConnection &device)
{
    const auto frame = device.readFrame(std::chrono::seconds(90));
    if (!frame) {
        return std::nullopt;
    }
    UsbReply reply;
    reply.type = frame->type;
    reply.tag = frame->tag;
    if (frame->type == 421) {
        reply.error = QJsonDocument::fromJson(frame->payload).object();
    }
    return reply;
}

int postPhotoFile(const QString &imageFile, const QString &userId)
{
    // With "=<" curl sends the file's content as an ordinary form field, not as a file upload. Its
    // own limit of 280 seconds runs out before the 300 of the caller, and only the status code
    // reaches the output.
    const std::optional<QByteArray> output = relaytest::run(QStringLiteral("curl"),
        { QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("280"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"),
            QStringLiteral("-F"), QStringLiteral("image=<") + imageFile, QStringLiteral("-F"),
            QStringLiteral("print_type=standard"), QStringLiteral("-F"), QStringLiteral("user_id=") + userId,
            QStringLiteral("http://127.0.0.1:11000/print/image") },
        std::chrono::seconds(300));
    return output ? output->trimmed().toInt() : 0;
}

QByteArray rawMultipartPost(const QString &userId, const QByteArray &imageBase64, const QByteArray &copies)
{
    const QByteArray boundary = "----faulttestboundary7f3a";
    QByteArray body;
    const auto field = [&](const QByteArray &name, const QByteArray &value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value
            + "\r\n";
    };
    field("image", imageBase64.isEmpty() ? relaytest::photoBase64() : imageBase64);
    field("print_type", "standard");
    field("number_of_copies", copies);
    field("user_id", userId.toUtf8());
    // The closing delimiter is part of the body, so it must be added before Content-Length is
    // taken from the size.
    body += "--" + boundary + "--\r\n";
    return "POST /print/image HTTP/1.1\r\nHost: 127.0.0.1:11000\r\nContent-Type: multipart/form-data; "
           "boundary="
        + boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace faulttest
