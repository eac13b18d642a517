#include "httpimageserver.h"

#include "httpimageserver_p.h"
#include "imagedecoder.h"
#include "printservererror.h"
#include "requestledger.h"
#include "requestrefusal.h"
#include "wirelesslog.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

/// Whether the app of a request still waits for its reply. An app that gave up has reset its connection or
/// closed it; one that only shut its sending side (a half-close) still reads, and waits. Both leave the
/// connection with the app's end of stream, also while bytes it sent are still unread: once that is seen, an
/// interim "100 Continue" (which HTTP/1.1 clients skip) is written, and an app whose end is closed answers it
/// with a reset. Takes nothing from the connection. One request's check; any thread.
class ClientPresence
{
public:
    ClientPresence(int socket, bool mayProbe)
        : m_socket(socket)
        , m_mayProbe(mayProbe)
    { }

    bool waiting()
    {
        std::lock_guard guard(m_mutex);
        if (m_gone) {
            return false;
        }
        const std::optional<int> state = tcpState();
        if (!state) {
            // Not TCP (a test's own socket): the end of the stream is all there is to tell.
            char byte = 0;
            const ssize_t peeked = ::recv(m_socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            m_gone = peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            return !m_gone;
        }
        if (*state == TCP_CLOSE) {
            m_gone = true;
            return false;
        }
        // Asked once: a half-closed app stays, and a reset later still counts.
        if (*state != TCP_CLOSE_WAIT || !m_mayProbe || m_probed) {
            return true;
        }
        m_probed = true;
        static constexpr char kProbe[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (::send(m_socket, kProbe, sizeof(kProbe) - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN
            && errno != EWOULDBLOCK) {
            m_gone = true;
            return false;
        }
        for (int wait = 0; wait < kProbeWaits && !m_gone; ++wait) {
            std::this_thread::sleep_for(kProbeWait);
            m_gone = tcpState() == TCP_CLOSE;
        }
        return !m_gone;
    }

private:
    static constexpr int kProbeWaits = 10;
    static constexpr std::chrono::milliseconds kProbeWait { 20 };

    /// The connection's TCP state (TCP_CLOSE once reset, or closed after our side wrote to a closed app;
    /// TCP_CLOSE_WAIT once the app's end of stream came); nothing for a socket that is not TCP.
    std::optional<int> tcpState() const
    {
        tcp_info info {};
        socklen_t length = sizeof(info);
        if (::getsockopt(m_socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
            return errno == EBADF ? std::optional<int>(TCP_CLOSE) : std::nullopt;
        }
        return int(info.tcpi_state);
    }

    const int m_socket;
    const bool m_mayProbe;
    std::mutex m_mutex;
    bool m_probed = false;
    bool m_gone = false;
};

constexpr const char *kRoute = "/print/image";
constexpr int kBackgroundNice = 10;
// Bytes of a connection's buffer, which MHD reads the socket into: the head, then each piece of the body.
constexpr size_t kConnectionBufferSize = 64 * 1024;
// How often the event thread looks at the deadlines; also how long stopping may wait for it.
constexpr int kEventWaitMs = 100;
// How long tearing down waits for the replies of requests that were already worked on.
constexpr std::chrono::seconds kStopGrace { 5 };
// A body that goes on far beyond the limit is cut off instead of read to its end.
constexpr qint64 kDiscardLimit = 2 * HttpImageServer::kMaxBodySize;

// SO_REUSEPORT would let a second relay bind the same port and take half of the uploads. SO_REUSEADDR alone
// still allows a restart while old connections linger in TIME_WAIT.
void setSocketOptions(int socket)
{
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

struct Listening
{
    int socket = -1;
    int error = 0;
};

/// A listening socket on `host`, IPv6 sockets taking IPv4 too; or the errno of the step that failed.
Listening openListeningSocket(const std::string &host, quint16 port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo *result = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
    if (lookup != 0) {
        return { -1, lookup == EAI_SYSTEM ? errno : EADDRNOTAVAIL };
    }
    const int socket = ::socket(result->ai_family, result->ai_socktype | SOCK_CLOEXEC, result->ai_protocol);
    if (socket < 0) {
        const int error = errno;
        ::freeaddrinfo(result);
        return { -1, error };
    }
    setSocketOptions(socket);
    if (result->ai_family == AF_INET6) {
        int no = 0;
        ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
    }
    const bool listening
        = ::bind(socket, result->ai_addr, result->ai_addrlen) == 0 && ::listen(socket, SOMAXCONN) == 0;
    const int error = errno;
    ::freeaddrinfo(result);
    if (!listening) {
        ::close(socket);
        return { -1, error };
    }
    return { socket, 0 };
}

quint16 boundPortOf(int socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

Error startError(int errorNumber, quint16 port)
{
    QString description;
    switch (errorNumber) {
    case EADDRINUSE:
        //: Error message when the wireless print server cannot listen because another program uses its port;
        //: %1 is the port number
        description
            = QCoreApplication::translate("HttpImageServer", "Port %1 is already in use by another program.")
                  .arg(port);
        break;
    case EACCES:
        //: Error message when the wireless print server is not allowed to listen on its port; %1 is the port
        //: number
        description = QCoreApplication::translate(
            "HttpImageServer", "The system does not allow listening on port %1.")
                          .arg(port);
        break;
    default:
        //: Error message when the wireless print server cannot listen on its port; %1 is the port number, %2
        //: the system's reason
        description = QCoreApplication::translate("HttpImageServer", "Unable to listen on port %1: %2.")
                          .arg(port)
                          .arg(QString::fromLocal8Bit(
                              errorNumber != 0 ? std::strerror(errorNumber) : "unknown error"));
        break;
    }
    return Error(QString::fromLatin1(HttpImageServer::kErrorDomain), errorNumber, description);
}

Error tooLargeError()
{
    // Detail of the error sent to a capture app whose upload exceeds the size limit; %1 is the limit in MiB
    return PrintServerError::invalidRequest(QStringLiteral("The upload is larger than the limit of %1 MiB.")
                                                .arg(HttpImageServer::kMaxBodySize / (1024 * 1024)));
}

/// The client's address as the key of its share of the memory budget (an IPv4 client on the IPv6 socket
/// keeps its mapped address, the same for all its connections).
QByteArray addressOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) {
        return QByteArray();
    }
    const sockaddr *address = info->client_addr;
    if (address->sa_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(*address);
        return QByteArray("http:")
            + QByteArray(reinterpret_cast<const char *>(&v6.sin6_addr), sizeof(in6_addr));
    }
    const auto &v4 = reinterpret_cast<const sockaddr_in &>(*address);
    return QByteArray("http:") + QByteArray(reinterpret_cast<const char *>(&v4.sin_addr), sizeof(in_addr));
}

/// The address behind a key of addressOf as text ("192.0.2.7", "2001:db8::7"; an IPv4 client on the IPv6
/// socket as its IPv4 address).
QString addressText(const QByteArray &key)
{
    const QByteArray raw = key.mid(5);
    char text[INET6_ADDRSTRLEN] = {};
    if (raw.size() == qsizetype(sizeof(in6_addr))) {
        in6_addr v6 {};
        std::memcpy(&v6, raw.constData(), sizeof(v6));
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof(text));
        } else {
            ::inet_ntop(AF_INET6, &v6, text, sizeof(text));
        }
    } else if (raw.size() == qsizetype(sizeof(in_addr))) {
        ::inet_ntop(AF_INET, raw.constData(), text, sizeof(text));
    }
    return QString::fromLatin1(text);
}

/// Whether a request head's value is `expected`, ignoring case and surrounding blanks.
bool headerIs(const char *value, const char *expected)
{
    return value != nullptr && QByteArray(value).trimmed().compare(expected, Qt::CaseInsensitive) == 0;
}

void logLibraryMessage(void *, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, arguments);
    qCDebug(lcWireless, "HTTP server: %s", QByteArray(text).trimmed().constData());
}

void lowerThreadPriority()
{
    thread_local const bool lowered = [] {
        // Linux gives each thread its own nice value.
        return ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), kBackgroundNice) == 0;
    }();
    Q_UNUSED(lowered);
}

