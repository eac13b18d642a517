#pragma once

// Private to the HTTP endpoint.

#include <httplib.h>

#include <string_view>

// HttpKitServer uses httplib::Server's protected listening socket `svr_sock_` (a std::atomic<socket_t>), which
// is no part of cpp-httplib's interface: it is how the 0.11 releases keep the socket, and another release may
// rename it, change its type, or end the accept loop differently. Check both functions against the new
// httplib.h before widening this guard; it makes an upgrade fail at build time instead of at run time.
static_assert(std::string_view(CPPHTTPLIB_VERSION).starts_with("0.11."),
    "HttpKitServer depends on the internals of cpp-httplib 0.11 (httplib::Server::svr_sock_)");

/// cpp-httplib's server with access to its listening socket, which it keeps to itself. Started and stopped by
/// the thread that owns the HttpImageServer; serves on its pool.
class HttpKitServer : public httplib::Server
{
public:
    /// Widens the accept queue beyond the kit's fixed 5, so that a burst of uploads is not turned away.
    void widenAcceptQueue() const;
    /// Closes the listening socket, which ends the accept loop whether or not it has begun.
    void stopListening();
};
