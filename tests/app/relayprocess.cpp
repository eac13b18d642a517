/*
 * Runs the real relay as a child process and looks at its effects from outside, through curl,
 * lpstat, avahi-browse, the CUPS page log and the relay's own report log. RelayProcess builds the
 * child's environment in its constructor; changes to arguments or variables have to come before
 * launch() or start(). The functions that call external tools go through run() and give an empty
 * or absent result when the tool does not end normally, leaving it to the test to fail.
 */
#include "relayprocess.h"

#include "qtestsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUuid>

namespace relaytest {

::testing::AssertionResult insideTestEnvironment()
{
    for (const char *variable :
        { "FRAMELIGHT_TEST_TMP", "CUPS_SERVER", "DBUS_SYSTEM_BUS_ADDRESS", "FRAMELIGHT_TEST_QUEUE_DEFAULT",
            "FRAMELIGHT_TEST_QUEUE_OTHER", "FRAMELIGHT_TEST_CUPS_PAGE_LOG" }) {
        if (qEnvironmentVariableIsEmpty(variable)) {
            return ::testing::AssertionFailure()
                << variable << " is not set: run this test inside scripts/testenv (scripts/test does)";
        }
    }
    return ::testing::AssertionSuccess();
}

QString freshFolder(const QString &name)
{
    // The random id gives each call a new folder, so preferences and logs of an earlier run are
    // not picked up: "relay" becomes app-tests/relay- and 32 hex digits.
    const QString path
        = QDir(qEnvironmentVariable("FRAMELIGHT_TEST_TMP"))
              .filePath(
                  QStringLiteral("app-tests/%1-%2").arg(name, QUuid::createUuid().toString(QUuid::Id128)));
    QDir().mkpath(path);
    return path;
}

RelayProcess::RelayProcess(QString configHome, QString dataHome, QString usbmuxdSocket)
    : m_configHome(std::move(configHome))
    , m_dataHome(std::move(dataHome))
    , m_usbmuxdSocket(std::move(usbmuxdSocket))
{
    m_process.setProgram(QStringLiteral(FRAMELIGHT_RELAY_PATH));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Starts from the test's own environment so that CUPS_SERVER and DBUS_SYSTEM_BUS_ADDRESS reach
    // the relay.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome);
    environment.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), QStringLiteral("UNIX:") + m_usbmuxdSocket);
    m_process.setProcessEnvironment(environment);
}

void RelayProcess::setArguments(const QStringList &arguments)
{
    m_process.setArguments(arguments);
}

void RelayProcess::setEnvironmentVariable(const QString &name, const std::optional<QString> &value)
{
    // Edits a copy of the environment set so far, which keeps the folders and the socket given to
    // the constructor.
    QProcessEnvironment environment = m_process.processEnvironment();
    if (value) {
        environment.insert(name, *value);
    } else {
        environment.remove(name);
    }
    m_process.setProcessEnvironment(environment);
}

RelayProcess::~RelayProcess()
{
    // Reached with a live relay when a failed ASSERT leaves a test before stop(). Waiting after
    // the kill frees port 11000 for the next test.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

::testing::AssertionResult RelayProcess::launch()
{
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        return ::testing::AssertionFailure()
            << "framelight-relay did not start: " << m_process.errorString().toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RelayProcess::start()
{
    if (::testing::AssertionResult launched = launch(); !launched) {
        return launched;
    }
    const bool listening = testsupport::waitUntil(
        [&] {
            // An early end of the relay also ends the wait, so a crash at launch is reported at
            // once and not after 30 seconds; the check after the wait tells the two cases apart.
            if (m_process.state() != QProcess::Running) {
                return true;
            }
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), 11000);
            return socket.waitForConnected(200);
        },
        std::chrono::seconds(30));
    if (!listening || m_process.state() != QProcess::Running) {
        return ::testing::AssertionFailure() << "framelight-relay is not serving port 11000:\n"
                                             << output().toStdString();
    }
    return ::testing::AssertionSuccess();
}

std::optional<int> RelayProcess::stop()
{
    m_process.terminate();
    return waitForExit();
}

std::optional<int> RelayProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // waitForFinished() is also false for a process already seen to end, so a second call gives
    // nothing rather than the exit code again.
    if (!m_process.waitForFinished(int(timeout.count())) || m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_process.exitCode();
}

QString RelayProcess::output() const
{
    // Kept: each call sees everything the relay has written so far.
    m_output += const_cast<QProcess &>(m_process).readAll();
    return QString::fromLocal8Bit(m_output);
}

QString RelayProcess::reportLogPath() const
{
    return QDir(m_dataHome)
        .filePath(QStringLiteral("Framelight/Framelight Print Relay/reports/reports.jsonl"));
}