std::chrono::steady_clock::duration bodyAllowance(qint64 length)
{
    return HttpImageServer::kBodyGrace
        + std::chrono::milliseconds(length * 1000 / HttpImageServer::kMinUploadRate);
}

ResponseProcessor::Reply invalidReply(const ResponseProcessor &processor)
{
    return ResponseProcessor::Reply { 400, processor.responseBody(PrintServerError::invalidRequest()) };
}

/// What a request hears when the relay ends before it was done, or turns it away while it ends.
ResponseProcessor::Reply unfinishedReply(const ResponseProcessor &processor)
{
    return ResponseProcessor::Reply { 400, processor.responseBody(PrintServerError::unknownPrintError()) };
}

/// What identical requests of one app have in common besides the photo: the form's other fields.
QByteArray joinFields(const PrintRequest &request)
{
    QByteArray fields = request.type().toUtf8();
    const auto add = [&fields](const std::optional<QString> &text) {
        fields += text ? QByteArray(1, '\x01') + text->toUtf8() : QByteArray(1, '\0');
    };
    fields += '\0' + QByteArray::number(request.numberOfCopies());
    add(request.userID());
    add(request.appVersion());
    add(request.deviceID());
    return fields;
}

} // namespace

MHD_Result HttpImageServer::Private::accessHandler(void *cls, MHD_Connection *connection, const char *url,
    const char *method, const char *version, const char *uploadData, size_t *uploadDataSize,
    void **requestContext)
{
    auto *self = static_cast<Private *>(cls);
    try {
        return self->handle(connection, url, method, version, uploadData, uploadDataSize, requestContext);
    } catch (const std::exception &) {
        // Out of memory while reading: the relay is at fault, not the request.
        return self->queueReply(connection, ResponseProcessor::Reply { 500, std::nullopt });
    }
}

