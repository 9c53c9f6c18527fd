/*
 * Plays a small HTTP server that takes connections one after another. Loop accepts and passes each
 * to Serve, which gathers bytes until RequestComplete is satisfied or the sender stalls, reports
 * them through OnRequest, then lets Accepts choose between a 400 and the delayed 200. Callbacks
 * and options are read without a lock, so they must be in place before the loop runs.
 */
#include "LoopbackTv.h"

#include <array>
#include <chrono>
#include <cstdlib>

namespace brisvane::bench {
namespace {

namespace net = test::net;

constexpr std::uint16_t TvPort = 8080;
constexpr std::string_view OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view RefusedAnswer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace

bool RequestComplete(const std::string& received)
{
    const std::size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::size_t length = 0;
    constexpr std::string_view LengthHeader = "\r\nContent-Length: ";
    const std::size_t at = received.find(LengthHeader);
    // A match beyond the head is body text, not a header; without the header the length stays 0.
    if (at != std::string::npos && at < headEnd)
        length = std::strtoul(received.c_str() + at + LengthHeader.size(), nullptr, 10);
    // With the blank line found at 120 and a length of 50, the request is complete from 174 bytes
    // on: 120 + 4 + 50.
    return received.size() >= headEnd + 4 + length;
}

LoopbackTv::LoopbackTv(std::string address, unsigned delayMs)
    : address_(std::move(address)), delayMs_(delayMs), listener_(net::Listen(address_, TvPort, 64, net::Mode::Blocking))
{
}

LoopbackTv::~LoopbackTv()
{
    if (!thread_.joinable()) return;
    // Set before the wake-up connection, so that the loop sees it when accept returns and leaves
    // without serving that connection.
    stopping_ = true;
    Socket wake = net::Connect(address_, TvPort); // ends the blocking accept
    thread_.join();
}

void LoopbackTv::Start()
{
    thread_ = std::thread([this] { Loop(); });
}

void LoopbackTv::ServeForever()
{
    Loop();
}

void LoopbackTv::Loop()
{
    while (!stopping_) {
        Socket connection = net::Accept(listener_);
        if (stopping_) break;
        if (connection.Valid()) Serve(connection);
    }
}

void LoopbackTv::Serve(Socket& connection)
{
    // With dropEvery_ at 3, connections 3, 6 and 9 are reset.
    if (dropEvery_ != 0 && ++accepted_ % dropEvery_ == 0) {
        connection.CloseWithReset();
        return;
    }
    ArrivedRequest arrived;
    arrived.Tv = address_;
    std::array<char, 2048> buffer{};
    // The time limit starts anew after each chunk, so it bounds silence, not the whole request.
    while (!RequestComplete(arrived.Bytes) && net::WaitReadable(connection, StalledRequestMs)) {
        const net::IoResult got = net::ReceiveSome(connection, buffer.data(), buffer.size());
        if (got.State != net::IoState::Data || got.Size == 0) break;
        arrived.LastByte = std::chrono::steady_clock::now();
        // Has to come before the append: empty Bytes is what marks the first chunk.
        if (arrived.Bytes.empty()) arrived.FirstByte = arrived.LastByte;
        arrived.Bytes.append(buffer.data(), got.Size);
    }
    arrived.Complete = RequestComplete(arrived.Bytes);
    if (!arrived.Bytes.empty() && OnRequest) OnRequest(arrived);
    if (!arrived.Complete) return;
    if (Accepts && !Accepts(arrived.Bytes)) {
        ++refused_;
        (void)net::SendAll(connection, RefusedAnswer);
        return;
    }
    if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
    if (net::SendAll(connection, OkAnswer)) ++answered_;
}

} // namespace brisvane::bench
