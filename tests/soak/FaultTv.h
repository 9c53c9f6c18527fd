// A television for long runs: answers one connection at a time on one thread,
// keeps nothing from a connection once it is over, and misbehaves on demand.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/testnet/Socket.h"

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

    // Waits until the first n connections (counted from 0 in order of arrival)
    // have been dealt with; false on time-out.
    bool WaitForHandled(std::uint64_t n, std::chrono::milliseconds timeout);
    // Just before the last piece of the answer to connection `index` was
    // written (the client cannot have had it earlier); nothing when it was not
    // answered, or is too old to be remembered (only the last few are).
    std::optional<std::chrono::steady_clock::time_point> AnsweredAt(std::uint64_t index) const;

private:
    void Loop();
    void Serve(test::net::Socket socket);
    bool ReadRequest(const test::net::Socket& socket);
    void Answer(test::net::Socket& socket, Fault fault);
    bool SendAll(const test::net::Socket& socket, std::string_view bytes);
    void WaitForClientClose(const test::net::Socket& socket, int ms);
    void MarkAnswerPiece();
    void RecordHandled();

    // One connection once dealt with. Only the last few are kept, so that a
    // long soak does not grow with them.
    struct Handled {
        std::uint64_t Index = 0;
        std::optional<std::chrono::steady_clock::time_point> LastAnswerPiece;
    };
    static constexpr std::size_t Remembered = 8;

    test::net::NetSession session_;
    test::net::Socket listener_;
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> requests_{0};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t handled_ = 0; // connections dealt with
    std::array<Handled, Remembered> recent_{};
    std::optional<std::chrono::steady_clock::time_point> lastAnswerPiece_; // of the connection being served
    std::thread thread_;
};

} // namespace brisvane::soak
