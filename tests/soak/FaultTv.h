// A television for long runs: answers one connection at a time on one thread,
// keeps nothing from a connection once it is over, and misbehaves on demand.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "net/Socket.h"

namespace brisvane::soak {

enum class Fault {
    None,         // 200 at once
    Slow,         // 200 in pieces with short gaps, each under the wait limit
    Reset,        // the request is read, then the connection is reset
    Silent,       // no answer; the connection is dropped after a while
    Unauthorized, // 401
};

class FaultTv {
public:
    explicit FaultTv(std::string address, std::uint16_t port = 8080);
    ~FaultTv();
    FaultTv(const FaultTv&) = delete;
    FaultTv& operator=(const FaultTv&) = delete;

    bool Listening() const { return listener_.Valid(); }
    // How the connections that arrive from now on are treated.
    void SetFault(Fault fault) { fault_ = fault; }
    // Connections whose request arrived in full.
    std::uint64_t Requests() const { return requests_; }

private:
    void Loop();
    void Serve(test::net::Socket socket);
    bool ReadRequest(const test::net::Socket& socket);
    void Answer(test::net::Socket& socket, Fault fault);
    bool SendAll(const test::net::Socket& socket, std::string_view bytes);
    void WaitForClientClose(const test::net::Socket& socket, int ms);

    test::net::NetSession session_;
    test::net::Socket listener_;
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> requests_{0};
    std::thread thread_;
};

} // namespace brisvane::soak
