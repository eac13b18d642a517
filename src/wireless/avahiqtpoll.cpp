/*
 * Connects Avahi's C table of poll functions to Qt objects. The constructor fills the table with
 * captureless lambdas, which create watches and timeouts or forward to them, and these turn
 * notifier and timer signals into Avahi's callbacks. Freeing only marks an object, silences it and
 * queues its deletion, so Avahi may free one while its callback is still running.
 */
#include "avahiqtpoll_p.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>

#include <climits>

// Avahi leaves these two types to the poll implementation.
struct AvahiWatch : public QObject
{
    AvahiWatch(QObject *parent, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void *userdata)
        : QObject(parent)
        , fd(fd)
        , read(fd, QSocketNotifier::Read, this)
        , write(fd, QSocketNotifier::Write, this)
        , callback(callback)
        , userdata(userdata)
    {
        QObject::connect(&read, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_IN); });
        QObject::connect(&write, &QSocketNotifier::activated, this, [this] { dispatch(AVAHI_WATCH_OUT); });
        // A new QSocketNotifier starts enabled, so this switches off the direction that was not
        // asked for before the event loop can report it.
        update(events);
    }

    void update(AvahiWatchEvent events)
    {
        read.setEnabled(!freed && (events & AVAHI_WATCH_IN));
        write.setEnabled(!freed && (events & AVAHI_WATCH_OUT));
    }

    void dispatch(AvahiWatchEvent event)
    {
        if (freed) {
            return;
        }
        // Kept only while the callback runs, so that watch_get_events answers 0 at other times.
        // The callback may free this watch; the reset after it still has an object to write to
        // because deletion waits for the event loop.
        happened = event;
        callback(this, fd, event, userdata);
        happened = AvahiWatchEvent(0);
    }

    void free()
    {
        freed = true;
        update(AvahiWatchEvent(0));
        deleteLater();
    }

    int fd;
    // Members as well as QObject children: they are destroyed before the QObject base, which
    // removes them from its child list, so they are not deleted twice.
    QSocketNotifier read;
    QSocketNotifier write;
    AvahiWatchCallback callback;
    void *userdata;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    bool freed = false;
};

struct AvahiTimeout : public QObject
{
    AvahiTimeout(QObject *parent, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
        : QObject(parent)
        , callback(callback)
        , userdata(userdata)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            if (!freed) {
                this->callback(this, this->userdata);
            }
        });
        update(tv);
    }

    void update(const struct timeval *tv)
    {
        timer.stop();
        // A null time disarms the timeout, which stays stopped until a later update brings a time.
        if (!tv || freed) {
            return;
        }
        // avahi_age is the time since `tv`, negative while it lies ahead, in microseconds.
        const AvahiUsec ahead = -avahi_age(tv);
        // Rounded up so that the timer is not set shorter than the wait: 1500 µs ahead gives 2499
        // / 1000 = 2 ms. A time already past gives 0, which fires on the next pass of the event
        // loop.
        const AvahiUsec milliseconds = ahead <= 0 ? 0 : (ahead + 999) / 1000;
        timer.start(int(std::min<AvahiUsec>(milliseconds, INT_MAX)));
    }

    void free()
    {
        freed = true;
        timer.stop();
        deleteLater();
    }

    QTimer timer;
    AvahiTimeoutCallback callback;
    void *userdata;
    bool freed = false;
};

namespace {

AvahiQtPoll *owner(const AvahiPoll *api)
{
    return static_cast<AvahiQtPoll *>(api->userdata);
}

} // namespace

AvahiQtPoll::AvahiQtPoll()
{
    m_poll.userdata = this;
    m_poll.watch_new = [](const AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                           void *userdata) -> AvahiWatch * {
        return new AvahiWatch(owner(api), fd, events, callback, userdata);
    };
    m_poll.watch_update = [](AvahiWatch *watch, AvahiWatchEvent events) { watch->update(events); };
    m_poll.watch_get_events = [](AvahiWatch *watch) { return watch->happened; };
    m_poll.watch_free = [](AvahiWatch *watch) { watch->free(); };
    m_poll.timeout_new = [](const AvahiPoll *api, const struct timeval *tv, AvahiTimeoutCallback callback,
                             void *userdata) -> AvahiTimeout * {
        return new AvahiTimeout(owner(api), tv, callback, userdata);
    };
    m_poll.timeout_update = [](AvahiTimeout *timeout, const struct timeval *tv) { timeout->update(tv); };
    m_poll.timeout_free = [](AvahiTimeout *timeout) { timeout->free(); };
}

// Watches and timeouts not yet deleted are children and go with it.
AvahiQtPoll::~AvahiQtPoll() = default;
