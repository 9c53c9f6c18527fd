// The system's own socket type and headers, for the socket layer's files only.
#pragma once

#include "support/testnet/Socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace brisvane::test::net {

#ifdef _WIN32
using NativeSocket = SOCKET;
#else
using NativeSocket = int;
#endif

inline NativeSocket Native(const Socket& socket)
{
    return static_cast<NativeSocket>(socket.Handle());
}

// Each system's half of the layer.
Socket OpenTcp(); // a blocking TCP socket; on POSIX it is closed on exec
bool MakeNonBlocking(const Socket& socket);

} // namespace brisvane::test::net