MHD_Result HttpImageServer::Private::handle(MHD_Connection *connection, const char *url, const char *method,
    const char *version, const char *uploadData, size_t *uploadDataSize, void **requestContext)
{
    if (*requestContext == nullptr) {
        return begin(connection, url, method, version, requestContext);
    }
    const std::shared_ptr<Upload> upload = *static_cast<std::shared_ptr<Upload> *>(*requestContext);
    if (upload->stage != Upload::Stage::working && upload->stage != Upload::Stage::replied && upload->entry
        && upload->entry->isCutShort()) {
        // Answered by the orderly end while it arrived: the rest of its body is dropped, then the answer goes
        // out (a reply cannot be sent before the body has been read).
        if (upload->waiter) {
            budget.cancelWait(*upload->waiter);
            upload->waiter.reset();
        }
        memoryWaits.erase(upload.get());
        upload->reader.reset();
        upload->form.reset();
        upload->reservation.reset();
        if (upload->connectionState) {
            upload->connectionState->bodyUnderWay = false;
            upload->connectionState->windowStart.reset();
        }
        if (upload->stage == Upload::Stage::admission) {
            upload->stage = Upload::Stage::discarding;
        }
        if (*uploadDataSize > 0) {
            *uploadDataSize = 0;
            return MHD_YES;
        }
        std::unique_lock guard(resumer->mutex);
        const ResponseProcessor::Reply reply = upload->reply.value_or(unfinishedReply(processor));
        guard.unlock();
        upload->stage = Upload::Stage::replied;
        return queueReply(connection, reply);
    }
    switch (upload->stage) {
    case Upload::Stage::admission:
        if (upload->memoryWaitOver) {
            // The client's other uploads hold its share and went on holding it: this one is turned away
            // with a reply while nothing of its body was read, else by closing the connection.
            refuse(upload->address, RequestRefusal::Reason::memoryShare);
            upload->stage = Upload::Stage::replied;
            upload->reader.reset();
            upload->form.reset();
            upload->reservation.reset();
            if (upload->received == 0 && *uploadDataSize == 0) {
                return queueReply(connection, unfinishedReply(processor), true);
            }
            return MHD_NO;
        }
        // After a resume the library repeats the call that was suspended, the first one included: only
        // bytes that came with it are read.
        if (!admit(upload, qint64(*uploadDataSize)) || *uploadDataSize == 0) {
            return MHD_YES;
        }
        break;
    case Upload::Stage::replied:
        *uploadDataSize = 0;
        return MHD_YES;
    case Upload::Stage::working: {
        std::unique_lock guard(resumer->mutex);
        if (upload->reply) {
            const ResponseProcessor::Reply reply = *upload->reply;
            guard.unlock();
            return queueReply(connection, reply);
        }
        if (resumer->stopped) {
            guard.unlock();
            return queueReply(connection, unfinishedReply(processor));
        }
        resumer->suspendLocked(*upload);
        return MHD_YES;
    }
    case Upload::Stage::receiving:
        if (*uploadDataSize > 0 && !admit(upload, qint64(*uploadDataSize))) {
            return MHD_YES;
        }
        break;
    case Upload::Stage::discarding:
        break;
    }
    if (*uploadDataSize > 0) {
        const size_t size = std::exchange(*uploadDataSize, 0);
        upload->received += qint64(size);
        if (upload->connectionState) {
            upload->connectionState->windowBytes += qint64(size);
        }
        if (upload->received > kDiscardLimit) {
            return MHD_NO;
        }
        receive(*upload, uploadData, size);
        return MHD_YES;
    }
    return finishReceiving(upload);
}

