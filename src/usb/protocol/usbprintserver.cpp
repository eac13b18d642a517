/*
 * Keeps one mux channel for each device being served, first in the connecting map and then, once
 * its connection completes, in the connected map. Hub notifications drive attach and detach, while
 * the connect completion and the delegate's close handler report what becomes of a channel. A
 * failed connect or the end of a connected channel schedules another attempt. The maps, the
 * attached set and the announced count are guarded by one lock, and late callbacks check them
 * again before acting. Name changes go to the connected channels, and changes in their number go
 * to a handler on the main thread.
 */
#include "usbprintserver.h"

#include "usbhub.h"
#include "usbjsonhandshakeresponse.h"
#include "usblog.h"
#include "usbmuxchannel.h"
#include "usbprintrequestmessagehandler.h"
#include "usbprintserverbasemessagehandler.h"
#include "usbprintserverchanneldelegate.h"
#include "usbprintserverinfo.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <map>

namespace {

// Pause before a retry, so that a device that refuses connections is not tried again in a tight
// loop.
constexpr std::chrono::milliseconds kReconnectDelay(1000);

/// The device number in a notification's user information or a channel's, if it holds one.
std::optional<quint32> deviceNumber(const QVariant &value)
{
    // Only integer types are accepted, because QVariant would also convert a text such as "12" to
    // a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const qulonglong number = value.toULongLong(&ok);
        // A negative number would wrap when read as unsigned, -1 becoming 2^64 - 1, so the sign is
        // tested on the signed reading. 4294967295 still passes; 4294967296 gives nothing.
        if (ok && value.toLongLong() >= 0 && number <= 0xFFFFFFFFull) {
            return quint32(number);
        }
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

/// The server's state; callbacks hold it weakly. Steps named ...Locked run with synchronizeLock held.
struct USBPrintServer::Private : public ThreadSafe, public std::enable_shared_from_this<Private>
{
    using ChannelMap = std::map<quint32, std::shared_ptr<USBChannel>>;

    Private(QString serverName, quint16 port, Executor executor, std::shared_ptr<RequestLedger> ledger)
        : port(port)
        , info(std::make_shared<USBPrintServerInfo>(std::move(serverName)))
        , tag(Tag::TagType::server)
        , channelDelegate(
              std::make_shared<USBPrintServerChannelDelegate>(info, std::move(executor), std::move(ledger)))
    { }

    Lockable &synchronizeLock() const override { return lock; }

    mutable PThreadLock lock;
    const quint16 port;
    // Atomic because isStarted() reads it without the lock; start() and stop() write it with the
    // lock held.
    std::atomic<bool> isStarted = false;
    const std::shared_ptr<USBPrintServerInfo> info;
    Tag tag;
    // A device is in at most one of the two maps: connectDeviceLocked turns away a device found in
    // either, and channelDidConnect moves it across in one locked step.
    ChannelMap connectingDeviceMap;
    ChannelMap connectedDeviceMap;
    // Follows the hub's notifications. A delayed reconnect consults it, so that a device unplugged
    // during the wait is not tried again.
    std::set<quint32> attachedDeviceIDs;
    const std::shared_ptr<USBPrintServerChannelDelegate> channelDelegate;
    std::vector<USBHub::ObserverToken> notificationTokens;
    std::function<void(int)> connectedDeviceCountChangedHandler;
    int announcedConnectedDeviceCount = 0;

    void start()
    {
        synchronized([this] {
            if (isStarted) {
                return;
            }
            // Set before the observers are registered, since connectDeviceLocked turns devices
            // away while it is false.
            isStarted = true;
            std::weak_ptr<Private> weakSelf = weak_from_this();
            // Wraps a member step as a hub observer. A notification without a usable device
            // number, or one that arrives after the state is gone, is dropped.
            auto observe = [weakSelf](void (Private::*step)(quint32)) {
                return [weakSelf, step](const QVariantMap &userInfo) {
                    const std::shared_ptr<Private> self = weakSelf.lock();
                    const std::optional<quint32> deviceID
                        = deviceNumber(userInfo.value(QString::fromLatin1(USBHub::kDeviceIDKey)));
                    if (self && deviceID) {
                        (self.get()->*step)(*deviceID);
                    }
                };
            };
            USBHub &hub = USBHub::shared();
            notificationTokens.push_back(
                hub.addObserver(USBHub::Notification::deviceAttached, observe(&Private::deviceDidAttach)));
            notificationTokens.push_back(
                hub.addObserver(USBHub::Notification::deviceDetached, observe(&Private::deviceDidDetach)));
        });
    }

    void stop()
    {
        synchronized([this] {
            if (!isStarted) {
                return;
            }
            isStarted = false;
            // Without this, a later start() would add a second pair of observers and each
            // notification would be handled twice.
            for (const USBHub::ObserverToken &token : notificationTokens) {
                USBHub::shared().removeObserver(token);
            }
            notificationTokens.clear();
            // The channels are copied out and the maps emptied before anything is closed, so that
            // an end reported because of close() finds no entry and schedules no reconnect.
            std::vector<std::shared_ptr<USBChannel>> channels;
            for (auto *map : { &connectingDeviceMap, &connectedDeviceMap }) {
                for (auto &[deviceID, channel] : *map) {
                    channels.push_back(channel);
                }
                map->clear();
            }
            for (const auto &channel : channels) {
                channel->close();
            }
            // Called once after both maps are empty: with two devices connected, the count goes
            // from 2 to 0 without passing through 1.
            connectedDeviceCountMayHaveChangedLocked();
        });
    }

    void deviceDidAttach(quint32 deviceID)
    {
        synchronized([&] {
            // Recorded first, because connectDeviceLocked turns away a device missing from this
            // set.
            attachedDeviceIDs.insert(deviceID);
            connectDeviceLocked(deviceID);
        });
    }

    void deviceDidDetach(quint32 deviceID)
    {
        synchronized([&] {
            attachedDeviceIDs.erase(deviceID);
            disconnectDeviceLocked(deviceID);
        });
    }

    void connectDeviceLocked(quint32 deviceID)
    {
        // Both an attach and a delayed reconnect lead here, and a newer attach may already have
        // given the device a channel; a second one must not replace it.
        if (!isStarted || attachedDeviceIDs.count(deviceID) == 0 || connectingDeviceMap.count(deviceID) > 0
            || connectedDeviceMap.count(deviceID) > 0) {
            return;
        }
        const std::shared_ptr<USBMuxChannel> channel = USBMuxChannel::create(channelDelegate);
        // channelDidEnd reads the number back from here to find the device's map entry.
        channel->setUserInfo(QVariant::fromValue(deviceID));
        // Entered before connect() is called, because a completion acts only for a channel the map
        // already holds.
        connectingDeviceMap[deviceID] = channel;

        std::weak_ptr<Private> weakSelf = weak_from_this();
        // Weak, so that a pending completion does not keep the channel alive.
        std::weak_ptr<USBChannel> weakChannel = channel;
        channel->connect(port, USBHub::shared(), deviceID,
            [weakSelf, weakChannel, deviceID](const std::optional<::Error> &error) {
                const std::shared_ptr<Private> self = weakSelf.lock();
                // The maps went with the state, so a channel that still exists is closed here.
                if (!self) {
                    if (auto channel = weakChannel.lock()) {
                        channel->close();
                    }
                    return;
                }
                if (error) {
                    self->channelDidFailToConnect(deviceID, weakChannel);
                } else {
                    self->channelDidConnect(deviceID, weakChannel);
                }
            });
    }

    // A completion acts only for the channel the maps still hold for its device: one that was closed and
    // replaced (detach, then attach again) must not move or drop its successor.
    static bool holds(const ChannelMap &map, quint32 deviceID, const std::shared_ptr<USBChannel> &channel)
    {
        // An expired weak pointer arrives as null and matches nothing.
        const auto found = map.find(deviceID);
        return channel && found != map.end() && found->second == channel;
    }

    void channelDidConnect(quint32 deviceID, const std::weak_ptr<USBChannel> &weakChannel)
    {
        const std::shared_ptr<USBChannel> channel = weakChannel.lock();
        synchronized([&] {
            // A detach or stop() during connecting has already removed the entry, so a late
            // success is ignored.
            if (holds(connectingDeviceMap, deviceID, channel) && isStarted) {
                connectingDeviceMap.erase(deviceID);
                connectedDeviceMap[deviceID] = channel;
                connectedDeviceCountMayHaveChangedLocked();
            }
        });
    }

    void channelDidFailToConnect(quint32 deviceID, const std::weak_ptr<USBChannel> &weakChannel)
    {
        const std::shared_ptr<USBChannel> channel = weakChannel.lock();
        synchronized([&] {
            // Retried only while the map still holds this channel; after a detach or stop() the
            // failure is simply dropped.
            if (holds(connectingDeviceMap, deviceID, channel)) {
                connectingDeviceMap.erase(deviceID);
                scheduleReconnectLocked(deviceID);
            }
        });
    }

    void disconnectDeviceLocked(quint32 deviceID)
    {
        if (auto found = connectingDeviceMap.find(deviceID); found != connectingDeviceMap.end()) {
            found->second->close();
            connectingDeviceMap.erase(found);
        }
        // Only this branch can change the count, since a device that is still connecting was not
        // counted.
        if (auto found = connectedDeviceMap.find(deviceID); found != connectedDeviceMap.end()) {
            found->second->close();
            connectedDeviceMap.erase(found);
            connectedDeviceCountMayHaveChangedLocked();
        }
    }

    void channelDidEnd(const std::shared_ptr<USBChannel> &channel, const std::optional<::Error> &error)
    {
        const std::optional<quint32> deviceID = deviceNumber(channel->userInfo());
        if (!deviceID) {
            return;
        }
        synchronized([&] {
            // The end of a channel that has already been closed and replaced is not the end of its successor.
            if (holds(connectedDeviceMap, *deviceID, channel)) {
                // The device has to leave the map, or the reconnect would find it still connected
                // and do nothing.
                disconnectDeviceLocked(*deviceID);
                scheduleReconnectLocked(*deviceID);
            } else if (holds(connectingDeviceMap, *deviceID, channel)) {
                disconnectDeviceLocked(*deviceID);
            }
        });
        // Logged outside the lock, and also for a channel the maps no longer hold. An end without
        // an error leaves no line.
        if (error) {
            qCWarning(lcUsb).noquote()
                << QLatin1String("USB Channel disconnected. ") + error->localizedDescription();
        }
    }

    void scheduleReconnectLocked(quint32 deviceID)
    {
        std::weak_ptr<Private> weakSelf = weak_from_this();
        // Neither a detach nor stop() cancels this delayed step; connectDeviceLocked decides when
        // it runs whether it still applies.
        runOnMainThreadAfter(kReconnectDelay, [weakSelf, deviceID] {
            if (const std::shared_ptr<Private> self = weakSelf.lock()) {
                self->synchronized([&] { self->connectDeviceLocked(deviceID); });
            }
        });
    }

    void announceNameLocked(const QString &name)
    {
        // Stored first, so that handshakes handled from here on carry the new name. Devices still
        // connecting are sent no frame.
        info->setName(name);
        for (const auto &[deviceID, channel] : connectedDeviceMap) {
            USBPrintServerBaseMessageHandler::sendMessage(channel, USBJSONHandshakeResponse(name),
                USBFrameType::nameChange, tag.next(), *channelDelegate->serializer());
        }
    }

    void connectedDeviceCountMayHaveChangedLocked()
    {
        const int count = int(connectedDeviceMap.size());
        // Callers need not know whether the number really changed; an unchanged one is not posted
        // again.
        if (count == announcedConnectedDeviceCount) {
            return;
        }
        announcedConnectedDeviceCount = count;
        // Posted under the lock, so that the main thread sees the counts in the order they changed.
        std::weak_ptr<Private> weakSelf = weak_from_this();
        Executor::mainThread().execute([weakSelf, count] {
            const std::shared_ptr<Private> self = weakSelf.lock();
            if (!self) {
                return;
            }
            // The handler is looked up at delivery, so one installed after the post still gets
            // this count. It is copied under the lock and called outside it, leaving it free to
            // call back into the server. The count is the one at posting and may already be out of
            // date.
            const std::function<void(int)> handler
                = self->synchronized([&] { return self->connectedDeviceCountChangedHandler; });
            if (handler) {
                handler(count);
            }
        });
    }
};

USBPrintServer::USBPrintServer(
    QString serverName, quint16 port, Executor executor, std::shared_ptr<RequestLedger> ledger)
    : d(std::make_shared<Private>(std::move(serverName), port, std::move(executor), std::move(ledger)))
{
    // Installed here because weak_from_this() is still empty inside Private's constructor. A
    // strong pointer would form a cycle, as Private owns the delegate that keeps this closure.
    std::weak_ptr<Private> weakPrivate = d;
    d->channelDelegate->setChannelCloseHandler(
        [weakPrivate](const std::shared_ptr<USBChannel> &channel, const std::optional<::Error> &error) {
            if (const std::shared_ptr<Private> self = weakPrivate.lock()) {
                self->channelDidEnd(channel, error);
            }
        });
}

USBPrintServer::~USBPrintServer()
{
    d->stop();
    // A callback under way can keep the state alive a little longer than this object, so the
    // handlers are dropped explicitly.
    d->synchronized([this] {
        d->channelDelegate->printRequestHandler()->setHandlerClosure(std::nullopt);
        d->connectedDeviceCountChangedHandler = nullptr;
    });
}

QString USBPrintServer::name() const
{
    //: Name of the USB print server component
    return QCoreApplication::translate("USBPrintServer", "USB Print Server");
}

QString USBPrintServer::serverName() const
{
    return d->info->name();
}

void USBPrintServer::setServerName(const QString &serverName)
{
    d->synchronized([&] { d->announceNameLocked(serverName); });
}

bool USBPrintServer::isStarted() const
{
    return d->isStarted;
}

// Returns no error in any case: a connection that fails later is retried, not reported here.
std::optional<::Error> USBPrintServer::start()
{
    d->start();
    return std::nullopt;
}

// Applies to requests handled from now on; one already under way keeps the handler it captured.
void USBPrintServer::setPrintRequestHandler(PrintRequestHandler handler)
{
    d->synchronized(
        [&] { d->channelDelegate->printRequestHandler()->setHandlerClosure(std::move(handler)); });
}

void USBPrintServer::stop()
{
    d->stop();
}

// This is the lock that guards the maps, so holding it also holds up attaches, detaches and
// completions.
Lockable &USBPrintServer::synchronizeLock() const
{
    return d->lock;
}

quint16 USBPrintServer::port() const
{
    return d->port;
}

const std::shared_ptr<USBPrintServerInfo> &USBPrintServer::info() const
{
    return d->info;
}

const std::shared_ptr<USBPrintServerChannelDelegate> &USBPrintServer::channelDelegate() const
{
    return d->channelDelegate;
}

// A copy, which can include devices without a channel, such as one waiting for its retry.
std::set<quint32> USBPrintServer::attachedDeviceIDs() const
{
    return d->synchronized([this] { return d->attachedDeviceIDs; });
}

// In ascending order, as the map is sorted by device number.
std::vector<quint32> USBPrintServer::connectingDeviceIDs() const
{
    return d->synchronized([this] {
        std::vector<quint32> ids;
        for (const auto &[deviceID, channel] : d->connectingDeviceMap) {
            ids.push_back(deviceID);
        }
        return ids;
    });
}

std::vector<quint32> USBPrintServer::connectedDeviceIDs() const
{
    return d->synchronized([this] {
        std::vector<quint32> ids;
        for (const auto &[deviceID, channel] : d->connectedDeviceMap) {
            ids.push_back(deviceID);
        }
        return ids;
    });
}

// Counted from the map at the time of the call, so it can be ahead of the last count the handler
// received.
int USBPrintServer::connectedDeviceCount() const
{
    return d->synchronized([this] { return int(d->connectedDeviceMap.size()); });
}

// Setting a handler posts nothing, so a caller that needs the present value reads
// connectedDeviceCount(). A replaced handler already copied for delivery can still run.
void USBPrintServer::setConnectedDeviceCountChangedHandler(std::function<void(int count)> handler)
{
    d->synchronized([&] { d->connectedDeviceCountChangedHandler = std::move(handler); });
}
