/*
 * Turns events, non-fatal errors and crash reports into JSON lines and appends them to a log of
 * limited size. The calling thread builds the whole line; submit then keeps it in m_pending until
 * start has run, or hands it to the serial queue, where appendLine does the file work. m_mutex
 * guards the started flag, the folder and the pending lines. In start, an earlier crash report is
 * taken before the handler is installed on the same path.
 */
#include "localreporter.h"

#include "crashhandler.h"
#include "executor.h"
#include "reportinglog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Stamps the record while the caller still waits, so "time" is when it was made, not when the
// queue wrote it. An existing "time" key would be replaced.
QByteArray toLine(QJsonObject object)
{
    object.insert(QStringLiteral("time"), now());
    // Compact JSON escapes every control character, so one record is always exactly one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject errorObject(const Error &error)
{
    QJsonObject object {
        { QStringLiteral("domain"), error.domain() },
        { QStringLiteral("code"), error.code() },
        { QStringLiteral("description"), error.localizedDescription() },
    };
    if (!error.userInfo().isEmpty()) {
        object.insert(QStringLiteral("user_info"), QJsonObject::fromVariantMap(error.userInfo()));
    }
    // Underlying errors are converted by recursion, so each keeps its own domain, code, user info
    // and nested causes. The key is left out when there are none.
    if (!error.underlyingErrors().isEmpty()) {
        QJsonArray underlying;
        for (const Error &inner : error.underlyingErrors()) {
            underlying.append(errorObject(inner));
        }
        object.insert(QStringLiteral("underlying_errors"), underlying);
    }
    return object;
}

// Signal numbers differ between platforms (SIGBUS is 7 on Linux x86 and 10 on macOS), so the name
// is stored beside the number. A number not listed, such as 15, gives "signal 15".
QString signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGTRAP:
        return QStringLiteral("SIGTRAP");
    case SIGSYS:
        return QStringLiteral("SIGSYS");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

QString logPath(const QString &directory, int generation)
{
    if (generation == 0) {
        return QDir(directory).filePath(QString::fromLatin1(LocalReporter::kLogFileName));
    }
    return QDir(directory).filePath(QStringLiteral("reports.%1.jsonl").arg(generation));
}

// Runs on the reporter's serial queue only.
void appendLine(const QString &directory, const LocalReporter::Limits &limits, const QByteArray &line)
{
    const QString current = logPath(directory, 0);
    const QFileInfo info(current);
    // A line that fills the file exactly to the limit still fits; one byte more rotates first. An
    // empty file is never rotated, so a single line longer than the limit is still written, alone.
    if (info.exists() && info.size() > 0 && info.size() + line.size() > limits.maxFileBytes) {
        QFile::remove(logPath(directory, limits.rotatedFiles));
        // Works from the oldest file down so that each target name is free, since QFile::rename
        // does not overwrite. With four old files, number 4 is deleted, then 3 becomes 4, 2
        // becomes 3, 1 becomes 2 and the current log becomes 1.
        for (int generation = limits.rotatedFiles - 1; generation >= 0; --generation) {
            QFile older(logPath(directory, generation));
            if (older.exists() && !older.rename(logPath(directory, generation + 1))) {
                qCWarning(lcReporting).noquote() << QStringLiteral("Cannot rotate the report log %1: %2")
                                                        .arg(older.fileName(), older.errorString());
            }
        }
        // Does nothing after a successful rename. If the current log could not be moved, it is
        // deleted with its records, so that the size limit still holds.
        QFile::remove(current);
    }
    // A record that cannot be written is lost; the relay goes on without its report.
    QFile file(current);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcReporting).noquote()
            << QStringLiteral("Report not recorded: cannot open %1: %2").arg(current, file.errorString());
        return;
    }
    // QFile buffers writes, so a full disk may show only at the flush; without it the failure
    // would pass unnoticed when the file closes.
    if (file.write(line) != line.size() || !file.flush()) {
        qCWarning(lcReporting).noquote() << QStringLiteral("Report not recorded whole: writing %1 failed: %2")
                                                .arg(current, file.errorString());
    }
}

} // namespace

LocalReporter::LocalReporter()
    : LocalReporter(Limits {})
{ }

LocalReporter::LocalReporter(Limits limits)
    : m_limits(limits)
    , m_queue(std::make_unique<OperationQueue>(QStringLiteral("Reporter"), 1))
{ }

// Defined here because OperationQueue is only forward-declared in the header, and unique_ptr needs
// the complete type to delete it.
LocalReporter::~LocalReporter() = default;

LocalReporter &LocalReporter::shared()
{
    static LocalReporter reporter;
    return reporter;
}

QString LocalReporter::defaultDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("reports"));
}

