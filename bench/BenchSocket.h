// The few blocking socket calls the benchmark needs, over POSIX sockets or
// WinSock: a loopback television to measure against and the raw floor client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane::bench {

// Keeps WinSock up while it lives; nothing to do elsewhere.
class NetSession {
public:
    NetSession();
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

private:
    bool started_ = false;
};

// A blocking socket owned by exactly one object.
class Socket {
public:
    static constexpr std::uintptr_t Invalid = ~std::uintptr_t{0};

    Socket() noexcept = default;
    explicit Socket(std::uintptr_t handle) noexcept : handle_(handle) {}
    Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = Invalid; }
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = Invalid;
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { Close(); }

    bool Valid() const noexcept { return handle_ != Invalid; }
    std::uintptr_t Handle() const noexcept { return handle_; }
    void Close() noexcept;

private:
    std::uintptr_t handle_ = Invalid;
};

Socket Listen(const std::string& address, std::uint16_t port);
Socket Accept(const Socket& listener);
// A plain blocking connect with no option set: the least a client can do.
Socket Connect(const std::string& address, std::uint16_t port);
bool SendAll(const Socket& socket, std::string_view bytes);
// Bytes received (> 0), 0 when the peer closed, < 0 on error.
long Receive(const Socket& socket, char* buffer, std::size_t size);

void SleepMs(unsigned ms);

} // namespace brisvane::bench
