// A television that does nothing but answer: it reads each request to the end
// of its body, waits the set delay and answers 200 with an empty body, or 400
// when a judge is set and refuses the request's bytes (so that a benchmark
// never times a request other than the one it means). One connection at a
// time, as the remote never has two open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "support/testnet/Socket.h"

namespace brisvane::bench {

using test::net::Socket;

// What one connection brought, with the steady clock's time (CLOCK_MONOTONIC on
// Linux) of its first and of its last bytes.
struct ArrivedRequest {
    std::string Tv; // the address it arrived at
    std::chrono::steady_clock::time_point FirstByte;
    std::chrono::steady_clock::time_point LastByte;
    std::string Bytes;
    bool Complete = false; // the head and the announced body are all in
};

class LoopbackTv {
public:
    LoopbackTv(std::string address, unsigned delayMs);
    ~LoopbackTv();
    LoopbackTv(const LoopbackTv&) = delete;
    LoopbackTv& operator=(const LoopbackTv&) = delete;

    bool Listening() const { return listener_.Valid(); }
    // Serves on a thread of its own until destroyed.
    void Start();
    const std::string& Address() const { return address_; }
    std::uint64_t Answered() const { return answered_.load(); }
    // Requests the judge refused (answered 400).
    std::uint64_t Refused() const { return refused_.load(); }
    // Runs on the calling thread until the process ends (the separate server mode).
    void ServeForever();
    // Called on the server's thread for every connection that brought bytes,
    // complete or not (a request that stalls is handed over after
    // StalledRequestMs without a byte). Set it before Start.
    std::function<void(const ArrivedRequest&)> OnRequest;
    // A fault to show that the benchmark sees lost requests: every n-th
    // connection is reset unread, as if the request had never come. 0: none.
    // Set it before Start.
    void DropEvery(unsigned n) { dropEvery_ = n; }
    // Whether a complete request is one this television expects, byte for
    // byte; unset, every request is. Called on the server's thread; set it
    // before Start.
    std::function<bool(const std::string&)> Accepts;

    static constexpr int StalledRequestMs = 2000;

private:
    void Loop();
    void Serve(Socket& connection);

    std::string address_;
    unsigned delayMs_;
    unsigned dropEvery_ = 0;
    std::uint64_t accepted_ = 0;
    Socket listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> answered_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::thread thread_;
};

// Where the answer ends: the request has been read when its head and the
// announced body are in. Returns false while more is needed.
bool RequestComplete(const std::string& received);

} // namespace brisvane::bench
