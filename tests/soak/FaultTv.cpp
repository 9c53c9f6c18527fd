/*
 * Accepts connections on a thread of its own and takes each through the same steps: read the
 * request, answer it as the current fault says, record it as handled. Connections are served
 * strictly one after another, so a slow or silent one holds up the next. The fault, the stop flag
 * and the request count are atomics; the handled count and the ring of recent records are shared
 * with waiting callers under the mutex. Waits are cut into short slices so that destruction is not
 * held up for long.
 */
#include "FaultTv.h"

#include <array>
#include <chrono>

namespace brisvane::soak {
namespace {

namespace net = test::net;
using Clock = std::chrono::steady_clock;

constexpr int SliceMs = 20; // how often the thread looks at the stop flag
constexpr std::string_view OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view UnauthorizedAnswer =
    "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The body length the request announces; the client always sends the header.
std::size_t AnnouncedLength(std::string_view head)
{
    // The match is exact, with this case and one blank. "Content-Length: 42" gives 4, then 4 * 10
    // + 2 = 42; a head without the header counts as having no body.
    constexpr std::string_view name = "Content-Length: ";
    const std::size_t at = head.find(name);
    if (at == std::string_view::npos) return 0;
    std::size_t value = 0;
    for (std::size_t i = at + name.size(); i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::size_t>(head[i] - '0');
    }
    return value;
}

} // namespace

FaultTv::FaultTv(std::string address, std::uint16_t port) : listener_(net::Listen(address, port))
{
    // The thread starts in the body, once all members it uses exist. When listening failed there
    // is no thread, and the destructor has nothing to join.
    if (listener_.Valid()) thread_ = std::thread(&FaultTv::Loop, this);
}

FaultTv::~FaultTv()
{
    // Must come before the join, since the loops on the thread end early only when they see this
    // flag.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void FaultTv::Loop()
{
    while (!stopping_) {
        if (!net::WaitReadable(listener_, SliceMs)) continue;
        net::Socket socket = net::AcceptPending(listener_);
        if (socket.Valid()) Serve(std::move(socket));
    }
}

void FaultTv::Serve(net::Socket socket)
{
    // Without this, a connection that gets no answer would be recorded with the time of the one
    // before.
    lastAnswerPiece_.reset();
    if (ReadRequest(socket)) {
        ++requests_;
        Answer(socket, fault_);
    }
    // Runs even when no full request arrived, so indexes count accepted connections and can run
    // ahead of requests_.
    RecordHandled();
}

void FaultTv::MarkAnswerPiece()
{
    lastAnswerPiece_ = Clock::now();
}

void FaultTv::RecordHandled()
{
    const std::lock_guard lock(mutex_);
    // The ring reuses slots: with 8 of them, connection 9 goes to slot 1 and replaces connection
    // 1.
    recent_[handled_ % Remembered] = {handled_, lastAnswerPiece_};
    ++handled_;
    changed_.notify_all();
}

bool FaultTv::WaitForHandled(std::uint64_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // n is a count, not an index: to wait for connection 0, pass 1. The predicate also covers
    // connections handled before the call.
    return changed_.wait_for(lock, timeout, [&] { return handled_ >= n; });
}

std::optional<Clock::time_point> FaultTv::AnsweredAt(std::uint64_t index) const
{
    const std::lock_guard lock(mutex_);
    const Handled& record = recent_[index % Remembered];
    // The first test turns away connections not yet handled, the second those whose slot was
    // reused: after connection 9, asking for 1 finds Index 9.
    if (index >= handled_ || record.Index != index) return std::nullopt;
    return record.LastAnswerPiece;
}

// Reads the head and the announced body; false when the client went away or
// took longer than any client of ours would.
bool FaultTv::ReadRequest(const net::Socket& socket)
{
    std::string raw;
    std::array<char, 2048> buffer{};
    // One deadline for the whole request; data trickling in does not extend it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (!stopping_ && Clock::now() < deadline) {
        if (!net::WaitReadable(socket, SliceMs)) continue;
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        if (got.State == net::IoState::WouldBlock) continue;
        if (got.State != net::IoState::Data) return false;
        raw.append(buffer.data(), got.Size);
        const std::size_t headEnd = raw.find("\r\n\r\n");
        // The whole text is searched again after each read, as the blank line may be split between
        // two. With headEnd at 100 and 50 bytes announced, 154 bytes are enough.
        if (headEnd != std::string::npos &&
            raw.size() >= headEnd + 4 + AnnouncedLength(std::string_view(raw).substr(0, headEnd))) {
            return true;
        }
    }
    return false;
}

void FaultTv::Answer(net::Socket& socket, Fault fault)
{
    switch (fault) {
    case Fault::None:
        MarkAnswerPiece();
        SendAll(socket, OkAnswer);
        break;
    case Fault::Slow:
        // The 57 bytes go out as 20, 20 and 17. The pause comes before the mark, so the time kept
        // is that of the last piece and not of the gap before it.
        for (std::size_t at = 0; at < OkAnswer.size(); at += 20) {
            if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
            MarkAnswerPiece();
            if (!SendAll(socket, OkAnswer.substr(at, 20))) break;
        }
        break;
    case Fault::Reset:
        socket.CloseWithReset();
        return;
    case Fault::Silent:
        // The wait after the switch follows as well, so a client that holds on is kept for up to
        // 2700 ms.
        WaitForClientClose(socket, 700);
        break;
    case Fault::Unauthorized:
        MarkAnswerPiece();
        SendAll(socket, UnauthorizedAnswer);
        break;
    }
    WaitForClientClose(socket, 2000); // the client closes first, so our side leaves no TIME_WAIT
}

bool FaultTv::SendAll(const net::Socket& socket, std::string_view bytes)
{
    return net::SendAll(socket, bytes, stopping_, SliceMs);
}

void FaultTv::WaitForClientClose(const net::Socket& socket, int ms)
{
    std::array<char, 512> buffer{};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!stopping_ && Clock::now() < deadline) {
        if (!net::WaitReadable(socket, SliceMs)) continue;
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        // Data that still arrives is read and dropped; only a close, a failure, the deadline or
        // the stop flag ends the wait.
        if (got.State == net::IoState::Closed || got.State == net::IoState::Failed) return;
    }
}

} // namespace brisvane::soak