std::optional<QByteArray> run(
    const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started fails here too, but a non-zero exit code does not: its
    // output is returned and the caller has to judge it.
    if (!process.waitForFinished(int(timeout.count())) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QByteArray photoBase64()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toBase64();
}

std::optional<HttpReply> postPhoto(
    const QList<std::pair<QString, QString>> &fields, const QByteArray &imageBase64)
{
    // The photo goes through a file because a large one would not fit in a command-line argument.
    // The file is deleted on return, after curl has ended.
    QTemporaryFile imageFile(
        QDir(qEnvironmentVariable("FRAMELIGHT_TEST_TMP")).filePath(QStringLiteral("photoXXXXXX.b64")));
    if (!imageFile.open()) {
        return std::nullopt;
    }
    imageFile.write(imageBase64);
    // curl opens the file by name from another process, so the buffered bytes have to be written
    // out first.
    imageFile.flush();
    // The status code follows the body on its own line, and "image=<" sends the file's content as
    // a plain text field, not as an uploaded file. curl's limit of 60 s lies below the 90 s of
    // run(), so curl normally gives up first.
    QStringList arguments { QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("60"),
        QStringLiteral("-w"), QStringLiteral("\n%{http_code}"), QStringLiteral("-F"),
        QStringLiteral("image=<") + imageFile.fileName() };
    for (const auto &[name, value] : fields) {
        arguments << QStringLiteral("-F") << name + QLatin1Char('=') + value;
    }
    arguments << QStringLiteral("http://127.0.0.1:11000/print/image");
    const std::optional<QByteArray> output = run(QStringLiteral("curl"), arguments, std::chrono::seconds(90));
    if (!output) {
        return std::nullopt;
    }
    // The last newline is the one added by -w, whatever newlines the body has. With no HTTP answer
    // curl writes 000, so the status is 0; a body that is not a JSON object gives an empty one.
    const qsizetype split = output->lastIndexOf('\n');
    HttpReply reply;
    reply.status = output->mid(split + 1).trimmed().toInt();
    reply.body = QJsonDocument::fromJson(output->left(split)).object();
    return reply;
}

QStringList jobsOn(const QString &queue)
{
    QStringList ids;
    const std::optional<QByteArray> output = run(QStringLiteral("lpstat"),
        { QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue });
    if (!output) {
        return ids;
    }
    for (const QByteArray &line : output->split('\n')) {
        // For a queue named photo, "photo-12" gives "12"; the dash in the prefix keeps out the
        // jobs of a queue named photo2.
        const QByteArray id = line.split(' ').value(0);
        if (id.startsWith(QByteArray(queue.toUtf8() + '-'))) {
            ids << QString::fromUtf8(id.mid(queue.size() + 1));
        }
    }
    return ids;
}

std::optional<int> loggedCopies(const QString &queue, const QString &jobId)
{
    // printer job user [time] page copies-of-page copies orientation-requested ...
    const QRegularExpression line(QStringLiteral(R"(^(\S+) (\d+) \S+ \[[^\]]*\] \S+ \S+ (\S+) )"));
    std::optional<int> copies;
    testsupport::waitUntil([&] {
        // Reads the log anew on each poll, as the line may be added later. For queue photo and job
        // 17, "photo 17 guest [time] 1 1 3 - " gives 3.
        QFile log(qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_PAGE_LOG"));
        if (!log.open(QIODevice::ReadOnly)) {
            return false;
        }
        for (const QByteArray &entry : log.readAll().split('\n')) {
            const auto match = line.match(QString::fromUtf8(entry));
            if (match.hasMatch() && match.captured(1) == queue && match.captured(2) == jobId) {
                copies = match.captured(3).toInt();
                return true;
            }
        }
        return false;
    });
    return copies;
}

QStringList browseRelayServices()
{
    QStringList services;
    // -r resolves each service, which gives the port, -p prints fields split by semicolons, and -t
    // ends the program after the list.
    const std::optional<QByteArray> output = run(QStringLiteral("avahi-browse"),
        { QStringLiteral("-rpt"), QStringLiteral("_vantrel_2._tcp") }, std::chrono::seconds(20));
    if (!output) {
        return services;
    }
    for (const QByteArray &line : output->split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        // =;interface;protocol;name;type;domain;host;address;port;txt
        if (fields.size() >= 9 && fields[0] == "=") {
            QString name = QString::fromUtf8(fields[3]);
            // avahi-browse escapes as \DDD (decimal).
            static const QRegularExpression escape(QStringLiteral(R"(\\(\d{3}))"));
            // Copies the text between escapes and turns each escape into its character: Booth\0327
            // becomes "Booth 7", as decimal 32 is a space.
            QString unescaped;
            qsizetype last = 0;
            for (auto it = escape.globalMatch(name); it.hasNext();) {
                const auto match = it.next();
                unescaped += name.mid(last, match.capturedStart() - last) + QChar(match.captured(1).toInt());
                last = match.capturedEnd();
            }
            unescaped += name.mid(last);
            services << unescaped + QLatin1Char(' ') + QString::fromUtf8(fields[8]);
        }
    }
    // avahi lists a service once per interface and protocol, so the same entry can come several
    // times.
    services.removeDuplicates();
    return services;
}

QList<QJsonObject> reportLines(const QString &logPath)
{
    QList<QJsonObject> records;
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly)) {
        return records;
    }
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Skips the empty piece after the last newline. A line that does not parse still adds an
        // empty object, which imagePrintedEvents() drops for want of a name.
        if (!line.isEmpty()) {
            records << QJsonDocument::fromJson(line).object();
        }
    }
    return records;
}

QList<QJsonObject> imagePrintedEvents(const QString &logPath)
{
    QList<QJsonObject> events;
    for (const QJsonObject &record : reportLines(logPath)) {
        if (record.value(QStringLiteral("name")).toString() == QStringLiteral("image_printed")) {
            events << record;
        }
    }
    return events;
}

} // namespace relaytest