MHD_Result HttpImageServer::Private::begin(MHD_Connection *connection, const char *url, const char *method,
    const char *version, void **requestContext)
{
    auto *connectionState = static_cast<Connection *>(
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
    if (connectionState) {
        connectionState->deadline.reset();
        headArrived(*connectionState);
    }
    auto upload = std::make_shared<Upload>();
    upload->connection = connection;
    upload->connectionState = connectionState;
    *requestContext = new std::shared_ptr<Upload>(upload);
    if (std::strcmp(url, kRoute) != 0 || std::strcmp(method, MHD_HTTP_METHOD_POST) != 0) {
        upload->stage = Upload::Stage::replied;
        return queueReply(connection, ResponseProcessor::Reply { 404, std::nullopt });
    }
    // A print request counts from its head on: an orderly end waits for it to arrive, print and be answered.
    upload->entry = ledger->begin(RequestTransport::wifi,
        [weakResumer = std::weak_ptr<Resumer>(resumer), weakUpload = std::weak_ptr<Upload>(upload),
            reply = unfinishedReply(processor)] {
            const std::shared_ptr<Resumer> resumer = weakResumer.lock();
            if (const std::shared_ptr<Upload> upload = weakUpload.lock(); resumer && upload) {
                complete(resumer, *upload, reply);
            }
        });
    if (!upload->entry) {
        // The relay is ending: nothing more is taken on.
        upload->stage = Upload::Stage::replied;
        return queueReply(connection, unfinishedReply(processor));
    }
    upload->address = addressOf(connection);
    if (connectionState != nullptr && connectionState->socket >= 0) {
        const bool http11 = version != nullptr && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0;
        upload->entry->setClientWaiting([presence = std::make_shared<ClientPresence>(connectionState->socket,
                                             http11)] { return presence->waiting(); });
    }

    const char *length
        = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char *encoding
        = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (encoding && !headerIs(encoding, "chunked")) {
        // A coding the relay does not undo (gzip, chunked): the library would read such a body up to the
        // client's end of stream.
        upload->stage = Upload::Stage::replied;
        refuse(upload->address, RequestRefusal::Reason::transferCoding);
        return queueReply(connection,
            ResponseProcessor::Reply { 501, processor.responseBody(PrintServerError::invalidRequest()) },
            true);
    }
    if (length) {
        upload->declaredLength = QByteArray(length).trimmed().toLongLong();
    } else if (!encoding) {
        // Neither a length nor chunks: no body at all.
        upload->declaredLength = 0;
    }
    const char *expect = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT);
    if (upload->declaredLength > kDiscardLimit
        || (upload->declaredLength > kMaxBodySize && headerIs(expect, "100-continue"))) {
        // Answered before the body: a client that waits for "100 Continue" sends none.
        upload->stage = Upload::Stage::replied;
        refuse(upload->address, RequestRefusal::Reason::tooLarge);
        return queueReply(
            connection, ResponseProcessor::Reply { 413, processor.responseBody(tooLargeError()) }, true);
    }
    if (upload->declaredLength != 0 && connectionState) {
        // The body's clocks run from the head on; they wait while it waits for memory.
        connectionState->bodyUnderWay = true;
        connectionState->windowStart = Clock::now();
        connectionState->windowBytes = 0;
        connectionState->deadline = Clock::now()
            + bodyAllowance(upload->declaredLength > 0 ? upload->declaredLength : kMaxBodySize);
    }
    if (upload->declaredLength > kMaxBodySize) {
        // Read to its end and dropped, so that a client that sends it all before reading gets the 413.
        upload->tooLarge = true;
        upload->stage = Upload::Stage::discarding;
        return MHD_YES;
    }
    const char *type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    const std::optional<QByteArray> boundary
        = type ? MultipartReader::boundary(QByteArrayView(type, qsizetype(std::strlen(type)))) : std::nullopt;
    if (!boundary || upload->declaredLength == 0) {
        // Not a form, or an empty one: whatever comes is counted and dropped, and the request is invalid.
        upload->stage = Upload::Stage::discarding;
        return MHD_YES;
    }
    upload->form = std::make_unique<PrintForm>();
    // The photo is held as the file's bytes from the start, its base64 decoded while it arrives.
    upload->form->setImageDecodedOnArrival(true);
    if (upload->declaredLength > 0) {
        upload->form->setExpectedBodySize(qsizetype(upload->declaredLength));
    }
    upload->reader = std::make_unique<MultipartReader>(*boundary, *upload->form);
    // The first step before the body: a client whose share is taken hears so before it sends it.
    upload->stage = Upload::Stage::receiving;
    admit(upload, 0);
    return MHD_YES;
}

bool HttpImageServer::Private::admit(const std::shared_ptr<Upload> &upload, qint64 size)
{
    // A client's memory grows with what it sends, not with what it says it will send: a first step before
    // the body, and only once its bytes have arrived the rest of the declared length, in one piece. Had
    // every upload grown a step at a time, uploads that together need more than the budget would each
    // hold a part of it and wait for one another for good; this way only first steps can wait. A body
    // in chunks, of no known length, grows a step at a time.
    const qint64 held = upload->reservation ? upload->reservation->bytes() : 0;
    const qint64 needed = upload->received + size;
    if (needed <= held && held > 0) {
        upload->stage = Upload::Stage::receiving;
        return true;
    }
    qint64 target = (needed / kReservationStep + 1) * kReservationStep;
    if (upload->declaredLength > 0) {
        target
            = std::max(needed, held > 0 ? upload->declaredLength : std::min(target, upload->declaredLength));
    }
    const QByteArray &holder = upload->address;
    for (;;) {
        {
            std::lock_guard guard(resumer->mutex);
            upload->woken = false;
        }
        MemoryBudget::WaiterID waiter = 0;
        const auto wake
            = [weakResumer = std::weak_ptr<Resumer>(resumer), weakUpload = std::weak_ptr<Upload>(upload)] {
                  const std::shared_ptr<Resumer> resumer = weakResumer.lock();
                  const std::shared_ptr<Upload> upload = weakUpload.lock();
                  if (!resumer || !upload) {
                      return;
                  }
                  std::lock_guard guard(resumer->mutex);
                  upload->woken = true;
                  resumer->resumeLocked(*upload);
              };
        if (!upload->reservation) {
            upload->reservation.emplace();
        }
        if (budget.tryExtend(*upload->reservation, target - held, holder, wake, &waiter)) {
            upload->waiter.reset();
            if (upload->stage == Upload::Stage::admission && upload->connectionState) {
                runClocks(*upload->connectionState);
            }
            memoryWaits.erase(upload.get());
            upload->stage = Upload::Stage::receiving;
            return true;
        }
        std::lock_guard guard(resumer->mutex);
        if (upload->woken) {
            continue;
        }
        upload->waiter = waiter;
        if (upload->stage != Upload::Stage::admission && upload->connectionState) {
            pauseClocks(*upload->connectionState);
        }
        upload->stage = Upload::Stage::admission;
        memoryWaits.try_emplace(upload.get(), Clock::now());
        if (!resumer->stopped) {
            resumer->suspendLocked(*upload);
        }
        return false;
    }
}