void LocalReporter::start(const QString &directory, Component component)
{
    std::vector<QByteArray> pending;
    {
        // The lock ends with this block: submit takes the same non-recursive mutex, so calling it
        // from inside would deadlock.
        std::lock_guard guard(m_mutex);
        if (m_started) {
            return;
        }
        if (!QDir().mkpath(directory)) {
            qCWarning(lcReporting).noquote()
                << QStringLiteral("Cannot create the report folder %1; reports are lost").arg(directory);
        }
        m_directory = directory;
        // Set even when the folder could not be created, so records stop piling up in memory and
        // later calls to start return early.
        m_started = true;
        pending.swap(m_pending);
    }
    const QString crashReportPath = QDir(directory).filePath(QString::fromLatin1(kCrashReportFileName));
    if (component == Component::crashReporter) {
        // The old crash goes ahead of the pending records, which belong to this run.
        if (auto report = CrashHandler::takeReport(crashReportPath)) {
            recordCrashReport(*report);
        }
    }
    for (QByteArray &line : pending) {
        submit(std::move(line));
    }
    // Installed last, because the handler writes to the path the old report has just been read and
    // removed from.
    if (component == Component::crashReporter) {
        CrashHandler::install(crashReportPath);
    }
}

bool LocalReporter::isStarted() const
{
    std::lock_guard guard(m_mutex);
    return m_started;
}

QString LocalReporter::directory() const
{
    std::lock_guard guard(m_mutex);
    return m_directory;
}

QString LocalReporter::logFilePath() const
{
    std::lock_guard guard(m_mutex);
    return m_directory.isEmpty() ? QString() : logPath(m_directory, 0);
}

void LocalReporter::logCustomEvent(const QString &name, const QVariantMap &attributes)
{
    QJsonObject bounded;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it) {
        if (it->typeId() == QMetaType::QString && it->toString().size() > kMaxAttributeLength) {
            QString text = it->toString();
            // Leaves one place for the ellipsis: a text of 300 UTF-16 units keeps 255 and ends up
            // at 256.
            qsizetype length = kMaxAttributeLength - 1;
            // A cut straight after a high surrogate would leave half a character, so the cut moves
            // back by one and the result is 255 units long.
            if (text.at(length - 1).isHighSurrogate()) {
                --length;
            }
            text.truncate(length);
            bounded.insert(it.key(), QString(text + QChar(0x2026)));
        } else {
            bounded.insert(it.key(), QJsonValue::fromVariant(*it));
        }
    }
    submit(toLine({
        { QStringLiteral("kind"), QStringLiteral("event") },
        { QStringLiteral("name"), name },
        { QStringLiteral("attributes"), bounded },
    }));
}

void LocalReporter::recordNonFatalError(const Error &error)
{
    QJsonObject object = errorObject(error);
    object.insert(QStringLiteral("kind"), QStringLiteral("non_fatal_error"));
    submit(toLine(object));
}

void LocalReporter::waitUntilWritten()
{
    m_queue->waitForDone();
}

void LocalReporter::submit(QByteArray line)
{
    std::lock_guard guard(m_mutex);
    if (!m_started) {
        // When the buffer is full the oldest record gives way to the newest: with the default
        // limit, the 1001st record pushes out the first.
        if (static_cast<int>(m_pending.size()) >= m_limits.maxPendingRecords) {
            m_pending.erase(m_pending.begin());
        }
        m_pending.push_back(std::move(line));
        return;
    }
    // Submitted under the lock so that lines keep the order of the calls.
    m_queue->executor().execute([directory = m_directory, limits = m_limits, line = std::move(line)] {
        appendLine(directory, limits, line);
    });
}

void LocalReporter::recordCrashReport(const QByteArray &report)
{
    QJsonObject object { { QStringLiteral("kind"), QStringLiteral("crash") } };
    for (const QByteArray &entry : report.split('\n')) {
        // Splits at the first "=", so "message=a=b" keeps "a=b" as its value. Lines with no "=" or
        // with an empty key are skipped, as are unknown keys below.
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray key = entry.left(equals);
        const QByteArray value = entry.mid(equals + 1);
        if (key == "signal") {
            object.insert(QStringLiteral("signal"), value.toInt());
            object.insert(QStringLiteral("signal_name"), signalName(value.toInt()));
        } else if (key == "code" || key == "pid") {
            object.insert(QString::fromLatin1(key), value.toLongLong());
        } else if (key == "message") {
            object.insert(QStringLiteral("message"), QString::fromUtf8(value));
        } else if (key == "address") {
            object.insert(QStringLiteral("address"), QString::fromLatin1(value));
        } else if (key == "time") {
            // Stored as "crashed_at" because toLine fills "time" with the moment of recording,
            // which falls in a later run.
            object.insert(QStringLiteral("crashed_at"),
                QDateTime::fromSecsSinceEpoch(value.toLongLong(), Qt::UTC).toString(Qt::ISODate));
        }
    }
    submit(toLine(object));
}
