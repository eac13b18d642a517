#pragma once

#include "simulateddeviceconnection.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace testsupport {

/// What the capture app on a simulated device does when usbmuxd asks to connect to its port.
enum class AppBehaviour
{
    listens, ///< accepts: usbmuxd answers Result 0 and the connection becomes the app's channel
    refuses, ///< nothing listens: usbmuxd answers Result 3 (connection refused)
    drops, ///< accepts, then ends the connection at once
    stalls, ///< usbmuxd answers nothing until the behaviour is changed (libusbmuxd gives up after 5 s)
};

/// A usbmuxd daemon for tests: the plist protocol (version 1) on a unix socket, as the real libusbmuxd speaks
/// it when USBMUXD_SOCKET_ADDRESS=UNIX:<socketPath>. It answers ListDevices; Listen with Result 0, then an
/// Attached message per device and Attached/Detached as devices come and go; Connect (DeviceID, PortNumber in
/// network byte order) with Result 0 and the raw stream to the device's app, Result 3 when the app refuses or
/// listens on another port, Result 2 for an unknown device. Thread-safe; its own threads serve the clients.
class UsbmuxdSimulator
{
public:
    struct ConnectAttempt
    {
        quint32 deviceID;
        quint16 port;
        bool accepted;
        std::chrono::steady_clock::time_point time;
    };

    explicit UsbmuxdSimulator(QString socketPath);
    /// Stops serving, ends every client and device connection, removes the socket.
    ~UsbmuxdSimulator();
    UsbmuxdSimulator(const UsbmuxdSimulator &) = delete;
    UsbmuxdSimulator &operator=(const UsbmuxdSimulator &) = delete;

    /// Binds the socket (replacing a stale one) and starts serving; false with a reason when it cannot.
    bool start(QString *error = nullptr);
    const QString &socketPath() const { return m_socketPath; }

    /// Plugs a device in; its app listens on `appPort` with `behaviour`. Listening clients get an Attached
    /// message.
    void attach(quint32 deviceID, AppBehaviour behaviour = AppBehaviour::listens, quint16 appPort = 57007);
    /// Unplugs a device: listening clients get a Detached message and the device's open connections end.
    void detach(quint32 deviceID);
    void setBehaviour(quint32 deviceID, AppBehaviour behaviour);

    std::vector<ConnectAttempt> connectAttempts() const;
    std::vector<ConnectAttempt> connectAttempts(quint32 deviceID) const;
    /// The next accepted connection to the device that no one has taken yet, waiting up to `timeout`.
    std::shared_ptr<SimulatedDeviceConnection> waitForConnection(
        quint32 deviceID, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Instead of queuing accepted connections for waitForConnection, hands each to `handler` (on a server
    /// thread).
    void setConnectionHandler(std::function<void(std::shared_ptr<SimulatedDeviceConnection>)> handler);

    /// Waits until the thread of every client no longer served (its connection handed over to a device, or the
    /// client gone) has returned, and joins those threads; true unless `timeout` passed first. Clients still
    /// connected (listeners) are left alone. Finished threads are also joined as new clients arrive.
    bool joinFinishedClients(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    /// Clients that sent Listen and are still connected.
    int listenerCount() const;
    bool waitForListeners(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Device
    {
        AppBehaviour behaviour;
        quint16 port;
        std::vector<std::weak_ptr<SimulatedDeviceConnection>> connections;
    };
    struct Client;

    void acceptLoop();
    void serveClient(std::shared_ptr<Client> client);
    /// Takes the threads of the clients that have been served to the end, for joining outside the lock.
    std::vector<std::thread> takeFinishedClientThreadsLocked();
    /// Whether every client thread still running serves a client that is still connected.
    bool onlyConnectedClientsServedLocked() const;
    bool handleMessage(const std::shared_ptr<Client> &client, quint32 tag, const QByteArray &xml);

    const QString m_socketPath;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::map<quint32, Device> m_devices;
    std::vector<std::shared_ptr<Client>> m_clients;
    // Every client's thread until it is joined: the accept loop joins those that have finished.
    std::map<std::thread::id, std::thread> m_clientThreads;
    std::vector<std::thread::id> m_finishedClientThreads;
    std::vector<ConnectAttempt> m_attempts;
    std::map<quint32, std::deque<std::shared_ptr<SimulatedDeviceConnection>>> m_pending;
    std::function<void(std::shared_ptr<SimulatedDeviceConnection>)> m_connectionHandler;
};

} // namespace testsupport