void HttpImageServer::Private::pauseClocks(Connection &connection)
{
    if (connection.deadline) {
        connection.pausedDeadline = *connection.deadline - Clock::now();
        connection.deadline.reset();
    }
    connection.windowStart.reset();
}

void HttpImageServer::Private::runClocks(Connection &connection)
{
    if (connection.pausedDeadline) {
        connection.deadline = Clock::now() + *std::exchange(connection.pausedDeadline, std::nullopt);
    }
    if (connection.bodyUnderWay) {
        connection.windowStart = Clock::now();
        connection.windowBytes = 0;
    }
}

void HttpImageServer::Private::refuse(const QByteArray &address, RequestRefusal::Reason reason)
{
    RequestRefusal refusal = RequestRefusal::of(RequestTransport::wifi, reason);
    refusal.clientAddress = addressText(address);
    refusals.refuse(address, refusal);
}

void HttpImageServer::Private::close(Connection &connection, RequestRefusal::Reason reason)
{
    if (connection.closing) {
        return;
    }
    stopCounting(connection);
    connection.deadline.reset();
    connection.windowStart.reset();
    if (connection.socket >= 0) {
        ::shutdown(connection.socket, SHUT_RDWR);
    }
    refuse(connection.address, reason);
}

void HttpImageServer::Private::stopCounting(Connection &connection)
{
    connection.closing = true;
    headArrived(connection);
    --openConnections;
    if (const auto counted = connectionsByAddress.find(connection.address);
        counted != connectionsByAddress.end() && --counted->second == 0) {
        connectionsByAddress.erase(counted);
    }
}

void HttpImageServer::Private::headArrived(Connection &connection)
{
    if (connection.awaiting) {
        awaitingHead.erase(*connection.awaiting);
        connection.awaiting.reset();
    }
}

void HttpImageServer::Private::receive(Upload &upload, const char *data, size_t size)
{
    if (upload.stage == Upload::Stage::discarding) {
        return;
    }
    const auto drop = [&upload] {
        upload.reader.reset();
        upload.form.reset();
        upload.reservation.reset();
        upload.stage = Upload::Stage::discarding;
    };
    if (upload.received > kMaxBodySize) {
        // Chunks beyond the limit: the rest is read and dropped, then answered 413.
        upload.tooLarge = true;
        drop();
        return;
    }
    if (!upload.reader->read(QByteArrayView(data, qsizetype(size)))) {
        upload.malformed = true;
        drop();
    }
}

MHD_Result HttpImageServer::Private::finishReceiving(const std::shared_ptr<Upload> &upload)
{
    if (upload->connectionState) {
        upload->connectionState->deadline.reset();
        upload->connectionState->bodyUnderWay = false;
        upload->connectionState->windowStart.reset();
    }
    upload->stage = Upload::Stage::replied;
    if (upload->tooLarge) {
        RequestRefusal::report(upload->form
                ? upload->form->refusal(RequestRefusal::Reason::tooLarge)
                : RequestRefusal::of(RequestTransport::wifi, RequestRefusal::Reason::tooLarge));
        return queueReply(
            upload->connection, ResponseProcessor::Reply { 413, processor.responseBody(tooLargeError()) });
    }
    if (!upload->form || upload->malformed || !upload->reader->isComplete()) {
        RequestRefusal::report(upload->form
                ? upload->form->refusal(RequestRefusal::Reason::notAForm)
                : RequestRefusal::of(RequestTransport::wifi, RequestRefusal::Reason::notAForm));
        upload->form.reset();
        upload->reader.reset();
        upload->reservation.reset();
        return queueReply(upload->connection, invalidReply(processor));
    }
    upload->reader.reset();
    startWork(upload);
    return MHD_YES;
}

MHD_Result HttpImageServer::Private::queueReply(
    MHD_Connection *connection, const ResponseProcessor::Reply &reply, bool close)
{
    QByteArray body;
    if (reply.body) {
        body = QJsonDocument(*reply.body).toJson(QJsonDocument::Compact);
    }
    MHD_Response *response
        = MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response) {
        return MHD_NO;
    }
    if (reply.body) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    }
    if (close) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    const MHD_Result queued = MHD_queue_response(connection, unsigned(reply.statusCode), response);
    MHD_destroy_response(response);
    return queued;
}

void HttpImageServer::Private::startWork(const std::shared_ptr<Upload> &upload)
{
    upload->stage = Upload::Stage::working;
    ++working;
    {
        std::lock_guard guard(resumer->mutex);
        resumer->suspendLocked(*upload);
    }
    // The worker holds the request's entry itself: the event thread lets go of the upload's once it is
    // answered, which may be before the worker is done.
    workers.executor().execute([this, upload, entry = upload->entry] { work(upload, entry); });
}

