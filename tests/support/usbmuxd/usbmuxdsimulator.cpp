/*
 * Runs a plist-speaking usbmuxd on a unix socket. One thread accepts clients and gives each its
 * own thread, which reads a request, answers it and repeats until the client leaves or a Connect
 * takes the socket over. An accepted Connect turns the client's socket into a
 * SimulatedDeviceConnection, which goes to the connection handler if one is set and otherwise into
 * a queue for waitForConnection. Devices, clients, attempts and finished threads share m_mutex,
 * and m_changed wakes those who wait for a change in them. Where both locks are needed, m_mutex is
 * taken before a client's write lock.
 */
#include "usbmuxdsimulator.h"

#include <plist/plist.h>

#include <QtEndian>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr quint32 kPlistMessage = 8;
constexpr quint32 kResultOK = 0;
constexpr quint32 kResultBadCommand = 1;
constexpr quint32 kResultBadDevice = 2;
constexpr quint32 kResultConnectionRefused = 3;
// Also the answer to a header whose message type is not kPlistMessage.
constexpr quint32 kResultBadVersion = 6;

// Loops because a stream socket may deliver fewer bytes than asked for. An end of stream gives
// false even when part of the data has arrived; a size of 0 gives true without touching the
// socket, which is what a request with no body needs.
bool readFully(int fd, char *data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, data + got, size - got, 0);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += size_t(n);
    }
    return true;
}

bool writeFully(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the whole test process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += n;
    }
    return true;
}

/// Owns a plist node.
struct Plist
{
    plist_t node;
    explicit Plist(plist_t node)
        : node(node)
    { }
    // Frees the node with everything below it, so a node that has been put into a dict or array
    // must not get a Plist of its own.
    ~Plist() { plist_free(node); }
    Plist(const Plist &) = delete;
    Plist &operator=(const Plist &) = delete;
};

QByteArray toXml(plist_t node)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // The bytes are copied here, so the library's buffer can be released on the next line.
    QByteArray bytes(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return bytes;
}

// Frames a plist for the wire and leaves the node with the caller. With 300 bytes of XML the
// length field holds 316. Replies repeat the request's tag, while Attached and Detached notices
// use tag 0.
QByteArray message(quint32 tag, plist_t node)
{
    const QByteArray xml = toXml(node);
    // Can start uninitialized because the four writes at offsets 0, 4, 8 and 12 fill all 16 bytes.
    QByteArray bytes(16, Qt::Uninitialized);
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    // usbmuxd's header is little-endian: length (with the header), version, message type, tag.
    qToLittleEndian<quint32>(quint32(16 + xml.size()), header);
    qToLittleEndian<quint32>(1, header + 4);
    qToLittleEndian<quint32>(kPlistMessage, header + 8);
    qToLittleEndian<quint32>(tag, header + 12);
    return bytes + xml;
}

QByteArray resultMessage(quint32 tag, quint32 number)
{
    Plist dict(plist_new_dict());
    plist_dict_set_item(dict.node, "MessageType", plist_new_string("Result"));
    plist_dict_set_item(dict.node, "Number", plist_new_uint(number));
    return message(tag, dict.node);
}

// The caller owns the returned node and must either free it or put it into a parent.
plist_t deviceProperties(quint32 deviceID)
{
    plist_t properties = plist_new_dict();
    plist_dict_set_item(properties, "ConnectionSpeed", plist_new_uint(480000000));
    plist_dict_set_item(properties, "ConnectionType", plist_new_string("USB"));
    plist_dict_set_item(properties, "DeviceID", plist_new_uint(deviceID));
    plist_dict_set_item(properties, "LocationID", plist_new_uint(0));
    plist_dict_set_item(properties, "ProductID", plist_new_uint(0x12a8));
    // The ID in hex, padded on the left to 40 characters, so each device ID has its own serial:
    // device 26 gives 38 zeros followed by "1a".
    const QByteArray serial = QByteArray::number(deviceID, 16).rightJustified(40, '0');
    plist_dict_set_item(properties, "SerialNumber", plist_new_string(serial.constData()));
    return properties;
}

// Returned without an owner because the callers differ: Listen and attach() wrap it in a Plist,
// while ListDevices gives it to an array.
plist_t attachedDict(quint32 deviceID)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "MessageType", plist_new_string("Attached"));
    plist_dict_set_item(dict, "DeviceID", plist_new_uint(deviceID));
    plist_dict_set_item(dict, "Properties", deviceProperties(deviceID));
    return dict;
}

