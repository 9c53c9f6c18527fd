// The transport the command client needs: a TCP connection opened within a time
// limit, a write, and reads that each wait at most a given time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "net/NetStatus.h"

namespace brisvane {

// One open TCP connection; closed when destroyed.
class Connection {
public:
    virtual ~Connection() = default;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Writes every byte; each wait for room in the send buffer is limited to waitMs.
    virtual NetStatus Send(std::string_view bytes, std::uint32_t waitMs) = 0;

    // Waits at most waitMs for data and returns what has arrived (at least one
    // byte when Ok).
    virtual NetResult Receive(std::span<char> buffer, std::uint32_t waitMs) = 0;
};

// Opens connections. Holds no state of one exchange, so nested exchanges may share it.
class Connector {
public:
    virtual ~Connector() = default;
    Connector() = default;
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    // A numeric IPv4 host is used as it is, never looked up; any other text is
    // looked up as an IPv4 host name within connectMs, which covers the lookup
    // and the connect together. Null when the host is unknown or not found in
    // time, or the connection is refused or not established within connectMs.
    virtual std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) = 0;
};

} // namespace brisvane
