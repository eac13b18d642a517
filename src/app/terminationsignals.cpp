/*
 * Carries termination signals into the Qt event loop: the handler writes the signal number as one
 * byte to a socket pair, and a notifier reads it at the other end. The pair is global because a
 * handler receives no object. Handlers are installed after the pair and notifier exist, and reset
 * before either goes.
 */
#include "terminationsignals.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void forwardSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Without a pair no handler is installed, so the signals keep the action they had.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        return;
    }
    // When the buffer is full the write fails and that signal is dropped, rather than the handler
    // blocking.
    fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // One byte per activation: bytes left over activate the notifier again, so two quick
        // signals give counts 1 and 2.
        if (read(g_signalPipe[0], &byte, 1) != 1) {
            return;
        }
        ++m_count;
        if (isSignalConnected(QMetaMethod::fromSignal(&TerminationSignals::terminationRequested))) {
            Q_EMIT terminationRequested(byte, m_count);
        } else {
            // exit, not quit: quit asks the windows to close first, and an open alert may refuse.
            QCoreApplication::exit(0);
        }
    });
    struct sigaction action
    {
    };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        ::signal(signal, SIG_DFL);
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : g_signalPipe) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}