QByteArray detachedMessage(quint32 deviceID)
{
    Plist dict(plist_new_dict());
    plist_dict_set_item(dict.node, "MessageType", plist_new_string("Detached"));
    plist_dict_set_item(dict.node, "DeviceID", plist_new_uint(deviceID));
    return message(0, dict.node);
}

// A missing key and a value of another type, such as a number sent as a string, both give nullopt,
// so Connect rejects them alike.
std::optional<quint64> uintItem(plist_t dict, const char *key)
{
    plist_t item = plist_dict_get_item(dict, key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_UINT) {
        return std::nullopt;
    }
    uint64_t value = 0;
    plist_get_uint_val(item, &value);
    return value;
}

} // namespace

// One accepted socket. There is deliberately no close in a destructor: the descriptor either is
// closed at the end of serveClient or passes to a SimulatedDeviceConnection, and membership in
// m_clients decides which.
struct UsbmuxdSimulator::Client
{
    explicit Client(int fd)
        : fd(fd)
    { }
    bool send(const QByteArray &bytes)
    {
        // Keeps messages whole: the client's own thread can be replying without m_mutex while
        // attach() or detach() sends a notice from another thread.
        std::lock_guard guard(writeMutex);
        return writeFully(fd, bytes);
    }

    const int fd;
    std::mutex writeMutex;
    bool listening = false; // guarded by the simulator's mutex
};

UsbmuxdSimulator::UsbmuxdSimulator(QString socketPath)
    : m_socketPath(std::move(socketPath))
{ }

// The order matters: unblock every thread, join the accept thread, join the client threads, and
// only then close the descriptors they use. It also works when start() was never called or failed,
// since the descriptors then are -1 or the thread is not joinable.
UsbmuxdSimulator::~UsbmuxdSimulator()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
        // Wakes Connect requests held up by a stalling device; they see m_stopping and give up.
        // Clients blocked in recv are woken by the shutdown below instead.
        m_changed.notify_all();
        for (const auto &client : m_clients) {
            ::shutdown(client->fd, SHUT_RDWR);
        }
        for (auto &[deviceID, device] : m_devices) {
            for (const auto &weak : device.connections) {
                if (auto connection = weak.lock()) {
                    connection->close();
                }
            }
        }
        for (auto &[deviceID, queue] : m_pending) {
            for (const auto &connection : queue) {
                connection->close();
            }
        }
    }
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        // acceptLoop never reads the eventfd, so it stays readable and the wake-up is not lost if
        // it comes before the thread reaches poll.
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
    // Only the accept thread adds client threads, so once it is joined the map below can gain no
    // more entries.
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    {
        std::lock_guard guard(m_mutex);
        for (auto &[id, thread] : m_clientThreads) {
            // Moved out under the lock but joined after it is released, because serveClient needs
            // m_mutex for its last steps and would otherwise deadlock with the join.
            threads.push_back(std::move(thread));
        }
        m_clientThreads.clear();
        m_finishedClientThreads.clear();
    }
    for (auto &thread : threads) {
        thread.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.toLocal8Bit().constData());
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

