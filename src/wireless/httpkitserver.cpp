/*
 * Lengthens the accept queue of the listening socket and closes that socket.
 */
#include "httpkitserver_p.h"

#include <sys/socket.h>
#include <unistd.h>

void HttpKitServer::widenAcceptQueue() const
{
    ::listen(svr_sock_, SOMAXCONN);
}

void HttpKitServer::stopListening()
{
    // The exchange gives the descriptor to one caller, so a second call closes nothing.
    const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        ::shutdown(listening, SHUT_RDWR);
        ::close(listening);
    }
}
