// The real transport: TCP sockets (POSIX natively, WinSock on Windows).
#pragma once

#include <memory>

#include "net/Connector.h"

namespace brisvane {

// On Windows the connector holds WinSock open (WSAStartup/WSACleanup) for its lifetime.
std::unique_ptr<Connector> MakeSocketConnector();

} // namespace brisvane
