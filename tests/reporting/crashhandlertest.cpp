// g_error() here speaks as GLib itself does.
#define G_LOG_DOMAIN "GLib"

#include "crashhandler.h"
#include "localreporter.h"
#include "reportingtestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <glib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

struct CrashCase
{
    const char *name;
    int signal;
    const char *signalName;
    void (*crash)();
    // The text the report must carry; null: the report has no message.
    const char *message;
};

void PrintTo(const CrashCase &crash, std::ostream *out)
{
    *out << crash.name;
}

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

void trap()
{
    __builtin_trap();
}

// The instruction GLib's g_error() ends with: a breakpoint, which is past once it has trapped.
void breakpoint()
{
    G_BREAKPOINT();
}

void glibError()
{
    g_error("The event loop cannot go on: %s", "a test said so");
}

void qtFatal()
{
    qFatal("AppDelegate needs its dependency container (%d)", 42);
}

[[noreturn]] void throwRuntimeError()
{
    throw std::runtime_error("no printer left");
}

// An exception that leaves a noexcept function ends in std::terminate, never in the test's own catch.
void uncaughtException() noexcept
{
    throwRuntimeError();
}

// What ended the relay on a flood of connections: every descriptor taken, GLib cannot make the pipes of a
// new event loop's wake-up and gives up with g_error().
void glibOutOfDescriptors()
{
    rlimit limit { 64, 64 };
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    while (open("/dev/null", O_RDONLY) >= 0) { }
    ASSERT_EQ(errno, EMFILE);
    g_main_context_new();
}

bool diedAbnormally(int status)
{
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase>
{
};

// The crashing run leaves a report; the next start of the reporter records it as one "crash" line, with the
// fatal message where there was one, and removes it.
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
    EXPECT_EQ(lines[0][QStringLiteral("signal_name")].toString(), QString::fromLatin1(crash.signalName));
    EXPECT_GT(lines[0][QStringLiteral("pid")].toInteger(), 0);
    EXPECT_FALSE(lines[0][QStringLiteral("crashed_at")].toString().isEmpty());
    if (crash.message != nullptr) {
        EXPECT_EQ(lines[0][QStringLiteral("message")].toString(), QString::fromUtf8(crash.message));
    } else {
        EXPECT_FALSE(lines[0].contains(QStringLiteral("message")));
    }
}

INSTANTIATE_TEST_SUITE_P(FatalEnds, CrashHandlerTest,
    ::testing::Values(CrashCase { "segmentationFault", SIGSEGV, "SIGSEGV", writeToProtectedPage, nullptr },
        CrashCase { "abort", SIGABRT, "SIGABRT", callAbort, nullptr },
        CrashCase { "raisedBusError", SIGBUS, "SIGBUS", raiseBus, nullptr },
        CrashCase { "trap", SIGILL, "SIGILL", trap, nullptr },
        CrashCase { "breakpoint", SIGTRAP, "SIGTRAP", breakpoint, nullptr },
        CrashCase {
            "glibError", SIGTRAP, "SIGTRAP", glibError, "GLib: The event loop cannot go on: a test said so" },
        CrashCase { "glibOutOfDescriptors", SIGTRAP, "SIGTRAP", glibOutOfDescriptors,
            "GLib: Creating pipes for GWakeup: Too many open files" },
        CrashCase {
            "qtFatal", SIGABRT, "SIGABRT", qtFatal, "AppDelegate needs its dependency container (42)" },
        CrashCase { "uncaughtException", SIGABRT, "SIGABRT", uncaughtException,
            "uncaught exception: no printer left" }),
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
