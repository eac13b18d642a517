#pragma once

#include "cupsprintbackend.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

/// What the private scheduler of scripts/testenv records, and a back end that remembers the job ids it got.
namespace cupstestenv {

/// The value of a FRAMELIGHT_TEST_* variable; a test that needs it fails (never skips) outside
/// scripts/testenv.
inline QString require(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    EXPECT_FALSE(value.isEmpty()) << name << " is not set: run this test inside scripts/testenv";
    return value;
}

/// One line of the scheduler's page log, as its PageLogFormat in scripts/testenv writes it.
struct PageLogEntry
{
    QString printer;
    int jobId = 0;
    QString copies;
    QString media;
    QString colorMode;
};

inline std::optional<PageLogEntry> findPageLogEntry(const QString &pageLogPath, int jobId)
{
    QFile file(pageLogPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // printer job user [time] page copies-of-page copies orientation media sides color-mode job-name
    static const QRegularExpression line(QStringLiteral(
        "^(\\S+) (\\d+) (\\S+) \\[[^\\]]*\\] (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (\\S+) (.*)$"));
    for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const auto match = line.match(text);
        if (match.hasMatch() && match.captured(2).toInt() == jobId) {
            return PageLogEntry { match.captured(1), jobId, match.captured(6), match.captured(8),
                match.captured(10) };
        }
    }
    return std::nullopt;
}

/// Polls for up to 10 s until the scheduler has logged the job.
inline std::optional<PageLogEntry> waitForPageLogEntry(int jobId)
{
    const QString path = qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_PAGE_LOG");
    for (int i = 0; i < 100; ++i) {
        if (auto entry = findPageLogEntry(path, jobId)) {
            return entry;
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

/// The document the scheduler kept for a job (PreserveJobFiles).
inline QString spooledDocument(int jobId)
{
    return qEnvironmentVariable("FRAMELIGHT_TEST_CUPS_SPOOL")
        + QStringLiteral("/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'));
}

/// Runs `"$FRAMELIGHT_TEST_SERVICE_CTL" action service`; true when it succeeded.
inline bool serviceCtl(const QString &action, const QString &service)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(qEnvironmentVariable("FRAMELIGHT_TEST_SERVICE_CTL"), { action, service });
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

/// The real back end, remembering each receipt so that a test can find its job at the scheduler.
class RecordingCupsBackend : public PrintBackend
{
public:
    PrintInfo defaultPrintInfo() const override { return m_real.defaultPrintInfo(); }
    bool printerExists(const QString &name) const override { return m_real.printerExists(name); }
    PageGeometry pageGeometry(const PrintInfo &info) const override { return m_real.pageGeometry(info); }
    std::variant<PrintReceipt, Error> run(const PrintJob &job) override
    {
        auto outcome = m_real.run(job);
        if (const auto *receipt = std::get_if<PrintReceipt>(&outcome)) {
            std::lock_guard guard(m_mutex);
            m_jobIds.push_back(receipt->jobId);
        }
        return outcome;
    }

    std::vector<int> jobIds() const
    {
        std::lock_guard guard(m_mutex);
        return m_jobIds;
    }

private:
    CupsPrintBackend m_real;
    mutable std::mutex m_mutex;
    std::vector<int> m_jobIds;
};

} // namespace cupstestenv
