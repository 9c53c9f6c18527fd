// The few socket calls the fake television needs, over POSIX sockets or WinSock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A non-blocking socket owned by exactly one object.
class Socket {
public:
    static constexpr std::uintptr_t Invalid = ~std::uintptr_t{0};

    Socket() noexcept = default;
    explicit Socket(std::uintptr_t handle) noexcept : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = Invalid; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }

    bool Valid() const noexcept { return handle_ != Invalid; }
    std::uintptr_t Handle() const noexcept { return handle_; }
    void Close() noexcept;
    // Closes with SO_LINGER 0, so that the peer gets a reset instead of an orderly end.
    void CloseWithReset() noexcept;

private:
    std::uintptr_t handle_ = Invalid;
};

// Listening socket on address:port with SO_REUSEADDR; invalid on failure. A
// backlog of 0 with one connection left unaccepted makes further connects hang.
Socket Listen(const std::string& address, std::uint16_t port, int backlog = 16);

// A pending connection, or an invalid socket when none is waiting.
Socket AcceptPending(const Socket& listener);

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

} // namespace brisvane::test::net