void HttpImageServer::Private::work(
    const std::shared_ptr<Upload> &upload, const std::shared_ptr<RequestLedger::Entry> &held)
{
    lowerThreadPriority();
    RequestLedger::Entry &entry = *held;
    try {
        std::optional<PrintRequest> undecoded = upload->form->takeUndecodedRequest();
        upload->form.reset();
        if (!undecoded) {
            upload->reservation.reset();
            answer(resumer, *upload, held, invalidReply(processor));
            return;
        }
        // An app that gave up waiting sends the same photo again: the retry joins the print under way, at
        // whatever stage it is, and the photo is printed once.
        if (std::optional<VoidTask> first
            = entry.joinIdentical(upload->address, joinFields(*undecoded), undecoded->photo())) {
            qCInfo(lcWireless) << "A request like one under way joins it instead of printing the photo again";
            upload->reservation.reset();
            answerWhenDone(upload, held, *first);
            return;
        }
        entry.setStage(RequestLedger::Stage::waitingForDecoder);
        // Weakly: what the print keeps of the request must not keep it counted as under way.
        const std::function<bool()> stillWanted = [weak = std::weak_ptr<RequestLedger::Entry>(held)] {
            const std::shared_ptr<RequestLedger::Entry> entry = weak.lock();
            return entry && entry->anyoneWaiting();
        };
        const ImageDecoder decoder(stillWanted, [&entry] { entry.setStage(RequestLedger::Stage::decoding); });
        std::optional<PrintRequest> printRequest = PrintForm::decoded(*undecoded, decoder);
        undecoded.reset();
        // The upload's bytes are not needed while the photo prints.
        upload->reservation.reset();
        if (!printRequest) {
            const VoidTask failed
                = VoidTask::failed(decoder.wasGivenUp() ? PrintServerError::unknownPrintError()
                                                        : PrintServerError::invalidRequest());
            entry.settle(failed);
            answer(resumer, *upload, held, processor.response(failed));
            return;
        }
        entry.setStage(RequestLedger::Stage::printing);
        printRequest->setClientWaiting(stillWanted);
        const std::optional<PrintRequestHandler> handler = endpoint->printRequestHandler();
        std::optional<VoidTask> handled
            = (handler && *handler) ? (*handler)(std::move(*printRequest)) : std::nullopt;
        printRequest.reset();
        const VoidTask outcome = handled ? *handled : VoidTask::failed(PrintServerError::internalError());
        entry.settle(outcome);
        answerWhenDone(upload, held, outcome);
    } catch (const std::exception &) {
        // Out of memory while decoding: the relay is at fault, not the request.
        upload->form.reset();
        upload->reservation.reset();
        entry.settle(VoidTask::failed(PrintServerError::internalError()));
        answer(resumer, *upload, held, ResponseProcessor::Reply { 500, std::nullopt });
    }
}

void HttpImageServer::Private::answerWhenDone(const std::shared_ptr<Upload> &upload,
    const std::shared_ptr<RequestLedger::Entry> &entry, const VoidTask &task)
{
    if (task.isFinished()) {
        answer(resumer, *upload, entry, processor.response(task));
        return;
    }
    // The reply waits for the task without holding this thread.
    const auto [tracked, trackingID] = endpoint->track(task);
    tracked.continueWith(Executor::defaultExecutor(),
        [resumer = resumer, upload, entry, endpoint = endpoint, processor = processor, id = trackingID](
            const VoidTask &ended) {
            answer(resumer, *upload, entry, processor.response(ended));
            endpoint->untrack(id);
        });
}

void HttpImageServer::Private::answer(const std::shared_ptr<Resumer> &resumer, Upload &upload,
    const std::shared_ptr<RequestLedger::Entry> &entry, ResponseProcessor::Reply reply)
{
    if (!entry->claimReply()) {
        return;
    }
    entry->setStage(RequestLedger::Stage::answering);
    complete(resumer, upload, std::move(reply));
}

void HttpImageServer::Private::Resumer::suspendLocked(Upload &upload)
{
    upload.suspended = true;
    suspendedUploads.insert(&upload);
    MHD_suspend_connection(upload.connection);
}

HttpImageServer::Private::Resumer::Resumer()
    : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{ }

