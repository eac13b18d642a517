/*
 * Follows the devices that usbmuxd reports as attached by USB, tells observers when they come and
 * go, and opens connections to ports on them. Subscribing, device events and posted notifications
 * become work items that one hub thread runs in order, so the device set needs no lock; the mutex
 * guards the queue, the stop flag and the observers. The first observer starts the subscription
 * and removing the last one ends it. Connecting bypasses the queue and runs on the caller's
 * thread.
 */
#include "usbhub.h"

#include "usbchannelerror.h"

#include <QCoreApplication>

#include <usbmuxd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

struct USBHub::Private
{
    struct Registration
    {
        Notification notification;
        // Shared, so that a delivery in progress keeps the callable alive while its registration
        // is erased.
        std::shared_ptr<const Observer> observer;
    };

    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    std::map<quint64, Registration> observers;
    // Starts at 1 because deliver takes 0 to mean every observer of the notification.
    quint64 nextObserverID = 1;

    // Touched on the hub's thread only.
    usbmuxd_subscription_context_t subscription = nullptr;
    std::set<quint32> devices;

    std::thread thread;
    // Lets usbmuxdEvent recognise calls made on the hub's own thread. Written once, in the
    // constructor, before a subscription can be queued.
    std::thread::id threadID;

    void enqueue(std::function<void()> item)
    {
        {
            std::lock_guard guard(mutex);
            work.push_back(std::move(item));
        }
        wakeUp.notify_one();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "usb-hub");
        for (;;) {
            std::function<void()> item;
            {
                std::unique_lock lock(mutex);
                wakeUp.wait(lock, [this] { return stopping || !work.empty(); });
                // A stop request ends the loop only once the queue is empty, so items queued
                // before it still run.
                if (work.empty()) {
                    return;
                }
                item = std::move(work.front());
                work.pop_front();
            }
            // Run without the mutex, which is not recursive: items lock it themselves and may
            // queue more work.
            item();
        }
    }

    /// Calls the observers of `notification`, or only the one registered as `onlyTo`.
    void deliver(Notification notification, const QVariantMap &userInfo, quint64 onlyTo = 0)
    {
        // The targets are copied under the lock and called after it is released, so an observer
        // may add or remove observers from its callback. One that is removed after the copy still
        // gets this call.
        std::vector<std::shared_ptr<const Observer>> targets;
        {
            std::lock_guard guard(mutex);
            for (const auto &[id, registration] : observers) {
                if (registration.notification == notification && (onlyTo == 0 || onlyTo == id)) {
                    targets.push_back(registration.observer);
                }
            }
        }
        for (const auto &observer : targets) {
            (*observer)(userInfo);
        }
    }

    static QVariantMap userInfoFor(quint32 deviceID)
    {
        return { { QString::fromLatin1(kDeviceIDKey), QVariant::fromValue(deviceID) } };
    }

    void subscribe()
    {
        if (subscription != nullptr) {
            return;
        }
        // With inotify libusbmuxd waits for /var/run/usbmuxd to appear, ignoring USBMUXD_SOCKET_ADDRESS;
        // polling (once a second) honours it.
        libusbmuxd_set_use_inotify(0);
        if (usbmuxd_events_subscribe(&subscription, &Private::usbmuxdEvent, this) != 0) {
            // Kept null after a failure, so that the guard above lets a later first observer try
            // again.
            subscription = nullptr;
        }
    }

    void unsubscribe()
    {
        if (subscription == nullptr) {
            return;
        }
        // libusbmuxd reports every known device as removed, on this thread, while unsubscribing; those
        // reports are dropped in usbmuxdEvent, as nobody is listening any more.
        usbmuxd_events_unsubscribe(subscription);
        subscription = nullptr;
        // The removals reported during the unsubscribe never reach handleEvent, so the set has to
        // be emptied here.
        devices.clear();
    }

    void handleEvent(int event, quint32 deviceID)
    {
        if (event == UE_DEVICE_ADD) {
            devices.insert(deviceID);
            deliver(Notification::deviceAttached, userInfoFor(deviceID));
        } else if (event == UE_DEVICE_REMOVE) {
            // Only a device in the set is reported as detached: if 7 is added and then removed
            // twice, observers hear of one detachment.
            if (devices.erase(deviceID) > 0) {
                deliver(Notification::deviceDetached, userInfoFor(deviceID));
            }
        }
    }

    // Runs on libusbmuxd's monitor thread with its listener lock held: only hand the event over.
    static void usbmuxdEvent(const usbmuxd_event_t *event, void *userData)
    {
        auto *self = static_cast<Private *>(userData);
        if (event == nullptr || std::this_thread::get_id() == self->threadID) {
            return;
        }
        // Devices reached over the network are not attached by USB.
        if (event->device.conn_type != CONNECTION_TYPE_USB) {
            return;
        }
        // The values are copied out because the queued item can run after this callback has
        // returned, when the event may be gone.
        const int type = event->event;
        const quint32 deviceID = event->device.handle;
        self->enqueue([self, type, deviceID] { self->handleEvent(type, deviceID); });
    }
};

