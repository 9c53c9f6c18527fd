// The system's sockets behind the seam, on loopback: a connect followed without
// waiting, and the waits a blocking driver takes on one connection (the same
// test for the POSIX and the WinSock adapter).
#include "net/Sockets.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "support/testnet/Socket.h"

namespace brisvane {
namespace {

using Steady = std::chrono::steady_clock;
namespace testnet = test::net;

long long MsSince(Steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// A connection to a listener on `address`, connected, and the peer's end of it.
struct Connected {
    explicit Connected(const std::string& address)
        : listener(testnet::Listen(address, 8080, 16, testnet::Mode::Blocking)),
          socket(network->StartConnect(address, 8080, 500))
    {
        if (!listener.Valid() || !socket) return;
        peer = testnet::Accept(listener);
        if (socket->Wait(Readiness::Writable, 5000) == NetStatus::Ok) connected = socket->Connected();
    }

    testnet::NetSession session;
    std::unique_ptr<Network> network = MakeSystemNetwork();
    testnet::Socket listener;
    std::unique_ptr<TcpSocket> socket;
    testnet::Socket peer;
    NetStatus connected = NetStatus::Pending;
};

// A wait that runs out ends the connection's use (WinSock leaves a socket in
// no defined state after one): it is the last call here.
TEST(SystemSockets, AWaitForDataThatDoesNotComeRunsOut)
{
    Connected link("127.2.3.130");
    ASSERT_EQ(link.connected, NetStatus::Ok);
    std::array<char, 64> buffer{};
    EXPECT_EQ(link.socket->Receive(buffer).Status, NetStatus::Pending) << "nothing has come, and nothing waits";
    const Steady::time_point start = Steady::now();
    EXPECT_EQ(link.socket->Wait(Readiness::Readable, 200), NetStatus::TimedOut);
    EXPECT_GE(MsSince(start), 150);
    EXPECT_LT(MsSince(start), 5000);
}

TEST(SystemSockets, AWaitForDataEndsWhenItComes)
{
    Connected link("127.2.3.133");
    ASSERT_EQ(link.connected, NetStatus::Ok);
    const NetResult sent = link.socket->Send("ping");
    EXPECT_EQ(sent.Status, NetStatus::Ok);
    EXPECT_EQ(sent.Size, 4u);
    std::array<char, 64> buffer{};
    EXPECT_EQ(link.socket->Receive(buffer).Status, NetStatus::Pending);
    const std::atomic<bool> stopping{false};
    ASSERT_TRUE(testnet::SendAll(link.peer, "pong", stopping, 100));
    const Steady::time_point start = Steady::now();
    EXPECT_EQ(link.socket->Wait(Readiness::Readable, 10000), NetStatus::Ok);
    EXPECT_LT(MsSince(start), 5000) << "woken by the data, not by the limit";
    const NetResult got = link.socket->Receive(buffer);
    ASSERT_EQ(got.Status, NetStatus::Ok);
    EXPECT_EQ(std::string(buffer.data(), got.Size), "pong");
    EXPECT_EQ(link.socket->Send("again").Status, NetStatus::Ok) << "a send after a wait for data";
}

TEST(SystemSockets, AnOrderlyEndIsReadableAndThenClosed)
{
    Connected link("127.2.3.131");
    ASSERT_EQ(link.connected, NetStatus::Ok);
    link.peer.Close();
    EXPECT_EQ(link.socket->Wait(Readiness::Readable, 10000), NetStatus::Ok);
    std::array<char, 16> buffer{};
    EXPECT_EQ(link.socket->Receive(buffer).Status, NetStatus::Closed);
}

TEST(SystemSockets, ARefusedConnectIsSeenAfterItsWait)
{
    testnet::NetSession session;
    const auto network = MakeSystemNetwork();
    const Steady::time_point start = Steady::now();
    const auto socket = network->StartConnect("127.2.3.132", 8080, 500); // nothing listens there
    if (socket) {
        EXPECT_EQ(socket->Wait(Readiness::Writable, 10000), NetStatus::Ok);
        EXPECT_EQ(socket->Connected(), NetStatus::Failed);
    }
    EXPECT_LT(MsSince(start), 5000) << "refused, not timed out";
}

TEST(SystemSockets, ANameNotFoundStartsNoConnect)
{
    const auto network = MakeSystemNetwork([](const std::string&) -> std::optional<std::uint32_t> { return {}; });
    EXPECT_EQ(network->StartConnect("nowhere.lan", 8080, 500), nullptr);
    EXPECT_EQ(network->StartConnect(std::string_view("127.0.0.1\0x", 11), 8080, 500), nullptr);
}

} // namespace
} // namespace brisvane