HttpImageServer::Private::Resumer::~Resumer()
{
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

void HttpImageServer::Private::Resumer::resumeLocked(Upload &upload)
{
    if (upload.suspended && !stopped) {
        upload.suspended = false;
        suspendedUploads.erase(&upload);
        MHD_resume_connection(upload.connection);
        if (wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        }
    }
}

void HttpImageServer::Private::complete(
    const std::shared_ptr<Resumer> &resumer, Upload &upload, ResponseProcessor::Reply reply)
{
    std::lock_guard guard(resumer->mutex);
    upload.reply = std::move(reply);
    resumer->resumeLocked(upload);
}

void HttpImageServer::Private::requestCompleted(
    void *cls, MHD_Connection *connection, void **requestContext, MHD_RequestTerminationCode)
{
    auto *self = static_cast<Private *>(cls);
    if (const MHD_ConnectionInfo *info
        = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        info && info->socket_context) {
        // The next request on a kept connection has its own time for its head, and waits for it as a new
        // connection does.
        auto *state = static_cast<Connection *>(info->socket_context);
        state->bodyUnderWay = false;
        state->windowStart.reset();
        state->pausedDeadline.reset();
        if (!state->closing) {
            state->deadline = Clock::now() + kHeadTimeout;
            self->headArrived(*state);
            state->awaiting = self->awaitingHead.insert(self->awaitingHead.end(), state);
        }
    }
    auto *held = static_cast<std::shared_ptr<Upload> *>(*requestContext);
    if (!held) {
        return;
    }
    *requestContext = nullptr;
    const std::shared_ptr<Upload> upload = *held;
    delete held;
    if (upload->waiter) {
        self->budget.cancelWait(*upload->waiter);
    }
    self->memoryWaits.erase(upload.get());
    if (upload->stage == Upload::Stage::working) {
        --self->working;
    }
    upload->reader.reset();
    upload->reservation.reset();
    // Answered, or its app is gone: the request no longer counts as under way.
    upload->entry.reset();
}

void HttpImageServer::Private::connectionNotified(
    void *cls, MHD_Connection *connection, void **socketContext, MHD_ConnectionNotificationCode code)
{
    auto *self = static_cast<Private *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *state = new Connection;
        if (const MHD_ConnectionInfo *info
            = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            state->socket = info->connect_fd;
        }
        state->address = addressOf(connection);
        state->deadline = Clock::now() + kHeadTimeout;
        state->awaiting = self->awaitingHead.insert(self->awaitingHead.end(), state);
        self->connections.insert(state);
        *socketContext = state;
        ++self->openConnections;
        if (++self->connectionsByAddress[state->address] > self->addressCap) {
            self->close(*state, RequestRefusal::Reason::connectionLimit);
        } else if (self->openConnections > self->connectionCap && !self->awaitingHead.empty()) {
            // At the limit the connection that has idled longest without a request makes room: a flood of
            // idle connections keeps no app out, and costs each of them its place in turn.
            self->close(*self->awaitingHead.front(), RequestRefusal::Reason::connectionLimit);
        }
    } else if (auto *state = static_cast<Connection *>(*socketContext)) {
        if (!state->closing) {
            // Closed by the client or by the library (a time-out, an error): no refusal of ours.
            self->stopCounting(*state);
        }
        self->connections.erase(state);
        delete state;
        *socketContext = nullptr;
    }
}

void HttpImageServer::Private::enforceDeadlines()
{
    const Clock::time_point now = Clock::now();
    const qint64 minWindowBytes = limits.minRateInWindow * limits.rateWindow.count() / 1000;
    for (Connection *connection : connections) {
        if (connection->closing) {
            continue;
        }
        if (connection->deadline && *connection->deadline <= now && connection->socket >= 0) {
            // The library then reads the end of the connection and closes it, on this thread.
            ::shutdown(connection->socket, SHUT_RDWR);
            connection->deadline.reset();
            connection->windowStart.reset();
        }
        if (connection->windowStart && now - *connection->windowStart >= limits.rateWindow) {
            if (connection->windowBytes < minWindowBytes) {
                // Each byte would have reset an idle time-out: a body dripped a byte at a time held its
                // memory and its connection for as long as the client liked.
                close(*connection, RequestRefusal::Reason::tooSlow);
            } else {
                connection->windowStart = now;
                connection->windowBytes = 0;
            }
        }
    }
    for (auto it = memoryWaits.begin(); it != memoryWaits.end();) {
        Upload &upload = *it->first;
        // Only a client beyond its share waits for good: the budget as a whole always frees up.
        if (now - it->second < limits.memoryWait
            || budget.reservedBy(upload.address) + kReservationStep <= budget.holderShare()) {
            ++it;
            continue;
        }
        it = memoryWaits.erase(it);
        if (upload.waiter) {
            budget.cancelWait(*upload.waiter);
            upload.waiter.reset();
        }
        upload.memoryWaitOver = true;
        std::lock_guard guard(resumer->mutex);
        resumer->resumeLocked(upload);
    }
    refusals.handOnDue(now);
}

void HttpImageServer::Private::waitForEvents()
{
    // The daemon's epoll set is readable when any of its sockets has something; MHD_run then serves them
    // without waiting. A resumed connection is not in that set until MHD_run has taken it back: the wake fd
    // says there is one.
    int timeout = kEventWaitMs;
    if (MHD_UNSIGNED_LONG_LONG daemonTimeout = 0; MHD_get_timeout(daemon, &daemonTimeout) == MHD_YES) {
        timeout = int(std::min(daemonTimeout, static_cast<MHD_UNSIGNED_LONG_LONG>(kEventWaitMs)));
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
    pollfd fds[2] = { { info != nullptr ? info->epoll_fd : -1, POLLIN, 0 }, { resumer->wakeFd, POLLIN, 0 } };
    if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(resumer->wakeFd, &count, sizeof count);
    }
}

