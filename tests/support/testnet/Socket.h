// The few socket calls the fake televisions and the benchmark need, over POSIX
// sockets or WinSock: non-blocking for the fake televisions, which watch a stop
// flag, blocking for the benchmark's television and its raw floor client.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/UniqueHandle.h"

namespace brisvane::test::net {

// Keeps the socket library up (WinSock) while it lives; nothing to do elsewhere.
class NetSession {
public:
    NetSession();
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

private:
    bool started_ = false;
};

// A SOCKET or a descriptor, held as an integer wide enough for both; -1 and
// INVALID_SOCKET are both all ones.
struct SocketTraits {
    using Handle = std::uintptr_t;
    static constexpr Handle Invalid() noexcept { return ~Handle{0}; }
    static void Close(Handle socket) noexcept;
};

// A socket owned by exactly one object.
class Socket {
public:
    Socket() noexcept = default;
    explicit Socket(std::uintptr_t handle) noexcept : owned_(handle) {}

    bool Valid() const noexcept { return owned_.valid(); }
    std::uintptr_t Handle() const noexcept { return owned_.get(); }
    void Close() noexcept { owned_.reset(); }
    // Closes with SO_LINGER 0, so that the peer gets a reset instead of an orderly end.
    void CloseWithReset() noexcept;

private:
    UniqueHandle<SocketTraits> owned_;
};

enum class Mode { NonBlocking, Blocking };

// Listening socket on address:port with SO_REUSEADDR; invalid on failure. A
// backlog of 0 with one connection left unaccepted makes further connects hang.
Socket Listen(const std::string& address, std::uint16_t port, int backlog = 16, Mode mode = Mode::NonBlocking);

// A pending connection, or an invalid socket when none is waiting (non-blocking listener).
Socket AcceptPending(const Socket& listener);
// The next connection, waiting for it (blocking listener); the socket blocks.
Socket Accept(const Socket& listener);
// A plain blocking connect with no option set: the least a client can do.
Socket Connect(const std::string& address, std::uint16_t port);

// Waits up to ms for the socket to become readable (or hung up); false on time-out.
bool WaitReadable(const Socket& socket, int ms);
bool WaitWritable(const Socket& socket, int ms);

enum class IoState { Data, WouldBlock, Closed, Failed };
struct IoResult {
    IoState State = IoState::Failed;
    std::size_t Size = 0;
};

IoResult ReceiveSome(const Socket& socket, char* buffer, std::size_t size);
IoResult SendSome(const Socket& socket, std::string_view bytes);

// Sends every byte, waiting at most sliceMs at a time so that a raised stop
// flag is seen; false when the send fails or the flag stops it.
inline bool SendAll(const Socket& socket, std::string_view bytes, const std::atomic<bool>& stopping, int sliceMs)
{
    while (!bytes.empty() && !stopping) {
        const IoResult sent = SendSome(socket, bytes);
        if (sent.State == IoState::Failed) return false;
        if (sent.State == IoState::WouldBlock) {
            WaitWritable(socket, sliceMs);
            continue;
        }
        bytes.remove_prefix(sent.Size);
    }
    return bytes.empty();
}

// Sends every byte over a blocking socket.
inline bool SendAll(const Socket& socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const IoResult sent = SendSome(socket, bytes);
        if (sent.State != IoState::Data || sent.Size == 0) return false;
        bytes.remove_prefix(sent.Size);
    }
    return true;
}

} // namespace brisvane::test::net
