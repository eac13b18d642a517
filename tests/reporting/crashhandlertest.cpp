#include "crashhandler.h"
#include "localreporter.h"
#include "reportingtestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/wait.h>

namespace {

struct CrashCase
{
    const char *name;
    int signal;
    void (*crash)();
};

// A real fault (not a raised signal): a store to a page that may not be written.
void writeToProtectedPage()
{
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    *static_cast<volatile int *>(page) = 1;
}

void callAbort()
{
    std::abort();
}

void raiseBus()
{
    std::raise(SIGBUS);
}

bool diedAbnormally(int status)
{
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase>
{
};

// The crashing run leaves a report; the next start of the reporter records it as one "crash" line and removes
// it.
TEST_P(CrashHandlerTest, ACrashIsRecordedByTheNextStart)
{
    const CrashCase &crash = GetParam();
    QTemporaryDir dir;
    const QString reportPath
        = QDir(dir.path()).filePath(QString::fromLatin1(LocalReporter::kCrashReportFileName));

    EXPECT_EXIT(
        {
            LocalReporter reporter;
            reporter.start(dir.path());
            crash.crash();
        },
        diedAbnormally, "");
    ASSERT_TRUE(QFileInfo::exists(reportPath));

    {
        LocalReporter nextLaunch;
        nextLaunch.start(dir.path());
        CrashHandler::uninstall();
        nextLaunch.waitUntilWritten();
    }
    EXPECT_FALSE(QFileInfo::exists(reportPath));
    const auto lines = reportingtest::readLines(QDir(dir.path()).filePath(QStringLiteral("reports.jsonl")));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][QStringLiteral("kind")].toString(), QStringLiteral("crash"));
    EXPECT_EQ(lines[0][QStringLiteral("signal")].toInt(), crash.signal);
    EXPECT_EQ(lines[0][QStringLiteral("signal_name")].toString(), QString::fromLatin1(crash.name));
    EXPECT_GT(lines[0][QStringLiteral("pid")].toInteger(), 0);
    EXPECT_FALSE(lines[0][QStringLiteral("crashed_at")].toString().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashHandlerTest,
    ::testing::Values(CrashCase { "SIGSEGV", SIGSEGV, writeToProtectedPage },
        CrashCase { "SIGABRT", SIGABRT, callAbort }, CrashCase { "SIGBUS", SIGBUS, raiseBus }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CrashHandler, NoReportWithoutACrash)
{
    QTemporaryDir dir;
    LocalReporter reporter;
    reporter.start(dir.path());
    CrashHandler::uninstall();
    reporter.logCustomEvent(QStringLiteral("image_printed"), {});
    reporter.waitUntilWritten();
    const auto lines = reportingtest::readLines(reporter.logFilePath());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][QStringLiteral("kind")].toString(), QStringLiteral("event"));
}
