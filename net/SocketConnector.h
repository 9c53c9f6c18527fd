// The real transport: TCP sockets (POSIX natively, WinSock on Windows).
#pragma once

#include <memory>

#include "net/Connector.h"
#include "net/NameLookup.h"

namespace brisvane {

// On Windows the connector holds WinSock open (WSAStartup/WSACleanup) for its
// lifetime. A host name is looked up with the system's resolver within the
// connect limit: the lookup and the connect share that one limit.
std::unique_ptr<Connector> MakeSocketConnector();
// The same with another lookup of names (a test's).
std::unique_ptr<Connector> MakeSocketConnector(NameLookup lookup);

} // namespace brisvane
