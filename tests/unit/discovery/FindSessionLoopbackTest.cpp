// The find session on the system's sockets, over loopback with multicast: the
// search leaves from each interface it is given, a set answering from its own
// address is found and described, and a set whose description never comes is
// listed by its address while the other completes. The same test runs natively
// and under Wine, where it proves the WinSock side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "discovery/FindNetwork.h"
#include "discovery/Ssdp.h"
#include "net/GetRequest.h"
#include "support/testnet/Native.h"
#include "udap/UserAgent.h"

#ifndef _WIN32
#include <ifaddrs.h>
#endif

namespace brisvane::test {
namespace {

using net::NativeSocket;
using net::Socket;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string DescriptionPath(UsualDescriptionPath);

bool ToAddress(const std::string& dotted, std::uint16_t port, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return ::inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) == 1;
}

std::string DottedText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr ? text : "";
}

Socket OpenUdp()
{
    const NativeSocket raw = ::socket(AF_INET, SOCK_DGRAM, 0);
#ifdef _WIN32
    if (raw == INVALID_SOCKET) return Socket{};
#else
    if (raw < 0) return Socket{};
#endif
    return Socket(static_cast<std::uintptr_t>(raw));
}

struct Datagram {
    std::string Bytes;
    std::string Sender;
    std::uint16_t SenderPort = 0;
};

// Waits up to `ms` for one datagram.
bool ReceiveDatagram(const Socket& socket, Datagram& datagram, int ms)
{
    if (!net::WaitReadable(socket, ms)) return false;
    std::vector<char> buffer(MaxSsdpAnswerBytes + 1);
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const int got = static_cast<int>(::recvfrom(net::Native(socket), buffer.data(), static_cast<int>(buffer.size()), 0,
                                                reinterpret_cast<sockaddr*>(&from), &fromSize));
    if (got < 0) return false;
    datagram = {std::string(buffer.data(), static_cast<std::size_t>(got)), DottedText(from), ntohs(from.sin_port)};
    return true;
}

