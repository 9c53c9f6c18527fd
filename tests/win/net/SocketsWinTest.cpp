// The WinSock network keeps WinSock started for exactly as long as it lives,
// so the program needs no WSAStartup of its own.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "net/Exchange.h"
#include "net/Sockets.h"
#include "support/faketv/FakeTv.h"

namespace brisvane {
namespace {

bool WinSockUsable()
{
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) return false;
    ::closesocket(probe);
    return true;
}

TEST(SocketsWin, HoldsWinSockForItsLifetime)
{
    // Give up the test main's reference, so that only the network holds one.
    ASSERT_EQ(::WSACleanup(), 0);
    EXPECT_FALSE(WinSockUsable());
    EXPECT_EQ(::WSAGetLastError(), WSANOTINITIALISED);
    {
        const auto network = MakeSystemNetwork();
        EXPECT_TRUE(WinSockUsable());
        {
            test::FakeTv tv("127.2.9.1");
            const std::string request = "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
            EXPECT_EQ(Exchange(*network, tv.Address(), test::FakeTv::DefaultPort, request, ExchangeLimits{}),
                      ExchangeOutcome::Success);
            EXPECT_EQ(tv.Finish().size(), 1u);
        }
        EXPECT_TRUE(WinSockUsable()) << "the fake TV's own reference is gone; the network's remains";
    }
    EXPECT_FALSE(WinSockUsable());

    WSADATA data{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0); // hand the test main its reference back
}

} // namespace
} // namespace brisvane
