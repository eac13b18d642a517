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
/// may be replaced from any thread. One event thread of its own serves every connection: it reads heads and
/// bodies as they arrive, parses the form while it arrives, and writes the replies; a connection costs no
/// thread. A complete upload goes to the server's worker queue (up to kWorkerCount at once, background
/// priority) for the decoding and the handler; a request waiting for its task holds no thread at all.
///
/// What a client can hold: at most a connection limit in all (from the open-file limit, see
/// connectionLimit()), and a 32nd of it (at most kConnectionsPerAddress) per address, excess connections
/// closed at once. At the limit a new connection is still accepted, and the oldest connection that has not
/// sent a complete request head is closed in its place. A request head must be complete within kHeadTimeout;
/// a body must arrive at kMinRateInWindow or faster in each kRateWindow, and whole within kBodyGrace plus its
/// length at kMinUploadRate. A body is reserved in the relay's MemoryBudget as it arrives: kReservationStep
/// before it, the rest of its declared length once that much has arrived (a body in chunks a step at a
/// time), never the whole of what a client only declared; while that does not fit, the connection is not
/// read (the client's sending stalls) and its clocks wait, and a request that waits longer than kMemoryWait
/// beyond its client's share is refused. A declared length over kMaxBodySize with "Expect: 100-continue", and
/// any transfer coding but chunked, are refused before the body. Each such refusal reaches the operator
/// through RequestRefusal, at most once a minute per address (see RefusalThrottle).
class MemoryBudget;
class RequestLedger;

class HttpImageServer
{
public:
    /// Listening on every interface, IPv6 and IPv4 on one socket (IPv4 alone where IPv6 is unavailable).
    static constexpr const char *kAllInterfaces = "::";
    /// Requests decoded and handed to the handler at the same time: a busy event has a few dozen capture
    /// stations uploading at once.
    static constexpr int kWorkerCount = 64;
    /// Largest body accepted; a larger one is answered 413. A 12-megapixel photo's base64 is about 10 MB.
    static constexpr qint64 kMaxBodySize = qint64(64) * 1024 * 1024;
    /// Connections open from one client address at most (fewer with a low connection limit: a 32nd of it);
    /// more are closed as soon as they are accepted. Sixteen addresses hold at most half of the limit.
    static constexpr unsigned kConnectionsPerAddress = 64;
    /// Connections open in all, at most; fewer when the open-file limit is low (see connectionLimit()).
    static constexpr unsigned kMaxConnections = 4096;
    /// Descriptors left for everything else when the connection limit is taken from the open-file limit.
    static constexpr unsigned kReservedDescriptors = 128;
    /// Connections accepted beyond the limit for the moment it takes to close the oldest idle ones in their
    /// place (taken from kReservedDescriptors).
    static constexpr unsigned kAcceptHeadroom = 32;
    /// From the connection (or the previous reply) to the end of the request head.
    static constexpr std::chrono::seconds kHeadTimeout { 10 };
    /// A body must be complete within kBodyGrace plus its declared length at kMinUploadRate bytes a second.
    static constexpr std::chrono::seconds kBodyGrace { 30 };
    static constexpr qint64 kMinUploadRate = 64 * 1024;
    /// Once a body has begun, at least kMinRateInWindow bytes a second must arrive in each kRateWindow (the
    /// time the connection waits for memory not counted), or the connection is closed.
    static constexpr std::chrono::seconds kRateWindow { 10 };
    static constexpr qint64 kMinRateInWindow = 16 * 1024;
    /// How much of a body is reserved in the memory budget before it arrives (and at a time, in chunks).
    static constexpr qint64 kReservationStep = 1024 * 1024;
    /// How long a request may wait for memory while its client holds its share of the budget.
    static constexpr std::chrono::seconds kMemoryWait { 30 };
    /// How long a client may leave a write of the connection stalled before it is dropped (reads are held to
    /// the head time-out and the rate above). The wait for the print itself has no limit.
    static constexpr std::chrono::seconds kIdleTimeout { 30 };
    /// Domain of the errors of start(); their code is the POSIX errno of the failed bind.
    static constexpr const char *kErrorDomain = "HttpImageServer";

    /// The limits a server holds its clients to; the relay's are the defaults, tests shorten them.
    struct Limits
    {
        /// Connections served at once; 0: connectionLimit().
        unsigned connections = 0;
        std::chrono::milliseconds rateWindow = kRateWindow;
        qint64 minRateInWindow = kMinRateInWindow;
        std::chrono::milliseconds memoryWait = kMemoryWait;
        /// Where bodies are reserved; null: MemoryBudget::shared(). Must outlive the server.
        MemoryBudget *budget = nullptr;
    };

    /// Registers the route; listens only once started. Port 0 picks a free port (see boundPort()); `host` is
    /// an address to listen on, kAllInterfaces for every interface.
    explicit HttpImageServer(quint16 port, QString host = QString::fromLatin1(kAllInterfaces),
        std::shared_ptr<RequestLedger> ledger = nullptr);
    HttpImageServer(quint16 port, QString host, std::shared_ptr<RequestLedger> ledger, const Limits &limits);
    /// Stops listening; requests still waiting for their task are answered with the unknown print error at
    /// once, requests being decoded or printed are answered once done; joins the threads.
    ~HttpImageServer();
    HttpImageServer(const HttpImageServer &) = delete;
    HttpImageServer &operator=(const HttpImageServer &) = delete;

    quint16 port() const { return m_port; }
    const QString &host() const { return m_host; }
    /// The port listened on once started (the chosen one when port() is 0); 0 before.
    quint16 boundPort() const { return m_boundPort; }
    bool isStarted() const { return m_isStarted; }
    /// Connections served at once: kMaxConnections, or the open-file limit less kReservedDescriptors when
    /// that is lower (at least 16). Fixed when the server starts.
    static unsigned connectionLimit();

    /// Begins listening. On failure nothing changes and the error says why, for example that the port is in
    /// use.
    [[nodiscard]] std::optional<Error> start();

    /// Where every print request counts from its head to its reply (a ledger of the server's own when none
    /// was given); an orderly end reads it, and answers through it what is left.
    const std::shared_ptr<RequestLedger> &ledger() const;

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