bool UsbmuxdSimulator::start(QString *error)
{
    const QByteArray path = m_socketPath.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The comparison is >= to leave room for the terminating zero, which the zero-initialized
    // address supplies: with a 108-byte sun_path the longest usable path is 107 bytes.
    if (size_t(path.size()) >= sizeof address.sun_path) {
        if (error) {
            *error = QStringLiteral("socket path too long: %1").arg(m_socketPath);
        }
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ::unlink(path.constData());
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The calls short-circuit, so errno comes from the first that failed. A socket that was opened
    // stays in m_listenFd on failure, and the destructor closes it.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 64) != 0) {
        if (error) {
            *error = QStringLiteral("cannot listen on %1: %2")
                         .arg(m_socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return false;
    }
    // Must exist before the thread starts, since acceptLoop polls it from its first pass.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void UsbmuxdSimulator::acceptLoop()
{
    for (;;) {
        // Built anew on each pass so that revents starts at 0; after an interrupted poll both
        // checks below then see nothing and the loop simply polls again.
        pollfd fds[2] = { { m_listenFd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        auto client = std::make_shared<Client>(fd);
        std::vector<std::thread> finished;
        {
            std::lock_guard guard(m_mutex);
            // The destructor may already have gone through m_clients. A client registered now
            // would miss its shutdown, and joining its thread could block for ever.
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_clients.push_back(client);
            // Started while m_mutex is held, so serveClient cannot report itself finished before
            // its entry is in m_clientThreads.
            std::thread thread([this, client] { serveClient(client); });
            const std::thread::id id = thread.get_id();
            m_clientThreads.emplace(id, std::move(thread));
            finished = takeFinishedClientThreadsLocked();
        }
        // They have nothing left to do but return.
        for (std::thread &thread : finished) {
            thread.join();
        }
    }
}

// The caller must hold m_mutex and must join what it gets. The two containers shrink together,
// which keeps the difference that onlyConnectedClientsServedLocked computes unchanged.
std::vector<std::thread> UsbmuxdSimulator::takeFinishedClientThreadsLocked()
{
    std::vector<std::thread> threads;
    for (const std::thread::id id : m_finishedClientThreads) {
        if (const auto found = m_clientThreads.find(id); found != m_clientThreads.end()) {
            threads.push_back(std::move(found->second));
            m_clientThreads.erase(found);
        }
    }
    m_finishedClientThreads.clear();
    return threads;
}

// With five threads, two of them finished, and three clients, 5 - 2 equals 3 and the answer is
// true. When one of those clients is handed over to a device, m_clients drops to 2 while its
// thread still runs, so the answer is false until that thread lists itself as finished.
bool UsbmuxdSimulator::onlyConnectedClientsServedLocked() const
{
    // A client thread runs from its accept until it lands in m_finishedClientThreads; its client is in
    // m_clients until handed over to a device or gone.
    return m_clientThreads.size() - m_finishedClientThreads.size() == m_clients.size();
}

bool UsbmuxdSimulator::joinFinishedClients(std::chrono::milliseconds timeout)
{
    std::vector<std::thread> finished;
    bool served = false;
    {
        std::unique_lock lock(m_mutex);
        served = m_changed.wait_for(lock, timeout, [this] { return onlyConnectedClientsServedLocked(); });
        // Done after a timeout too, so the threads that did finish are still joined.
        finished = takeFinishedClientThreadsLocked();
    }
    for (std::thread &thread : finished) {
        thread.join();
    }
    return served;
}

void UsbmuxdSimulator::serveClient(std::shared_ptr<Client> client)
{
    bool keep = true;
    while (keep) {
        std::array<char, 16> headerBytes;
        if (!readFully(client->fd, headerBytes.data(), headerBytes.size())) {
            break;
        }
        const auto *header = reinterpret_cast<const uchar *>(headerBytes.data());
        const quint32 length = qFromLittleEndian<quint32>(header);
        const quint32 version = qFromLittleEndian<quint32>(header + 4);
        const quint32 type = qFromLittleEndian<quint32>(header + 8);
        const quint32 tag = qFromLittleEndian<quint32>(header + 12);
        // The length counts the header, so anything below 16 would wrap around in the subtraction
        // below; the upper bound of 1 MiB limits what a header can make us allocate. Either case
        // ends the client without a reply.
        if (length < 16 || length > (1u << 20)) {
            break;
        }
        QByteArray payload(qsizetype(length - 16), Qt::Uninitialized);
        if (!readFully(client->fd, payload.data(), size_t(payload.size()))) {
            break;
        }
        // Checked only after the body has been read, so the stream stands at the next header and
        // the client can carry on after the error reply.
        if (version != 1 || type != kPlistMessage) {
            client->send(resultMessage(tag, kResultBadVersion));
            continue;
        }
        keep = handleMessage(client, tag, payload);
    }
    std::lock_guard guard(m_mutex);
    // A client missing from the list was handed over by handleMessage, and its descriptor must not
    // be closed here.
    const auto found = std::find(m_clients.begin(), m_clients.end(), client);
    if (found != m_clients.end()) {
        // Still ours (not handed over to a device connection).
        m_clients.erase(found);
        ::close(client->fd);
    }
    // Its entry was made under this lock before the thread could get here.
    m_finishedClientThreads.push_back(std::this_thread::get_id());
    // Wakes joinFinishedClients, and also waitForListeners, since a listener may just have left
    // m_clients.
    m_changed.notify_all();
}

// Returns whether the socket still carries requests. False ends serveClient's loop: the channel
// was handed over, the app dropped it, or the simulator is stopping.
bool UsbmuxdSimulator::handleMessage(
    const std::shared_ptr<Client> &client, quint32 tag, const QByteArray &xml)
{
    plist_t parsed = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &parsed);
    if (parsed == nullptr || plist_get_node_type(parsed) != PLIST_DICT) {
        if (parsed) {
            plist_free(parsed);
        }
        client->send(resultMessage(tag, kResultBadCommand));
        return true;
    }
    Plist request(parsed);
    // Stays empty when MessageType is missing or not a string, which ends in the bad-command reply
    // further down.
    QByteArray messageType;
    if (plist_t item = plist_dict_get_item(request.node, "MessageType");
        item && plist_get_node_type(item) == PLIST_STRING) {
        char *text = nullptr;
        plist_get_string_val(item, &text);
        messageType = text;
        std::free(text);
    }

    if (messageType == "Listen") {
        // Held from the reply to the listening flag so that attach() and detach() cannot come in
        // between: a device is announced either by this loop or by attach(), not by both and not
        // by neither.
        std::lock_guard guard(m_mutex);
        client->send(resultMessage(tag, kResultOK));
        for (const auto &[deviceID, device] : m_devices) {
            Plist attached(attachedDict(deviceID));
            client->send(message(0, attached.node));
        }
        client->listening = true;
        m_changed.notify_all();
        return true;
    }
    if (messageType == "ListDevices") {
        Plist reply(plist_new_dict());
        plist_t list = plist_new_array();
        {
            std::lock_guard guard(m_mutex);
            for (const auto &[deviceID, device] : m_devices) {
                plist_array_append_item(list, attachedDict(deviceID));
            }
        }
        // The list now belongs to the reply and is freed with it.
        plist_dict_set_item(reply.node, "DeviceList", list);
        client->send(message(tag, reply.node));
        return true;
    }
    if (messageType == "ReadBUID") {
        Plist reply(plist_new_dict());
        plist_dict_set_item(reply.node, "BUID", plist_new_string("00000000-0000-0000-0000-000000000000"));
        client->send(message(tag, reply.node));
        return true;
    }
    if (messageType != "Connect") {
        client->send(resultMessage(tag, kResultBadCommand));
        return true;
    }

    const std::optional<quint64> deviceID = uintItem(request.node, "DeviceID");
    // On a little-endian machine, port 57007 (0xDEAF) arrives as 45022 (0xAFDE) and is swapped
    // back below.
    const std::optional<quint64> portNumber = uintItem(request.node, "PortNumber");
    if (!deviceID || !portNumber) {
        client->send(resultMessage(tag, kResultBadCommand));
        return true;
    }
    // The port travels in network byte order inside the integer.
    const quint16 port = ntohs(quint16(*portNumber));
    std::shared_ptr<SimulatedDeviceConnection> connection;
    std::function<void(std::shared_ptr<SimulatedDeviceConnection>)> handler;
    {
        std::unique_lock guard(m_mutex);
        // Blocks this client's thread only while the device exists and stalls; the mutex is
        // released meanwhile. setBehaviour, detach and the destructor notify it. The attempt is
        // recorded after the wait, so a stalled Connect does not show up in connectAttempts yet.
        m_changed.wait(guard, [&] {
            const auto found = m_devices.find(quint32(*deviceID));
            return m_stopping || found == m_devices.end() || found->second.behaviour != AppBehaviour::stalls;
        });
        if (m_stopping) {
            return false;
        }
        // Looked up afresh because the device may have been unplugged during the wait; the client
        // then gets the bad-device result.
        const auto found = m_devices.find(quint32(*deviceID));
        const auto now = std::chrono::steady_clock::now();
        if (found == m_devices.end()) {
            m_attempts.push_back({ quint32(*deviceID), port, false, now });
            m_changed.notify_all();
            client->send(resultMessage(tag, kResultBadDevice));
            return true;
        }
        Device &device = found->second;
        if (device.behaviour == AppBehaviour::refuses || device.port != port) {
            m_attempts.push_back({ quint32(*deviceID), port, false, now });
            m_changed.notify_all();
            client->send(resultMessage(tag, kResultConnectionRefused));
            return true;
        }
        m_attempts.push_back({ quint32(*deviceID), port, true, now });
        // Waiters cannot check their condition until m_mutex is released, so this one notification
        // also covers the changes to m_clients and m_pending further down.
        m_changed.notify_all();
        // Sent before the connection object exists, so nothing the app writes can reach the client
        // ahead of the result.
        client->send(resultMessage(tag, kResultOK));
        // Counts as an accepted attempt. The client stays in m_clients, so serveClient closes its
        // socket.
        if (device.behaviour == AppBehaviour::drops) {
            ::shutdown(client->fd, SHUT_RDWR);
            return false;
        }
        // From here on the client's socket is the app's end of the channel.
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), client));
        connection = std::make_shared<SimulatedDeviceConnection>(client->fd, quint32(*deviceID), port);
        // Connections that have been let go are forgotten, so that a long-lived simulator does not grow.
        std::erase_if(device.connections, [](const auto &weak) { return weak.expired(); });
        // Held weakly: the device can end its open connections on detach without keeping them
        // alive.
        device.connections.push_back(connection);
        handler = m_connectionHandler;
        if (!handler) {
            m_pending[quint32(*deviceID)].push_back(connection);
        }
    }
    // Called from a copy and without m_mutex, so the handler may call back into the simulator. It
    // runs on this client's thread, which counts as unfinished until the handler returns.
    if (handler) {
        handler(connection);
    }
    return false;
}

// Attaching a known ID overwrites its behaviour and port. Only clients that have sent Listen are
// told.
void UsbmuxdSimulator::attach(quint32 deviceID, AppBehaviour behaviour, quint16 appPort)
{
    std::lock_guard guard(m_mutex);
    m_devices[deviceID] = Device { behaviour, appPort, {} };
    Plist attached(attachedDict(deviceID));
    const QByteArray bytes = message(0, attached.node);
    for (const auto &client : m_clients) {
        if (client->listening) {
            client->send(bytes);
        }
    }
}

void UsbmuxdSimulator::detach(quint32 deviceID)
{
    std::lock_guard guard(m_mutex);
    const auto found = m_devices.find(deviceID);
    if (found == m_devices.end()) {
        return;
    }
    for (const auto &weak : found->second.connections) {
        if (auto connection = weak.lock()) {
            // Must come before the erase, which discards the list of connections.
            connection->close();
        }
    }
    m_devices.erase(found);
    // A Connect stalled on this device wakes up, no longer finds it and answers with the
    // bad-device result.
    m_changed.notify_all();
    const QByteArray bytes = detachedMessage(deviceID);
    for (const auto &client : m_clients) {
        if (client->listening) {
            client->send(bytes);
        }
    }
}

// An unknown device is ignored. Channels already open are untouched, but a Connect that is being
// stalled goes on with the new behaviour.
void UsbmuxdSimulator::setBehaviour(quint32 deviceID, AppBehaviour behaviour)
{
    std::lock_guard guard(m_mutex);
    if (auto found = m_devices.find(deviceID); found != m_devices.end()) {
        found->second.behaviour = behaviour;
    }
    m_changed.notify_all();
}

std::vector<UsbmuxdSimulator::ConnectAttempt> UsbmuxdSimulator::connectAttempts() const
{
    std::lock_guard guard(m_mutex);
    return m_attempts;
}

std::vector<UsbmuxdSimulator::ConnectAttempt> UsbmuxdSimulator::connectAttempts(quint32 deviceID) const
{
    std::vector<ConnectAttempt> attempts;
    std::lock_guard guard(m_mutex);
    for (const ConnectAttempt &attempt : m_attempts) {
        if (attempt.deviceID == deviceID) {
            attempts.push_back(attempt);
        }
    }
    return attempts;
}

std::shared_ptr<SimulatedDeviceConnection> UsbmuxdSimulator::waitForConnection(
    quint32 deviceID, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Indexing creates an empty queue for an ID not seen before, so it is fine to wait before the
    // device is attached. The oldest connection is taken first, and a timeout gives null.
    const bool arrived = m_changed.wait_for(lock, timeout, [&] { return !m_pending[deviceID].empty(); });
    if (!arrived) {
        return nullptr;
    }
    auto connection = m_pending[deviceID].front();
    m_pending[deviceID].pop_front();
    return connection;
}

void UsbmuxdSimulator::setConnectionHandler(
    std::function<void(std::shared_ptr<SimulatedDeviceConnection>)> handler)
{
    // Applies to Connects accepted from now on; connections already queued stay there for
    // waitForConnection.
    std::lock_guard guard(m_mutex);
    m_connectionHandler = std::move(handler);
}

int UsbmuxdSimulator::listenerCount() const
{
    std::lock_guard guard(m_mutex);
    int count = 0;
    for (const auto &client : m_clients) {
        count += client->listening ? 1 : 0;
    }
    return count;
}

// Waits for exactly `count` listeners, so more than that does not satisfy it, and 0 waits until
// the last one has gone. Both a new Listen and a departing client trigger a recount.
bool UsbmuxdSimulator::waitForListeners(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] {
        int listening = 0;
        for (const auto &client : m_clients) {
            listening += client->listening ? 1 : 0;
        }
        return listening == count;
    });
}

} // namespace testsupport
