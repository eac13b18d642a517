#pragma once

#include "error.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>

class OperationQueue;

/// The usage and crash reporter of this application. Nothing leaves the machine: each usage event and each
/// non-fatal error becomes one JSON line appended to `reports.jsonl` in the reporter's folder (by default
/// "reports" under the application's data folder). Before a line would take the file past its size limit the
/// file is rotated (`reports.1.jsonl` is the newest old file); only a fixed number of old files is kept.
/// With the crash reporter started, a fatal signal leaves a report that the next start records as a line of
/// kind "crash".
///
/// Calls return at once from any thread; the lines are written in call order on the reporter's own serial
/// queue. Records made before `start` are kept in memory (a bounded number) and written when it starts. A
/// line that cannot be written (the folder is missing or read-only, the disk is full) is lost, with a warning
/// under framelight.reporting.
///
/// Line kinds: {"kind":"event","name":...,"attributes":{...},"time":...},
/// {"kind":"non_fatal_error","domain":...,"code":...,"description":...,"user_info":{...},
///  "underlying_errors":[...],"time":...} and {"kind":"crash","signal":...,"signal_name":...,"code":...,
///  "address":...,"pid":...,"crashed_at":...,"time":...}; times are UTC in ISO 8601 with milliseconds.
class LocalReporter
{
public:
    struct Limits
    {
        qint64 maxFileBytes = 1024 * 1024;
        int rotatedFiles = 4;
        int maxPendingRecords = 1000;
    };
    enum class Component
    {
        none,
        crashReporter
    };

    static constexpr const char *kLogFileName = "reports.jsonl";
    /// Longest text an event's attribute keeps; a longer one is cut and ends with "…". Attributes carry what
    /// apps sent (ids, versions), and a record must stay a line of a log whatever an app sent.
    static constexpr qsizetype kMaxAttributeLength = 256;
    static constexpr const char *kCrashReportFileName = "crash-report.txt";

    LocalReporter();
    explicit LocalReporter(Limits limits);
    /// Waits until every line handed over so far is written.
    ~LocalReporter();
    LocalReporter(const LocalReporter &) = delete;
    LocalReporter &operator=(const LocalReporter &) = delete;

    /// The process's reporter, which `startReporter` starts.
    static LocalReporter &shared();
    /// "reports" under QStandardPaths::AppDataLocation.
    static QString defaultDirectory();

    /// Starts writing into `directory` (created when missing). With the crash reporter, a crash report left
    /// there by an earlier run is recorded first and the crash handler is installed. Only the first call
    /// counts.
    void start(const QString &directory, Component component = Component::crashReporter);
    bool isStarted() const;
    QString directory() const;
    QString logFilePath() const;

    /// Text attributes longer than kMaxAttributeLength are cut.
    void logCustomEvent(const QString &name, const QVariantMap &attributes);
    void recordNonFatalError(const Error &error);

    /// Blocks until every line handed over so far is written.
    void waitUntilWritten();

private:
    void submit(QByteArray line);
    void recordCrashReport(const QByteArray &report);

    Limits m_limits;
    mutable std::mutex m_mutex;
    QString m_directory;
    bool m_started = false;
    std::vector<QByteArray> m_pending;
    std::unique_ptr<OperationQueue> m_queue;
};
