#include "httpimageserver.h"

#include "httpimageserver_p.h"
#include "imagedecoder.h"
#include "printform.h"
#include "printservererror.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char *kRoute = "/print/image";

// The kit's default adds SO_REUSEPORT, which would let a second relay bind the same port and take half of the
// uploads. SO_REUSEADDR alone still allows a restart while old connections linger in TIME_WAIT.
void setSocketOptions(int socket)
{
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

/// Binds a socket as the kit does, only to learn why the kit's bind failed; 0 when it would now succeed.
int bindErrorNumber(const std::string &host, quint16 port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo *result = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &result);
    if (lookup != 0) {
        return lookup == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
    }
    int error = 0;
    const int socket = ::socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (socket < 0) {
        error = errno;
    } else {
        setSocketOptions(socket);
        if (result->ai_family == AF_INET6) {
            int no = 0;
            ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
        }
        if (::bind(socket, result->ai_addr, result->ai_addrlen) != 0 || ::listen(socket, 1) != 0) {
            error = errno;
        }
        ::close(socket);
    }
    ::freeaddrinfo(result);
    return error;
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

bool hasBody(const httplib::Request &request)
{
    // A request with neither a length nor chunks has no body; the kit would instead read until the client
    // closes the connection.
    return request.has_header("Content-Length") || request.has_header("Transfer-Encoding");
}

void setReply(httplib::Response &response, const ResponseProcessor::Reply &reply)
{
    response.status = reply.statusCode;
    if (reply.body) {
        response.set_content(
            QJsonDocument(*reply.body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    } else {
        response.body.clear();
    }
}

Error tooLargeError()
{
    //: Detail of the error sent to a capture app whose upload exceeds the size limit; %1 is the limit in MiB
    return PrintServerError::invalidRequest(
        QCoreApplication::translate("HttpImageServer", "The upload is larger than the limit of %1 MiB.")
            .arg(HttpImageServer::kMaxBodySize / (1024 * 1024)));
}

} // namespace

void HttpImageServer::Private::handlePrintImage(const std::weak_ptr<HttpImageEndpoint> &weakEndpoint,
    const ResponseProcessor &processor, const httplib::Request &request, httplib::Response &response,
    const httplib::ContentReader &contentReader)
{
    try {
        qint64 received = 0;
        bool tooLarge = false;
        // Past the limit the rest of the body is still read, and dropped, so that a client that sends it all
        // before reading gets to read the 413; a body that goes on far beyond is cut off.
        const auto accept = [&](std::size_t length) {
            received += qint64(length);
            tooLarge = tooLarge || received > kMaxBodySize;
            return received <= 2 * kMaxBodySize;
        };

        // An empty form, not a form at all, or a form the kit cannot parse: the request is invalid.
        std::optional<PrintForm> form;
        if (hasBody(request)) {
            if (request.is_multipart_form_data()) {
                form.emplace();
                // A declared length within the limit (the kit refuses larger ones before reading).
                if (const qint64 declared = qint64(request.get_header_value<uint64_t>("Content-Length"));
                    declared > 0 && declared <= kMaxBodySize) {
                    form->setExpectedBodySize(qsizetype(declared));
                }
                const bool complete = contentReader(
                    [&](const httplib::MultipartFormData &part) {
                        form->beginPart(QByteArrayView(part.name));
                        return true;
                    },
                    [&](const char *data, std::size_t length) {
                        if (!accept(length)) {
                            return false;
                        }
                        if (!tooLarge) {
                            form->appendToPart(QByteArrayView(data, qsizetype(length)));
                        }
                        return true;
                    });
                if (!complete) {
                    form.reset();
                }
            } else {
                contentReader([&](const char *, std::size_t length) { return accept(length); });
            }
            // The kit answers a declared length above the limit by skipping the body and setting 413.
            tooLarge = tooLarge || response.status == 413;
        }
        if (tooLarge) {
            setReply(response, ResponseProcessor::Reply { 413, processor.responseBody(tooLargeError()) });
            return;
        }

        std::optional<PrintRequest> printRequest;
        if (form) {
            printRequest = form->makePrintRequest(ImageDecoder());
            form.reset(); // the upload's bytes are not needed while the photo prints
        }

        VoidTask task = VoidTask::failed(PrintServerError::invalidRequest());
        quint64 trackingID = 0;
        std::shared_ptr<HttpImageEndpoint> endpoint;
        if (printRequest) {
            endpoint = weakEndpoint.lock();
            const std::optional<PrintRequestHandler> handler
                = endpoint ? endpoint->printRequestHandler() : std::nullopt;
            std::optional<VoidTask> handled
                = (handler && *handler) ? (*handler)(std::move(*printRequest)) : std::nullopt;
            printRequest.reset();
            if (!handled) {
                task = VoidTask::failed(PrintServerError::internalError());
            } else if (handled->isFinished()) {
                task = *handled;
            } else {
                std::tie(task, trackingID) = endpoint->track(*handled);
            }
        }
        setReply(response, processor.response(task));
        if (trackingID != 0) {
            endpoint->untrack(trackingID);
        }
    } catch (const std::exception &) {
        // Out of memory while reading or decoding: the relay is at fault, not the request.
        setReply(response, ResponseProcessor::Reply { 500, std::nullopt });
    }
}

HttpImageServer::HttpImageServer(quint16 port, QString host)
    : m_port(port)
    , m_host(std::move(host))
    , d(std::make_unique<Private>())
{
    HttpKitServer &server = *d->server;
    server.new_task_queue = [] { return new BackgroundThreadPool(kThreadCount); };
    server.set_socket_options(setSocketOptions);
    server.set_payload_max_length(std::size_t(kMaxBodySize));
    server.set_read_timeout(kReadTimeout);
    server.set_write_timeout(kWriteTimeout);
    server.Post(kRoute,
        [weakEndpoint = std::weak_ptr<HttpImageEndpoint>(d->endpoint), processor = ResponseProcessor()](
            const httplib::Request &request, httplib::Response &response,
            const httplib::ContentReader &reader) {
            Private::handlePrintImage(weakEndpoint, processor, request, response, reader);
        });
}

HttpImageServer::~HttpImageServer()
{
    d->endpoint->close();
    d->endpoint.reset();
    if (d->listener.joinable()) {
        d->server->stopListening();
        d->listener.join();
    }
}

std::optional<Error> HttpImageServer::start()
{
    if (m_isStarted) {
        return std::nullopt;
    }
    const auto bindTo = [this](const std::string &host) {
        constexpr int kFlags = AI_PASSIVE | AI_NUMERICHOST;
        if (m_port == 0) {
            return d->server->bind_to_any_port(host, kFlags);
        }
        return d->server->bind_to_port(host, m_port, kFlags) ? int(m_port) : -1;
    };
    std::string host = m_host.toStdString();
    int bound = bindTo(host);
    if (bound < 0) {
        int errorNumber = bindErrorNumber(host, m_port);
        if (m_host == QLatin1String(kAllInterfaces)
            && (errorNumber == EAFNOSUPPORT || errorNumber == EADDRNOTAVAIL)) {
            // No IPv6 on this machine: every IPv4 interface then.
            host = "0.0.0.0";
            bound = bindTo(host);
            if (bound < 0) {
                errorNumber = bindErrorNumber(host, m_port);
            }
        }
        if (bound < 0) {
            return startError(errorNumber, m_port);
        }
    }
    d->server->widenAcceptQueue();
    d->listener = std::thread([server = d->server.get()] { server->listen_after_bind(); });
    m_boundPort = quint16(bound);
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
