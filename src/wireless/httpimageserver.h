#pragma once

#include "error.h"
#include "printserver.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

/// The HTTP endpoint that takes photo uploads: POST "/print/image" with a multipart form, answered with the
/// JSON reply of ResponseProcessor once the installed handler's task has ended.
///
/// Threads: construct, start, read and destroy it on one thread (the main thread in the relay); the handler
/// may be replaced from any thread. Requests run on the server's own pool of kThreadCount threads; each
/// request in progress holds one of them until its reply, for the whole print, so up to kThreadCount requests
/// are served at the same time and further connections wait for a free thread. The pool's threads run at
/// background priority.
class HttpImageServer
{
public:
    /// Listening on every interface, IPv6 and IPv4 on one socket (IPv4 alone where IPv6 is unavailable).
    static constexpr const char *kAllInterfaces = "::";
    /// Requests served at the same time: a busy event has a few dozen capture stations uploading at once, and
    /// an idle keep-alive connection also holds a thread for up to 5 s.
    static constexpr int kThreadCount = 64;
    /// Largest body accepted; a larger one is answered 413. A 12-megapixel photo's base64 is about 10 MB.
    static constexpr qint64 kMaxBodySize = qint64(64) * 1024 * 1024;
    /// How long a client may leave a read or a write of the connection stalled before it is dropped. The wait
    /// for the print itself has no limit.
    static constexpr std::chrono::seconds kReadTimeout { 30 };
    static constexpr std::chrono::seconds kWriteTimeout { 30 };
    /// Domain of the errors of start(); their code is the POSIX errno of the failed bind.
    static constexpr const char *kErrorDomain = "HttpImageServer";

    /// Registers the route; listens only once started. Port 0 picks a free port (see boundPort()); `host` is
    /// an address to listen on, kAllInterfaces for every interface.
    explicit HttpImageServer(quint16 port, QString host = QString::fromLatin1(kAllInterfaces));
    /// Stops listening; requests still waiting for their task are answered 500 at once; joins the threads.
    ~HttpImageServer();
    HttpImageServer(const HttpImageServer &) = delete;
    HttpImageServer &operator=(const HttpImageServer &) = delete;

    quint16 port() const { return m_port; }
    const QString &host() const { return m_host; }
    /// The port listened on once started (the chosen one when port() is 0); 0 before.
    quint16 boundPort() const { return m_boundPort; }
    bool isStarted() const { return m_isStarted; }

    /// Begins listening. On failure nothing changes and the error says why, for example that the port is in
    /// use.
    [[nodiscard]] std::optional<Error> start();

    /// Installs the handler for every later request, releasing the previous one.
    void setPrintRequestHandler(PrintRequestHandler handler);
    std::optional<PrintRequestHandler> printRequestHandler() const;

private:
    class Private;
    quint16 m_port = 0;
    QString m_host;
    quint16 m_boundPort = 0;
    bool m_isStarted = false;
    std::unique_ptr<Private> d;
};
