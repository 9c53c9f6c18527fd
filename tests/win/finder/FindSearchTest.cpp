// The "Find televisions" window over a real search: given two interfaces, a
// search leaves from each, as a listener in the SSDP group sees it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "discovery/FindSession.h"
#include "discovery/Ssdp.h"
#include "finder/FindForm.h"
#include "support/window/OpenForms.h"
#include "support/window/RemoteHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

// Opens the Find window over a session from MakeFindSession and checks at the receiving end that a
// search leaves from both addresses it was given. TwoInterfaces offers two loopback addresses, so
// a datagram's source address tells which interface sent it. GroupListener has to join before the
// window opens, because a datagram sent to the group earlier would be missed. While the window is
// up the script gathers source addresses into a set, then posts Escape; the comparison runs after
// the modal call returns.
class TwoInterfaces final : public InterfaceSource {
public:
    std::vector<Ipv4Interface> UpIpv4Interfaces() override { return {{"127.0.0.1", 8}, {"127.0.0.2", 8}}; }
};

// A UDP socket in the SSDP group on loopback, as a television listens.
class GroupListener {
public:
    // A failure at any step leaves joined_ false instead of throwing, so the test can stop with
    // the socket error in its message.
    GroupListener()
    {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (socket_ == INVALID_SOCKET) return;
        BOOL reuse = TRUE;
        // Has to come before bind: it lets this socket share the SSDP port with another one
        // already bound on the machine.
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(SsdpPort);
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq group{};
        inet_pton(AF_INET, std::string(SsdpGroupAddress).c_str(), &group.imr_multiaddr);
        inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
        joined_ = bind(socket_, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0 &&
                  setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&group),
                             sizeof group) == 0;
    }
    ~GroupListener()
    {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    // A copy would close the same socket a second time.
    GroupListener(const GroupListener&) = delete;
    GroupListener& operator=(const GroupListener&) = delete;

    [[nodiscard]] bool Joined() const { return joined_; }

    // The source addresses of the M-SEARCH datagrams that arrive within `bound`,
    // until every one of `wanted` has been seen.
    std::set<std::string> SearchesFrom(const std::set<std::string>& wanted, std::chrono::milliseconds bound)
    {
        std::set<std::string> seen;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!std::includes(seen.begin(), seen.end(), wanted.begin(), wanted.end()) &&
               std::chrono::steady_clock::now() < deadline) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_, &readable);
            // 100 ms, so the deadline is looked at again even when nothing arrives; select alters
            // the set and it is refilled on each pass.
            timeval wait{0, 100000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
            char buffer[2048];
            sockaddr_in from{};
            int fromSize = sizeof from;
            const int got = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            // Other SSDP messages share the group, so only datagrams that begin with the search
            // line count.
            if (got <= 0 || std::string(buffer, static_cast<std::size_t>(got)).rfind("M-SEARCH * HTTP/1.1\r\n", 0) != 0)
                continue;
            char address[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            seen.insert(address);
        }
        return seen;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    bool joined_ = false;
};

TEST(FindSearchWindow, TheWindowGivenTwoInterfacesSendsASearchFromEach)
{
    TwoInterfaces interfaces;
    Win32Clock clock;
    Remote remote("127.0.63.1");
    // The factory holds references to interfaces and clock; both are declared before remote and so
    // outlive it.
    remote.FindSessions = [&] { return MakeFindSession(interfaces, clock); };
    remote.Start();
    GroupListener listener;
    ASSERT_TRUE(listener.Joined()) << "cannot join the SSDP group on loopback: " << WSAGetLastError();
    std::set<std::string> seen;
    remote.DriveModal([&] { ui::Application::Instance().Guard([&] { remote.Form().OpenFind(); }); }, "TFormFind",
                      [&](HWND window) {
                          seen = listener.SearchesFrom({"127.0.0.1", "127.0.0.2"}, std::chrono::seconds(20));
                          PostKeyPress(window, VK_ESCAPE);
                      });
    EXPECT_EQ(seen, (std::set<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_EQ(FindOpenForm<TFormFind>(), nullptr);
}

} // namespace
} // namespace brisvane::test
