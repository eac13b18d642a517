#pragma once

// Private to the Avahi publisher.

#include <avahi-common/watch.h>

#include <QObject>

/// Avahi's main-loop abstraction on the Qt event loop of the thread that makes it: file descriptor watches on
/// QSocketNotifier, timeouts on QTimer. Every Avahi callback therefore runs on that thread. Watches and
/// timeouts that Avahi frees, also from inside their own callback, are deleted once control is back in the
/// event loop. One thread (the main thread).
class AvahiQtPoll : public QObject
{
public:
    AvahiQtPoll();
    ~AvahiQtPoll() override;

    const AvahiPoll *poll() const { return &m_poll; }

private:
    AvahiPoll m_poll {};
};