void HttpImageServer::Private::runEvents()
{
    pthread_setname_np(pthread_self(), "http-events");
    std::optional<Clock::time_point> stopDeadline;
    for (;;) {
        if (stopping && !stopDeadline) {
            // No new connections; those open are served until the requests already worked on are answered.
            const MHD_socket listening = MHD_quiesce_daemon(daemon);
            if (listening != MHD_INVALID_SOCKET) {
                ::close(listening);
            }
            listeningSocket = -1;
            stopDeadline = Clock::now() + kStopGrace;
        }
        if (stopDeadline && (working == 0 || Clock::now() >= *stopDeadline)) {
            return;
        }
        waitForEvents();
        MHD_run(daemon);
        enforceDeadlines();
    }
}

void HttpImageServer::Private::stop()
{
    if (!daemon) {
        return;
    }
    endpoint->close();
    stopping = true;
    workers.waitForDone();
    if (events.joinable()) {
        events.join();
    }
    {
        // The library closes only connections that are not suspended.
        std::lock_guard guard(resumer->mutex);
        for (Upload *upload : std::exchange(resumer->suspendedUploads, {})) {
            upload->suspended = false;
            MHD_resume_connection(upload->connection);
        }
        resumer->stopped = true;
    }
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    for (Connection *connection : connections) {
        delete connection;
    }
    connections.clear();
    awaitingHead.clear();
    refusals.handOnAll();
}

unsigned HttpImageServer::connectionLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxConnections;
    }
    const rlim_t available
        = limit.rlim_cur > kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : 0;
    return unsigned(std::clamp<rlim_t>(available, 16, kMaxConnections));
}

HttpImageServer::Private::Private(
    std::shared_ptr<RequestLedger> ledger, const HttpImageServer::Limits &limits)
    : ledger(std::move(ledger))
    , limits(limits)
    , budget(limits.budget ? *limits.budget : MemoryBudget::shared())
{ }

HttpImageServer::HttpImageServer(quint16 port, QString host, std::shared_ptr<RequestLedger> ledger)
    : HttpImageServer(port, std::move(host), std::move(ledger), Limits())
{ }

HttpImageServer::HttpImageServer(
    quint16 port, QString host, std::shared_ptr<RequestLedger> ledger, const Limits &limits)
    : m_port(port)
    , m_host(std::move(host))
    , d(std::make_unique<Private>(ledger ? std::move(ledger) : std::make_shared<RequestLedger>(), limits))
{ }

const std::shared_ptr<RequestLedger> &HttpImageServer::ledger() const
{
    return d->ledger;
}

HttpImageServer::~HttpImageServer()
{
    d->stop();
    if (d->listeningSocket >= 0) {
        ::close(d->listeningSocket);
    }
}

std::optional<Error> HttpImageServer::start()
{
    if (m_isStarted) {
        return std::nullopt;
    }
    Listening listening = openListeningSocket(m_host.toStdString(), m_port);
    if (listening.socket < 0 && m_host == QLatin1String(kAllInterfaces)
        && (listening.error == EAFNOSUPPORT || listening.error == EADDRNOTAVAIL)) {
        // No IPv6 on this machine: every IPv4 interface then.
        listening = openListeningSocket("0.0.0.0", m_port);
    }
    if (listening.socket < 0) {
        return startError(listening.error, m_port);
    }
    d->connectionCap = d->limits.connections > 0 ? d->limits.connections : connectionLimit();
    d->addressCap = std::clamp(d->connectionCap / 32, 2u, kConnectionsPerAddress);
    // The library accepts a little beyond the limit: the server closes the oldest idle connections in place
    // of the new ones, which would otherwise wait unaccepted. The limit per address is the server's too, so
    // that what it closes is counted.
    d->daemon = MHD_start_daemon(MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0, nullptr,
        nullptr, &Private::accessHandler, d.get(), MHD_OPTION_LISTEN_SOCKET, MHD_socket(listening.socket),
        MHD_OPTION_CONNECTION_LIMIT, d->connectionCap + kAcceptHeadroom, MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(kIdleTimeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionBufferSize,
        MHD_OPTION_NOTIFY_COMPLETED, &Private::requestCompleted, d.get(), MHD_OPTION_NOTIFY_CONNECTION,
        &Private::connectionNotified, d.get(), MHD_OPTION_EXTERNAL_LOGGER, &logLibraryMessage, nullptr,
        MHD_OPTION_END);
    if (!d->daemon) {
        const int error = errno;
        ::close(listening.socket);
        return startError(error, m_port);
    }
    d->listeningSocket = listening.socket;
    d->events = std::thread([d = d.get()] { d->runEvents(); });
    m_boundPort = boundPortOf(listening.socket);
    m_isStarted = true;
    return std::nullopt;
}

void HttpImageServer::setPrintRequestHandler(PrintRequestHandler handler)
{
    d->endpoint->setPrintRequestHandler(std::move(handler));
}

std::optional<PrintRequestHandler> HttpImageServer::printRequestHandler() const
{
    return d->endpoint->printRequestHandler();
}