bool SendDatagram(const Socket& socket, const std::string& bytes, const std::string& address, std::uint16_t port)
{
    sockaddr_in to{};
    if (!ToAddress(address, port, to)) return false;
    return ::sendto(net::Native(socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<int>(bytes.size());
}

// Port 1900 on every address, joined to the group on loopback, shared with
// any other listener (SO_REUSEADDR), as a television's SSDP socket is.
Socket GroupListener()
{
    Socket socket = OpenUdp();
    const int one = 1;
    sockaddr_in any{};
    ToAddress("0.0.0.0", SsdpPort, any);
    ip_mreq membership{};
    ::inet_pton(AF_INET, std::string(SsdpGroupAddress).c_str(), &membership.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (!socket.Valid() ||
        ::setsockopt(net::Native(socket), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) !=
            0 ||
        ::bind(net::Native(socket), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::setsockopt(net::Native(socket), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                     sizeof membership) != 0) {
        return Socket{};
    }
    return socket;
}

Socket BoundUdp(const std::string& address)
{
    Socket socket = OpenUdp();
    sockaddr_in local{};
    ToAddress(address, 0, local);
    if (!socket.Valid() || ::bind(net::Native(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return Socket{};
    }
    return socket;
}

// Whether a datagram sent to the group through loopback reaches the listener:
// the namespace's loopback needs the multicast flag and a route for the group.
bool MulticastReachesLoopback(const Socket& listener)
{
    Socket probe = OpenUdp();
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.0.0.1", &loopback);
    if (!probe.Valid() || ::setsockopt(net::Native(probe), IPPROTO_IP, IP_MULTICAST_IF,
                                       reinterpret_cast<const char*>(&loopback), sizeof loopback) != 0) {
        return false;
    }
    const std::string token =
        "brisvane multicast probe " + std::to_string(steady_clock::now().time_since_epoch().count());
    if (!SendDatagram(probe, token, std::string(SsdpGroupAddress), SsdpPort)) return false;
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    Datagram datagram;
    while (steady_clock::now() < deadline) {
        if (ReceiveDatagram(listener, datagram, 100) && datagram.Bytes == token) return true;
    }
    return false;
}

#ifndef _WIN32
// Only inside the loopback-only namespace the tests run in: no other interface.
bool OnlyLoopbackIsThere()
{
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) return false;
    bool onlyLoopback = true;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (std::string(entry->ifa_name) != "lo") onlyLoopback = false;
    }
    ::freeifaddrs(first);
    return onlyLoopback;
}
#endif

// Sets up multicast on the namespace's loopback if it is not yet (natively,
// as root, and never outside a loopback-only namespace).
void EnableLoopbackMulticast()
{
#ifndef _WIN32
    if (!OnlyLoopbackIsThere()) return;
    const int ignored = std::system("PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo multicast on 2>/dev/null;"
                                    " ip route add 239.255.255.250/32 dev lo 2>/dev/null");
    (void)ignored;
#endif
}

std::string DescriptionAnswer()
{
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                             "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
                             "<friendlyName>Loopback Lounge</friendlyName><modelName>LB-42</modelName>"
                             "<UDN>uuid:lb-42</UDN></device></root>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// The socket a set answers from, bound to the set's address. Wine binds a UDP
// socket asked for any loopback address but 127.0.0.1 to every address instead,
// so its datagrams leave from 127.0.0.1 and two sets would share one address;
// a raw socket it binds as asked. So under Wine a set answers through a raw
// UDP socket (the namespace's root may open one) and writes the UDP header
// itself (SendAnswer).
Socket AnswererSocket(const std::string& address)
{
#ifdef _WIN32
    const NativeSocket raw = ::socket(AF_INET, SOCK_RAW, IPPROTO_UDP);
    if (raw == INVALID_SOCKET) return Socket{};
    Socket socket(static_cast<std::uintptr_t>(raw));
    sockaddr_in local{};
    if (!ToAddress(address, 0, local) ||
        ::bind(net::Native(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return Socket{};
    }
    return socket;
#else
    return BoundUdp(address);
#endif
}

// Sends one answer from a set's socket (AnswererSocket).
bool SendAnswer(const Socket& answerer, const std::string& bytes, const std::string& address, std::uint16_t port)
{
#ifdef _WIN32
    // The UDP header: from the SSDP port, as a set's answers come; no checksum (0).
    const std::uint16_t length = static_cast<std::uint16_t>(8 + bytes.size());
    const std::uint16_t fields[4] = {htons(SsdpPort), htons(port), htons(length), 0};
    std::string datagram(reinterpret_cast<const char*>(fields), sizeof fields);
    datagram += bytes;
    return SendDatagram(answerer, datagram, address, port);
#else
    return SendDatagram(answerer, bytes, address, port);
#endif
}

// The address an answer from `answerer` really leaves from, which a set's
// LOCATION must name: the set's own, or the sets cannot be told apart.
std::string EffectiveSource(const Socket& answerer)
{
    const Socket receiver = BoundUdp("127.0.0.1");
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (!receiver.Valid() || ::getsockname(net::Native(receiver), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        !SendAnswer(answerer, "where from", "127.0.0.1", ntohs(local.sin_port))) {
        return "";
    }
    Datagram datagram;
    return ReceiveDatagram(receiver, datagram, 5000) ? datagram.Sender : "";
}

// A set on loopback: it answers every search from its own address and either
// serves its description or accepts the connection (its listener's backlog
// does) and never says a word.
struct SetSpec {
    std::string Bind;
    bool Serves = true;
};

struct LoopbackSet {
    bool Serves = true;
    Socket Answerer;
    std::string Address;
    std::uint16_t Port = 0;
    Socket Server;
    std::string Answer;
};

class LoopbackSets {
public:
    LoopbackSets(Socket listener, const std::vector<SetSpec>& specs) : listener_(std::move(listener))
    {
        std::uint16_t port = 18080;
        for (const SetSpec& spec : specs) {
            LoopbackSet set;
            set.Serves = spec.Serves;
            set.Answerer = AnswererSocket(spec.Bind);
            set.Address = set.Answerer.Valid() ? EffectiveSource(set.Answerer) : "";
            set.Port = port++;
            set.Server = net::Listen(set.Address, set.Port);
            set.Answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://" + set.Address + ":" +
                         std::to_string(set.Port) + DescriptionPath +
                         "\r\nSERVER: Linux/2.6 UDAP/2.0 Test/1\r\nST: urn:schemas-udap:service:netrcu:1\r\n\r\n";
            ready_ = ready_ && !set.Address.empty() && set.Server.Valid();
            sets_.push_back(std::move(set));
        }
        if (ready_) thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackSets()
    {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (floodThread_.joinable()) floodThread_.join();
    }

    bool Ready() const { return ready_; }
    const LoopbackSet& Set(std::size_t index) const { return sets_[index]; }

    // Junk datagrams to send around the sets' answers to the next search.
    std::atomic<int> FloodJunk{0};
    std::atomic<int> FloodSent{0};
    std::atomic<bool> FloodOver{false}; // its thread has sent all it was going to

    std::vector<Datagram> Searches() const
    {
        std::lock_guard lock(mutex_);
        return searches_;
    }
    std::string Request() const
    {
        std::lock_guard lock(mutex_);
        return request_;
    }

private:
    void Run()
    {
        while (!stopping_) {
            Datagram datagram;
            if (ReceiveDatagram(listener_, datagram, 5) && datagram.Bytes.rfind("M-SEARCH", 0) == 0) {
                {
                    std::lock_guard lock(mutex_);
                    searches_.push_back(datagram);
                }
                // The first search from 127.0.0.1 meets the flood, if there is one,
                // with the sets' answers in the middle of it. It is sent from a
                // thread of its own: where sending is slow (Wine) the sets still
                // answer the later rounds on time.
                const int flood = datagram.Sender == "127.0.0.1" ? FloodJunk.exchange(0) : 0;
                if (flood > 0) {
                    floodThread_ = std::thread([this, datagram, flood] {
                        Flood(datagram, flood / 2);
                        AnswerAll(datagram);
                        Flood(datagram, flood - flood / 2);
                        FloodOver = true;
                    });
                }
                AnswerAll(datagram);
            }
            for (const LoopbackSet& set : sets_) {
                if (!set.Serves) continue;
                if (Socket connection = net::AcceptPending(set.Server); connection.Valid()) Serve(connection);
            }
        }
    }

    void AnswerAll(const Datagram& search)
    {
        for (const LoopbackSet& set : sets_) SendAnswer(set.Answerer, set.Answer, search.Sender, search.SenderPort);
    }

    // Datagrams that look a little like answers, from another loopback host.
    void Flood(const Datagram& search, int count)
    {
        if (count <= 0) return;
        const Socket junk = BoundUdp("127.0.0.66");
        for (int i = 0; i < count && !stopping_; ++i) {
            const std::string bytes = i % 2 == 0
                                          ? "HTTP/1.1 200 OK\r\nST: junk\r\nX-N: " + std::to_string(i) + "\r\n\r\n"
                                          : "NOTIFY * HTTP/1.1\r\nNT: junk " + std::to_string(i) + "\r\n\r\n";
            if (SendDatagram(junk, bytes, search.Sender, search.SenderPort)) ++FloodSent;
        }
    }

    void Serve(const Socket& connection)
    {
        std::string request;
        char buffer[1024];
        const auto deadline = steady_clock::now() + std::chrono::seconds(10);
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_ && steady_clock::now() < deadline) {
            net::WaitReadable(connection, 10);
            const net::IoResult got = net::ReceiveSome(connection, buffer, sizeof buffer);
            if (got.State == net::IoState::Data) request.append(buffer, got.Size);
            if (got.State == net::IoState::Closed || got.State == net::IoState::Failed) return;
        }
        {
            std::lock_guard lock(mutex_);
            request_ = request;
        }
        net::SendAll(connection, DescriptionAnswer(), stopping_, 10);
    }

    Socket listener_;
    std::vector<LoopbackSet> sets_;
    bool ready_ = true;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Datagram> searches_;
    std::string request_;
    std::thread thread_;
    std::thread floodThread_;
};

class ChosenInterfaces final : public InterfaceSource {
public:
    std::vector<Ipv4Interface> UpIpv4Interfaces() override { return {{"127.0.0.1", 8}, {"127.0.0.2", 8}}; }
};

class FindSessionLoopback : public testing::Test {
protected:
    // Multicast on loopback, and the sets listening and answering.
    void StartSets(const std::vector<SetSpec>& specs)
    {
        Socket listener = GroupListener();
        ASSERT_TRUE(listener.Valid()) << "cannot listen on port 1900 joined to the group";
        if (!MulticastReachesLoopback(listener)) {
            EnableLoopbackMulticast();
            if (!MulticastReachesLoopback(listener)) {
                GTEST_SKIP() << "multicast does not reach loopback here: the namespace needs "
                                "'ip link set lo multicast on; ip route add 239.255.255.250/32 dev lo'";
            }
        }
        sets = std::make_unique<LoopbackSets>(std::move(listener), specs);
        ASSERT_TRUE(sets->Ready()) << "cannot open the loopback sets' sockets";
        session = MakeFindSession(interfaces, SystemSteadyClock());
    }

    // Polls as the window's timer would, until `done` holds; false after 20 s.
    template <typename Done>
    bool PollUntil(Done done)
    {
        const auto deadline = steady_clock::now() + std::chrono::seconds(20);
        while (steady_clock::now() < deadline) {
            session->Poll();
            if (done()) return true;
            std::this_thread::sleep_for(milliseconds(FindSession::PollMs));
        }
        return false;
    }

    const FoundSet* SetAt(const std::string& address) const
    {
        for (const FoundSet& set : session->Sets()) {
            if (set.Address == address) return &set;
        }
        return nullptr;
    }

    // Polls until the session is no longer busy, noting when the set at
    // `address` left Pending.
    steady_clock::time_point SettledAt(const std::string& address, steady_clock::time_point& settled)
    {
        settled = {};
        EXPECT_TRUE(PollUntil([&] {
            const FoundSet* set = SetAt(address);
            if (set && set->Description != DescriptionState::Pending && settled == steady_clock::time_point{}) {
                settled = steady_clock::now();
            }
            return !session->Busy();
        })) << "the session stayed busy";
        return settled;
    }

    net::NetSession netSession;
    ChosenInterfaces interfaces;
    std::unique_ptr<LoopbackSets> sets;
    std::unique_ptr<FindSession> session;
};

TEST_F(FindSessionLoopback, TheSearchLeavesFromEachInterface)
{
    StartSets({});
    if (IsSkipped()) return;
    const std::vector<std::string> searches = {
        MSearchRequest(UdapSearchTarget), MSearchRequest(RootServiceSearchTarget), MSearchRequest(AllSearchTarget)};
    session->Start();
    // Every group search from both source addresses.
    const auto seenFromBoth = [&] {
        int seen = 0;
        for (const std::string source : {"127.0.0.1", "127.0.0.2"}) {
            for (const std::string& search : searches) {
                for (const Datagram& datagram : sets->Searches()) {
                    if (datagram.Sender == source && datagram.Bytes == search) {
                        ++seen;
                        break;
                    }
                }
            }
        }
        return seen == 6;
    };
    ASSERT_TRUE(PollUntil(seenFromBoth)) << "searches seen: " << sets->Searches().size();
    for (const Datagram& datagram : sets->Searches()) {
        EXPECT_NE(std::find(searches.begin(), searches.end(), datagram.Bytes), searches.end()) << datagram.Bytes;
    }
}

// UDP 1990 on every address, as a set that answers broadcast searches listens.
Socket BroadcastListener()
{
    Socket socket = OpenUdp();
    const int one = 1;
    sockaddr_in any{};
    ToAddress("0.0.0.0", BSearchPort, any);
    if (!socket.Valid() ||
        ::setsockopt(net::Native(socket), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one) !=
            0 ||
        ::bind(net::Native(socket), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        return Socket{};
    }
    return socket;
}

TEST_F(FindSessionLoopback, TheBroadcastSearchesReachPort1990OfLoopback)
{
    const Socket listener = BroadcastListener();
    ASSERT_TRUE(listener.Valid()) << "cannot listen on UDP port 1990";
    session = MakeFindSession(interfaces, SystemSteadyClock());
    session->Start();
    // Each B-SEARCH once per interface, to 127.255.255.255: two of each.
    const std::vector<std::string> searches = {BSearchRequest(RootServiceSearchTarget),
                                               BSearchRequest(UdapSearchTarget)};
    std::vector<int> seen(searches.size(), 0);
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    while (steady_clock::now() < deadline && (seen[0] < 2 || seen[1] < 2)) {
        session->Poll();
        Datagram datagram;
        if (!ReceiveDatagram(listener, datagram, FindSession::PollMs)) continue;
        const auto found = std::find(searches.begin(), searches.end(), datagram.Bytes);
        ASSERT_NE(found, searches.end()) << datagram.Bytes;
        ++seen[static_cast<std::size_t>(found - searches.begin())];
    }
    EXPECT_GE(seen[0], 2);
    EXPECT_GE(seen[1], 2);
}

TEST_F(FindSessionLoopback, FindsASetWithItsNameAndModel)
{
    StartSets({{"127.0.42.5", true}});
    if (IsSkipped()) return;
    const LoopbackSet& served = sets->Set(0);
    const auto start = steady_clock::now();
    session->Start();
    steady_clock::time_point describedAt;
    SettledAt(served.Address, describedAt);
    std::cout << "set's line complete (name and model) "
              << std::chrono::duration_cast<milliseconds>(describedAt - start).count() << " ms after Start"
              << std::endl;

    ASSERT_EQ(session->Sets().size(), 1u);
    const FoundSet* described = SetAt(served.Address);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->Description, DescriptionState::Read);
    EXPECT_EQ(described->Name, "Loopback Lounge");
    EXPECT_EQ(described->Model, "LB-42");
    EXPECT_EQ(described->DescriptionPort, served.Port);
    EXPECT_EQ(sets->Request(), WireGetRequest(served.Address, served.Port, DescriptionPath, UdapUserAgent));
}

TEST_F(FindSessionLoopback, ASilentSetIsListedByAddressAfterTheLimit)
{
    StartSets({{"127.0.42.6", false}});
    if (IsSkipped()) return;
    const auto start = steady_clock::now();
    session->Start();
    steady_clock::time_point failedAt;
    SettledAt(sets->Set(0).Address, failedAt);

    ASSERT_EQ(session->Sets().size(), 1u);
    EXPECT_EQ(session->Sets()[0].Address, sets->Set(0).Address);
    EXPECT_EQ(session->Sets()[0].Description, DescriptionState::Failed);
    EXPECT_TRUE(session->Sets()[0].Name.empty());
    EXPECT_GE(failedAt - start, milliseconds(500));
    EXPECT_LT(failedAt - start, std::chrono::seconds(10));
}

TEST_F(FindSessionLoopback, ASilentSetHoldsUpOnlyItsOwnLine)
{
    StartSets({{"127.0.42.5", true}, {"127.0.42.6", false}});
    if (IsSkipped()) return;
    ASSERT_NE(sets->Set(0).Address, sets->Set(1).Address) << "two sets need two addresses";
    const auto start = steady_clock::now();
    session->Start();
    steady_clock::time_point describedAt;
    steady_clock::time_point failedAt;
    ASSERT_TRUE(PollUntil([&] {
        const FoundSet* described = SetAt(sets->Set(0).Address);
        const FoundSet* silent = SetAt(sets->Set(1).Address);
        if (described && described->Description != DescriptionState::Pending &&
            describedAt == steady_clock::time_point{})
            describedAt = steady_clock::now();
        if (silent && silent->Description != DescriptionState::Pending && failedAt == steady_clock::time_point{})
            failedAt = steady_clock::now();
        return !session->Busy();
    })) << "the session stayed busy";

    ASSERT_EQ(session->Sets().size(), 2u);
    EXPECT_EQ(SetAt(sets->Set(0).Address)->Description, DescriptionState::Read);
    EXPECT_EQ(SetAt(sets->Set(0).Address)->Name, "Loopback Lounge");
    EXPECT_EQ(SetAt(sets->Set(1).Address)->Description, DescriptionState::Failed);
    EXPECT_LT(describedAt, failedAt);
    EXPECT_GE(failedAt - start, milliseconds(500));
    EXPECT_LT(failedAt - start, std::chrono::seconds(10));
}

// The system's network, counting the datagrams the session reads.
class ReadCountingNetwork final : public Network {
public:
    explicit ReadCountingNetwork(std::atomic<int>& read) : read_(read) {}

    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view address) override
    {
        std::unique_ptr<SearchSocket> socket = system_->OpenSearchSocket(address);
        return socket ? std::make_unique<Counted>(std::move(socket), read_) : nullptr;
    }
    std::unique_ptr<TcpSocket> StartConnect(std::string_view address, std::uint16_t port,
                                            std::uint32_t connectMs) override
    {
        return system_->StartConnect(address, port, connectMs);
    }

private:
    class Counted final : public SearchSocket {
    public:
        Counted(std::unique_ptr<SearchSocket> inner, std::atomic<int>& read) : inner_(std::move(inner)), read_(read) {}
        bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) override
        {
            return inner_->SendTo(datagram, address, port);
        }
        DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) override
        {
            const DatagramStatus status = inner_->Receive(buffer, size, sender);
            if (status != DatagramStatus::None) ++read_;
            return status;
        }

    private:
        std::unique_ptr<SearchSocket> inner_;
        std::atomic<int>& read_;
    };

    std::unique_ptr<Network> system_ = MakeSystemNetwork();
    std::atomic<int>& read_;
};

// The receive queue the system grants a search socket's size of request
// (Linux reports twice the bytes it accounts for).
int GrantedReceiveBuffer()
{
    Socket socket = OpenUdp();
    const int wanted = FindTimes::ReceiveBufferBytes;
    ::setsockopt(net::Native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&wanted), sizeof wanted);
#ifdef SO_RCVBUFFORCE
    ::setsockopt(net::Native(socket), SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
#endif
    int granted = 0;
    socklen_t size = sizeof granted;
    ::getsockopt(net::Native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &size);
    return granted;
}

TEST_F(FindSessionLoopback, ASetIsListedWithinTheSearchThroughAFloodOfTwentyThousandJunkDatagrams)
{
    StartSets({{"127.0.42.5", true}});
    if (IsSkipped()) return;
    std::atomic<int> read{0};
    session = MakeFindSession(interfaces, SystemSteadyClock(), std::make_unique<ReadCountingNetwork>(read));
    constexpr int Junk = 20000;
    sets->FloodJunk = Junk;
    const auto start = steady_clock::now();
    session->Start();
    steady_clock::time_point listedAt;
    const bool listed = PollUntil([&] {
        if (listedAt == steady_clock::time_point{} && SetAt(sets->Set(0).Address) != nullptr) {
            listedAt = steady_clock::now();
        }
        return !session->Busy();
    });
    // On a slow machine (Wine) the flood's thread may still be sending when the
    // search is over: the count is read once it has finished.
    const auto floodDeadline = steady_clock::now() + std::chrono::seconds(60);
    while (!sets->FloodOver && steady_clock::now() < floodDeadline) std::this_thread::sleep_for(milliseconds(10));
    const auto ms = [](auto duration) { return std::chrono::duration_cast<milliseconds>(duration).count(); };
    std::cout << "flood: " << sets->FloodSent << " junk datagrams sent, " << read
              << " datagrams read by the session, receive buffer granted " << GrantedReceiveBuffer()
              << " bytes, set listed " << (listedAt == steady_clock::time_point{} ? -1 : ms(listedAt - start))
              << " ms after Start" << std::endl;
    ASSERT_TRUE(listed) << "the session stayed busy";
    ASSERT_TRUE(sets->FloodOver) << "the flood was still being sent a minute after the search";
    EXPECT_GE(sets->FloodSent, Junk / 2) << "the flood was not sent";
    ASSERT_NE(listedAt, steady_clock::time_point{}) << "the set was never listed";
    EXPECT_LT(listedAt - start, milliseconds(FindTimes::SearchMs));
    const FoundSet* found = SetAt(sets->Set(0).Address);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name, "Loopback Lounge");
    EXPECT_EQ(session->Sets().size(), 1u);
}

// Inside the test namespace loopback is the only interface, and it is up: a
// search that left it out would find nothing here.
TEST(SystemInterfaces, ListLoopbackAmongTheAddressesThatAreUpWithItsPrefix)
{
    const std::vector<Ipv4Interface> interfaces = SystemInterfaces().UpIpv4Interfaces();
    const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                       [](const Ipv4Interface& up) { return up.Address == "127.0.0.1"; });
    ASSERT_NE(loopback, interfaces.end());
    EXPECT_EQ(loopback->PrefixLength, 8);
    for (const Ipv4Interface& up : interfaces) {
        sockaddr_in parsed{};
        EXPECT_TRUE(ToAddress(up.Address, 0, parsed)) << up.Address;
        EXPECT_GE(up.PrefixLength, 0);
        EXPECT_LE(up.PrefixLength, 32);
    }
}

} // namespace
} // namespace brisvane::test
