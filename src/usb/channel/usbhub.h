#pragma once

#include "error.h"
#include "result.h"

#include <QVariantMap>

#include <functional>
#include <memory>

/// The one hub of the process between the system's usbmuxd and the USB print server. It posts a notification
/// when an iOS device attached by USB becomes reachable and when it goes away, each with the device number
/// under kDeviceIDKey, and opens the connections that channels run on.
///
/// The hub listens to usbmuxd only while someone observes it: the first observer starts the subscription, the
/// last one to leave ends it. An observer of `deviceAttached` is told, right after it registers, of every
/// device the hub already knows. Notifications are delivered on the hub's own thread, in order, never from
/// inside `addObserver`, `removeObserver` or `post`. An observer removed while a notification is on its way
/// may still receive that one. Thread-safe.
class USBHub
{
public:
    enum class Notification
    {
        deviceAttached,
        deviceDetached
    };
    /// Key of the device number (an unsigned 32-bit number) in a notification's user information.
    static constexpr const char *kDeviceIDKey = "DeviceID";

    using Observer = std::function<void(const QVariantMap &userInfo)>;
    /// Names one registration; pass it to removeObserver.
    class ObserverToken
    {
    public:
        ObserverToken() = default;
        bool isValid() const { return m_id != 0; }

    private:
        friend class USBHub;
        explicit ObserverToken(quint64 id)
            : m_id(id)
        { }
        quint64 m_id = 0;
    };

    static USBHub &shared();
    ~USBHub();
    USBHub(const USBHub &) = delete;
    USBHub &operator=(const USBHub &) = delete;

    ObserverToken addObserver(Notification notification, Observer observer);
    void removeObserver(const ObserverToken &token);
    /// Delivers a notification to its observers on the hub's thread. The hub posts its own; tests may post
    /// too.
    void post(Notification notification, QVariantMap userInfo);

    /// Opens a connection to `port` on the device through usbmuxd and returns its socket, blocking until
    /// usbmuxd answers. The caller owns the socket. For channels, which call it on their own thread.
    Result<int, Error> connectToDevice(quint32 deviceID, quint16 port);

private:
    USBHub();
    struct Private;
    std::unique_ptr<Private> d;
};
