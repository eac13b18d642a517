#pragma once

#include <QString>

#include <cups/cups.h>

#include <memory>

/// A connection of the printing library's own to the scheduler, and the queue descriptions it reads, each
/// freed with its object. Any thread; a connection belongs to the thread that uses it.
namespace scheduler {

struct HttpClose
{
    void operator()(http_t *http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct DestFree
{
    void operator()(cups_dest_t *dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

/// How long a connection may take to open before the scheduler counts as not answering.
constexpr int kConnectTimeoutMs = 30000;

/// A connection of our own (CUPS_SERVER, client.conf or the local default), so that no connection is shared
/// between threads and a restarted scheduler is simply reached anew; null when it does not answer.
inline Connection connect()
{
    return Connection(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr));
}

/// The queue `name` (the default destination for a null name); null when there is no such queue.
inline Dest namedDest(http_t *http, const QString &name)
{
    return Dest(cupsGetNamedDest(http, name.isNull() ? nullptr : name.toUtf8().constData(), nullptr));
}

} // namespace scheduler
