// The find session over the network in memory and the test's clock, driven by
// a script of datagrams, fetch answers, connection events and clock steps that
// any host could produce. Whatever arrives: the list stays bounded, lists each
// address once and only addresses that sent something, and the session never
// connects to an address that did not send an answer itself.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "discovery/FindNetwork.h"
#include "discovery/FoundSets.h"
#include "fuzz/FuzzChecks.h"
#include "unit/discovery/FakeFindNetwork.h"

namespace brisvane::fuzz {
namespace {

using test::FakeConnection;
using test::FakeFindNetwork;
using test::ListedInterfaces;
using test::ManualClock;

// Senders a script picks from: loopback hosts, hosts on the LAN interface, the
// PC itself, broadcast, multicast and other addresses no set has.
constexpr const char* Senders[] = {
    "127.0.0.1",    "127.0.0.9",     "127.0.0.10",   "127.255.255.255", "192.168.0.17", "192.168.0.40",
    "192.168.0.41", "192.168.0.255", "192.168.1.40", "0.0.0.9",         "224.0.0.1",    "255.255.255.255",
};
constexpr std::size_t SenderCount = std::size(Senders);

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Ended() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t count)
    {
        count = std::min(count, size_ - at_);
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return bytes;
    }
    // A length of one or two bytes: up to 32 KiB.
    std::size_t Length()
    {
        const std::uint8_t first = Byte();
        return (first & 0x80) != 0 ? (std::size_t{first & 0x7Fu} << 8) | Byte() : first;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string WellFormedAnswer(const std::string& address, std::uint16_t port, std::uint8_t flavour)
{
    const char* const targets[] = {"ST: urn:schemas-udap:service:netrcu:1", "ST: udap:rootservice",
                                   "NT: urn:schemas-udap:service:netrcu:1", "SERVER: Linux UDAP/2.0"};
    std::string answer = "HTTP/1.1 200 OK\r\nLOCATION: http://" + address + ":" + std::to_string(port) + "/d.xml\r\n";
    answer += std::string(targets[flavour % 4]) + "\r\n";
    if ((flavour & 4) != 0) answer += "USN: uuid:same-uuid::x\r\n";
    return answer + "\r\n";
}

std::string DescriptionOf(std::uint8_t flavour)
{
    const std::string body = "<root><device><friendlyName>Set " + std::to_string(flavour) +
                             "</friendlyName><modelName>M</modelName></device></root>";
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string AddressOf(const std::string& target)
{
    return target.substr(0, target.rfind(':'));
}

// The rules that hold after every step.
std::string CheckInvariants(const FindSession& session, const FakeFindNetwork& network,
                            const std::set<std::string>& answeredFrom)
{
    const std::vector<FoundSet>& sets = session.Sets();
    if (sets.size() > FoundSets::MaxSets) return "the list outgrew its limit";
    std::set<std::string> listed;
    for (const FoundSet& set : sets) {
        if (!listed.insert(set.Address).second) return "an address listed twice: " + set.Address;
        if (!answeredFrom.contains(set.Address)) return "listed an address that sent no answer: " + set.Address;
    }
    std::size_t open = 0;
    for (const auto& [target, connection] : network.Connections) {
        if (!answeredFrom.contains(AddressOf(target))) return "connected to a third address: " + target;
        if (connection->Open) ++open;
    }
    if (open > FoundSets::MaxKept) return "more connections open than sets kept";
    if (session.NotListed() > 1000000) return "an absurd count of answers not listed";
    return {};
}

} // namespace

std::string CheckFindSession(const std::uint8_t* data, std::size_t size)
{
    ManualClock clock;
    ListedInterfaces interfaces({{"127.0.0.1", 8}, {"192.168.0.17", 24}});
    auto owned = std::make_unique<FakeFindNetwork>(clock);
    FakeFindNetwork& network = *owned;
    network.NewConnectState = NetStatus::Ok;
    const std::unique_ptr<FindSession> session = MakeFindSession(interfaces, clock, std::move(owned));
    session->Start();

    // Every sender whose datagram held an http:// URL naming itself could be a set.
    std::set<std::string> answeredFrom;
    Script script(data, size);
    for (int step = 0; !script.Ended() && step < 4096; ++step) {
        const std::uint8_t op = script.Byte();
        const std::string sender = Senders[(op >> 4) % SenderCount];
        const std::string onInterface = (op & 0x08) != 0 ? "192.168.0.17" : "127.0.0.1";
        switch (op & 0x07) {
        case 0: { // a datagram of the script's own bytes
            std::string datagram = script.Bytes(script.Length());
            if (datagram.find("http://" + sender) != std::string::npos) answeredFrom.insert(sender);
            network.Interface(onInterface)->Incoming.push_back({std::move(datagram), sender});
            break;
        }
        case 1: { // a well-formed answer
            const std::uint8_t flavour = script.Byte();
            answeredFrom.insert(sender);
            network.Interface(onInterface)
                ->Incoming.push_back(
                    {WellFormedAnswer(sender, static_cast<std::uint16_t>(1 + flavour), flavour), sender});
            break;
        }
        case 2: { // answer bytes on a connection
            const std::size_t index = script.Byte();
            std::string bytes = script.Bytes(script.Length());
            if (index < network.Connections.size()) network.Connections[index].second->Arrived += bytes;
            break;
        }
        case 3: { // a description on a connection
            const std::size_t index = script.Byte();
            if (index < network.Connections.size()) network.Connections[index].second->Arrived += DescriptionOf(op);
            break;
        }
        case 4: { // a connection's state changes
            const std::size_t index = script.Byte();
            const std::uint8_t how = script.Byte();
            if (index >= network.Connections.size()) break;
            FakeConnection& connection = *network.Connections[index].second;
            if (how % 4 == 0) connection.ConnectState = NetStatus::Failed;
            if (how % 4 == 1) connection.PeerClosed = true;
            if (how % 4 == 2) connection.Reset = true;
            if (how % 4 == 3) connection.SendWindow = how / 4;
            break;
        }
        case 5: // time passes
            clock.Advance(std::uint32_t{script.Byte()} * 16);
            break;
        case 6: // a datagram the system dropped
            network.Interface(onInterface)->Incoming.push_back({"", sender, true});
            break;
        default:
            break;
        }
        session->Poll();
        const std::string complaint = CheckInvariants(*session, network, answeredFrom);
        if (!complaint.empty()) return complaint;
    }
    // However it went, the session ends: the search after 3 s, each fetch
    // within its own deadline.
    clock.Advance(FindTimes::SearchMs + 10000);
    session->Poll();
    if (session->Busy()) return "still busy long after every deadline";
    return CheckInvariants(*session, network, answeredFrom);
}

} // namespace brisvane::fuzz
