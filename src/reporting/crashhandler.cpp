#include "crashhandler.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <glib.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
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
// A descriptor kept in reserve and closed by the handler before it opens the report: a process that dies of
// running out of descriptors (GLib aborts when it cannot make the pipes of its event loop) could not open
// the report otherwise.
int g_spareDescriptor = -1;

// The text of the last fatal message (qFatal, g_error, a critical GLib made fatal, an uncaught exception),
// kept here by the logging hooks so that the signal handler can write it without allocating. One line: line
// breaks are kept as spaces. Written before the process aborts, on the aborting thread.
char g_fatalMessage[1024];
std::atomic<size_t> g_fatalMessageLength { 0 };

void keepFatalMessage(const char *prefix, const char *text, size_t textLength)
{
    size_t length = 0;
    const auto append = [&length](const char *from, size_t count) {
        for (size_t i = 0; i < count && length < sizeof g_fatalMessage; ++i) {
            const char c = from[i];
            g_fatalMessage[length++] = (c == '\n' || c == '\r') ? ' ' : c;
        }
    };
    g_fatalMessageLength.store(0, std::memory_order_release);
    append(prefix, std::strlen(prefix));
    append(text, textLength);
    g_fatalMessageLength.store(length, std::memory_order_release);
}

QtMessageHandler g_previousQtHandler = nullptr;

void keepQtFatalMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        const QByteArray text = message.toUtf8();
        keepFatalMessage("", text.constData(), static_cast<size_t>(text.size()));
    }
    if (g_previousQtHandler != nullptr) {
        g_previousQtHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// GLib hands every message, g_log()'s included, to one writer: this one keeps a fatal message's text and
// leaves the output to GLib's own writer.
GLogWriterOutput keepGLibFatalMessage(
    GLogLevelFlags level, const GLogField *fields, gsize fieldCount, gpointer userData)
{
    if ((level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0) {
        const char *domain = nullptr;
        const char *message = nullptr;
        size_t messageLength = 0;
        for (gsize i = 0; i < fieldCount; ++i) {
            const auto *value = static_cast<const char *>(fields[i].value);
            if (std::strcmp(fields[i].key, "MESSAGE") == 0 && value != nullptr) {
                message = value;
                messageLength
                    = fields[i].length < 0 ? std::strlen(value) : static_cast<size_t>(fields[i].length);
            } else if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0) {
                domain = value;
            }
        }
        if (message != nullptr) {
            char prefix[128] = "";
            if (domain != nullptr) {
                std::snprintf(prefix, sizeof prefix, "%s: ", domain);
            }
            keepFatalMessage(prefix, message, messageLength);
        }
    }
    return g_log_writer_default(level, fields, fieldCount, userData);
}

std::terminate_handler g_previousTerminateHandler = nullptr;

[[noreturn]] void keepUncaughtException()
{
    if (std::exception_ptr exception = std::current_exception()) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception &e) {
            keepFatalMessage("uncaught exception: ", e.what(), std::strlen(e.what()));
        } catch (...) {
            keepFatalMessage("uncaught exception", "", 0);
        }
    }
    if (g_previousTerminateHandler != nullptr) {
        g_previousTerminateHandler();
    }
    std::abort();
}

// The hooks that keep fatal messages stay for the life of the process: GLib takes its writer only once.
void installFatalMessageHooks()
{
    static const bool installed = [] {
        g_previousQtHandler = qInstallMessageHandler(keepQtFatalMessage);
        g_log_set_writer_func(keepGLibFatalMessage, nullptr, nullptr);
        g_previousTerminateHandler = std::set_terminate(keepUncaughtException);
        return true;
    }();
    Q_UNUSED(installed);
}

// A fixed-size text buffer filled without allocating.
struct ReportBuffer
{
    char data[2048];
    size_t length = 0;

    void append(const char *text)
    {
        while (*text != '\0' && length < sizeof data) {
            data[length++] = *text++;
        }
    }
    void append(const char *text, size_t count)
    {
        for (size_t i = 0; i < count && length < sizeof data; ++i) {
            data[length++] = text[i];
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

// Async-signal-safe: open, write, close, clock_gettime, getpid, sigaction and raise only; the message was
// kept before.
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
    if (const size_t messageLength = g_fatalMessageLength.load(std::memory_order_acquire);
        messageLength > 0) {
        report.append("message=");
        report.append(g_fatalMessage, messageLength);
        report.append("\n");
    }

    if (g_spareDescriptor >= 0) {
        close(g_spareDescriptor);
        g_spareDescriptor = -1;
    }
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
    // action; a signal that was sent (abort, kill) is sent again and delivered once this handler returns. A
    // breakpoint (int3: GLib's G_BREAKPOINT after g_error) is past once it has trapped, and would not trap
    // again: the process would run on after a fatal error (into g_error's endless loop), so it is sent too.
    const int index = indexOfSignal(signal);
    if (index >= 0) {
        sigaction(signal, &g_previousActions[index], nullptr);
    } else {
        ::signal(signal, SIG_DFL);
    }
    if (info == nullptr || info->si_code <= 0 || signal == SIGTRAP) {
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
    installFatalMessageHooks();
    if (g_installed.exchange(true)) {
        return true;
    }
    g_spareDescriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);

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
    if (g_spareDescriptor >= 0) {
        close(g_spareDescriptor);
        g_spareDescriptor = -1;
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
