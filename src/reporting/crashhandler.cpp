#include "crashhandler.h"

#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array kFatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS };

// Everything the handler touches is prepared before it can run: a fixed path buffer and the earlier actions.
char g_reportPath[4096];
struct sigaction g_previousActions[kFatalSignals.size()];
std::atomic<bool> g_installed { false };
// Fatal signals on the main thread after a stack overflow need a stack of their own.
alignas(16) char g_alternateStack[64 * 1024];

// A fixed-size text buffer filled without allocating.
struct ReportBuffer
{
    char data[512];
    size_t length = 0;

    void append(const char *text)
    {
        while (*text != '\0' && length < sizeof data) {
            data[length++] = *text++;
        }
    }
    void appendNumber(unsigned long long value, unsigned base)
    {
        char digits[32];
        size_t count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < sizeof digits);
        while (count > 0 && length < sizeof data) {
            data[length++] = digits[--count];
        }
    }
    void appendSigned(long long value)
    {
        if (value < 0) {
            append("-");
            appendNumber(0ULL - static_cast<unsigned long long>(value), 10);
        } else {
            appendNumber(static_cast<unsigned long long>(value), 10);
        }
    }
};

int indexOfSignal(int signal)
{
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Async-signal-safe: open, write, close, clock_gettime, getpid, sigaction and raise only.
void handleFatalSignal(int signal, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    ReportBuffer report;
    report.append("signal=");
    report.appendSigned(signal);
    report.append("\ncode=");
    report.appendSigned(info != nullptr ? info->si_code : 0);
    report.append("\naddress=0x");
    report.appendNumber(info != nullptr ? reinterpret_cast<unsigned long long>(info->si_addr) : 0, 16);
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    report.append("\ntime=");
    report.appendSigned(now.tv_sec);
    report.append("\npid=");
    report.appendSigned(getpid());
    report.append("\n");

    const int fd = open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        size_t written = 0;
        while (written < report.length) {
            const ssize_t n = write(fd, report.data + written, report.length - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<size_t>(n);
        }
        close(fd);
    }

    // Let the signal take its earlier course: a fault re-executes the faulting instruction under the earlier
    // action; a signal that was sent (abort, kill) is sent again and delivered once this handler returns.
    const int index = indexOfSignal(signal);
    if (index >= 0) {
        sigaction(signal, &g_previousActions[index], nullptr);
    } else {
        ::signal(signal, SIG_DFL);
    }
    if (info == nullptr || info->si_code <= 0) {
        raise(signal);
    }
    errno = savedErrno;
}

} // namespace

bool CrashHandler::install(const QString &reportPath)
{
    const QByteArray path = QFile::encodeName(reportPath);
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof g_reportPath) {
        return false;
    }
    // A crash while the path changes could see a mixed path; install is called once at start-up.
    std::memcpy(g_reportPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    if (g_installed.exchange(true)) {
        return true;
    }

    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alternate {};
        alternate.ss_sp = g_alternateStack;
        alternate.ss_size = sizeof g_alternateStack;
        sigaltstack(&alternate, nullptr);
    }

    struct sigaction action
    {
    };
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &action, &g_previousActions[i]);
    }
    return true;
}

void CrashHandler::uninstall()
{
    if (!g_installed.exchange(false)) {
        return;
    }
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        sigaction(kFatalSignals[i], &g_previousActions[i], nullptr);
    }
}

bool CrashHandler::isInstalled()
{
    return g_installed.load();
}

std::optional<QByteArray> CrashHandler::takeReport(const QString &reportPath)
{
    QFile file(reportPath);
    if (!file.exists()) {
        return std::nullopt;
    }
    std::optional<QByteArray> report;
    if (file.open(QIODevice::ReadOnly)) {
        report = file.read(64 * 1024);
        file.close();
    }
    file.remove();
    return report;
}