USBHub &USBHub::shared()
{
    static USBHub hub;
    return hub;
}

USBHub::USBHub()
    : d(std::make_unique<Private>())
{
    d->thread = std::thread([this] { d->run(); });
    d->threadID = d->thread.get_id();
}

USBHub::~USBHub()
{
    // Queued before the stop flag is set, so the loop still runs it. Otherwise libusbmuxd could go
    // on calling back into a destroyed Private.
    d->enqueue([this] { d->unsubscribe(); });
    {
        std::lock_guard guard(d->mutex);
        d->stopping = true;
    }
    d->wakeUp.notify_one();
    // Items use d, so the thread must finish before d is freed. A thread cannot join itself, so
    // the hub must not be destroyed from an observer.
    d->thread.join();
}

USBHub::ObserverToken USBHub::addObserver(Notification notification, Observer observer)
{
    quint64 id = 0;
    bool first = false;
    {
        std::lock_guard guard(d->mutex);
        id = d->nextObserverID++;
        // Read under the same lock as the insertion, so two threads registering at once cannot
        // both be first.
        first = d->observers.empty();
        d->observers.emplace(id,
            Private::Registration { notification, std::make_shared<const Observer>(std::move(observer)) });
    }
    if (first) {
        d->enqueue([this] { d->subscribe(); });
    }
    if (notification == Notification::deviceAttached) {
        // Tells the new observer alone about devices already known. It is queued because the set
        // may be read only on the hub's thread.
        d->enqueue([this, id] {
            for (quint32 deviceID : d->devices) {
                d->deliver(Notification::deviceAttached, Private::userInfoFor(deviceID), id);
            }
        });
    }
    return ObserverToken(id);
}

void USBHub::removeObserver(const ObserverToken &token)
{
    bool last = false;
    {
        std::lock_guard guard(d->mutex);
        // An unknown or already removed token erases nothing and so does not queue another
        // unsubscribe.
        last = d->observers.erase(token.m_id) > 0 && d->observers.empty();
    }
    if (last) {
        d->enqueue([this] {
            // Someone may have registered again in the meantime.
            bool empty = false;
            {
                std::lock_guard guard(d->mutex);
                empty = d->observers.empty();
            }
            if (empty) {
                d->unsubscribe();
            }
        });
    }
}

// Returns before the observers are called. The device set is untouched, so a posted attachment is
// not repeated to observers who register later.
void USBHub::post(Notification notification, QVariantMap userInfo)
{
    d->enqueue([this, notification, userInfo = std::move(userInfo)] { d->deliver(notification, userInfo); });
}

Result<int, Error> USBHub::connectToDevice(quint32 deviceID, quint16 port)
{
    const int fd = usbmuxd_connect(deviceID, port);
    if (fd < 0) {
        // usbmuxd_connect returns a negated errno value: on Linux, -111 becomes 111, which is
        // ECONNREFUSED.
        const int code = -fd;
        QString reason;
        if (code == ECONNREFUSED) {
            //: Reason a USB connection failed: the capture app does not accept connections
            reason = QCoreApplication::translate("USBChannel", "the device refused the connection");
        } else if (code == ENODEV) {
            //: Reason a USB connection failed: usbmuxd does not know the device
            reason = QCoreApplication::translate("USBChannel", "the device is not attached");
        } else {
            reason = QString::fromLocal8Bit(std::strerror(code));
        }
        return USBChannelError::connectFailed(deviceID, port, reason);
    }
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The descriptor now belongs to the caller, who must close it. Being non-blocking, its reads
    // and writes fail with EAGAIN instead of waiting.
    return fd;
}
