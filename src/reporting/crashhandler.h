#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The crash reporter's signal handler. Once installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
/// SIGABRT, SIGTRAP, SIGSYS) writes a minimal report of "key=value" lines (signal, code, address, time, pid,
/// and "message" with the text of the fatal message that led to it, where there was one) to one file, using
/// only async-signal-safe calls, and then lets the signal take its earlier course (the previous handler, or
/// the default action that ends the process). Fatal messages are those of qFatal (Qt's message handler),
/// g_error and other fatal GLib messages (GLib's log writer, which then hands every message on to GLib's
/// default writer) and uncaught exceptions (the terminate handler); these hooks, installed with the first
/// `install`, stay for the life of the process. A descriptor is kept in reserve, so that a process that has
/// run out of them still writes its report. The next launch reads the report with `takeReport`.
/// Process-wide; install from the main thread.
class CrashHandler
{
public:
    /// Installs the handler for all fatal signals, writing to `reportPath` (a later call changes the path).
    /// False when the path is too long to keep.
    static bool install(const QString &reportPath);
    /// Puts back the handlers that were in place before `install`.
    static void uninstall();
    static bool isInstalled();

    /// The report a crash left at `reportPath`, removed from disk; nothing when there is none.
    static std::optional<QByteArray> takeReport(const QString &reportPath);
};
