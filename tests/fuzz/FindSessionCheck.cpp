// The find session and the Find window's rules over the network in memory and
// the test's clock, driven by a script of datagrams, fetch answers, connection
// events, clock steps and clicks on the list that any host and any user could
// produce. Whatever arrives: the list stays bounded, lists each address once
// and only addresses that sent something, and its lines never move; the
// session never connects to an address that did not send an answer itself,
// nor to a place where no set serves its description; a set that answers
// with the usual place and serves its description there is listed; and "Use
// as TV n" asks the set of the line that was clicked, no other.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/FindNetwork.h"
#include "discovery/FoundSets.h"
#include "discovery/Ssdp.h"
#include "finder/FindFlow.h"
#include "fuzz/FuzzChecks.h"
#include "unit/discovery/ListedInterfaces.h"

namespace brisvane::fuzz {
namespace {

using test::FakeConnection;
using test::FakeNetwork;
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

// Places an answer may name: the usual one, others a set may use, and places
// no set serves its description from.
struct Place {
    std::uint16_t Port;
    const char* Path;
};
constexpr Place Places[] = {
    {8080, "/udap/api/data?target=netrcu.xml"},
    {80, "/udap/api/data?target=netrcu.xml"},
    {1024, "/udap/api/data?target=other.xml"},
    {49152, "/udap/api/data?target=a"},
    {8081, "/udap/api/data?target=netrcu.xml"},
    {22, "/udap/api/data?target=netrcu.xml"},
    {443, "/udap/api/data?target=netrcu.xml"},
    {1023, "/udap/api/data?target=netrcu.xml"},
    {8080, "/"},
    {8080, "/cgi-bin/reboot?now=1"},
    {80, "/udap/description.xml"},
    {8080, "/udap/api/data?target=a&b=c"},
    {1, "/d"},
    {65535, "/udap/api/data?target=-"},
    {8080, "/udap/api/data?target=x/../y"},
    {2869, "/udap/api/data?target=netrcu.xml"},
};

std::string WellFormedAnswer(const std::string& address, const Place& place, std::uint8_t flavour)
{
    const char* const targets[] = {"ST: urn:schemas-udap:service:netrcu:1", "ST: udap:rootservice",
                                   "NT: urn:schemas-udap:service:netrcu:1", "SERVER: Linux UDAP/2.0"};
    std::string answer =
        "HTTP/1.1 200 OK\r\nLOCATION: http://" + address + ":" + std::to_string(place.Port) + place.Path + "\r\n";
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

std::uint16_t PortOf(const std::string& target)
{
    return static_cast<std::uint16_t>(std::stoul(target.substr(target.rfind(':') + 1)));
}

// The address a line of the list starts with.
std::string AddressOfLine(const std::string& line)
{
    return line.substr(0, line.find(','));
}

// The remote beside the window: its profiles, and the sets asked to show their key.
struct RecordingHost final : FindHost {
    TvProfiles Profiles;
    std::vector<std::string> Asked;
    [[nodiscard]] const TvProfiles& CurrentProfiles() const override { return Profiles; }
    bool ShowKeyAt(const std::string& address) override
    {
        Asked.push_back(address);
        return Asked.size() % 2 == 0;
    }
};

// The rules that hold after every step.
std::string CheckInvariants(const FindSession& session, const FakeNetwork& network,
                            const std::set<std::string>& answeredFrom, std::vector<std::string>& listedBefore)
{
    const std::vector<FoundSet>& sets = session.Sets();
    if (sets.size() > FoundSets::MaxListed) return "the list outgrew its limit";
    std::set<std::string> listed;
    std::vector<std::string> addresses;
    for (const FoundSet& set : sets) {
        if (!listed.insert(set.Address).second) return "an address listed twice: " + set.Address;
        if (!answeredFrom.contains(set.Address)) return "listed an address that sent no answer: " + set.Address;
        addresses.push_back(set.Address);
    }
    if (addresses.size() < listedBefore.size() ||
        !std::equal(listedBefore.begin(), listedBefore.end(), addresses.begin())) {
        return "a line of the list moved or left it";
    }
    listedBefore = std::move(addresses);
    std::size_t open = 0;
    for (const auto& [target, connection] : network.Connections) {
        if (!answeredFrom.contains(AddressOf(target))) return "connected to a third address: " + target;
        const std::uint16_t port = PortOf(target);
        if (port != 80 && port < 1024) return "connected to a port no set serves its description on: " + target;
        const std::string& request = connection->Received;
        const std::size_t pathEnd = request.find(' ', 4);
        if (!request.empty() && (!request.starts_with("GET ") || pathEnd == std::string::npos ||
                                 !IsDescriptionLocation(port, request.substr(4, pathEnd - 4)))) {
            return "fetched a place where no set serves its description: " + target;
        }
        if (connection->Open) ++open;
    }
    if (open > FoundSets::MaxKept * (FoundSets::MaxPlacesPerSet + 1)) return "more connections open than places kept";
    if (session.NotListed() > 1000000) return "an absurd count of answers not listed";
    return {};
}

std::size_t ConnectionsTo(const FakeNetwork& network, const std::string& target)
{
    return static_cast<std::size_t>(std::count_if(network.Connections.begin(), network.Connections.end(),
                                                  [&](const auto& entry) { return entry.first == target; }));
}

const FoundSet* ListedAt(const FindSession& session, const std::string& address)
{
    for (const FoundSet& set : session.Sets()) {
        if (set.Address == address) return &set;
    }
    return nullptr;
}

// A set at `sender` answers with the usual place and serves its description
// there at once. Unless its usual place was fetched before (and may have
// failed), the search is over or no set can have that address, it is fetched
// there and listed with its name.
std::string DescribesItself(FindSession& session, FindFlow& flow, FakeNetwork& network, ManualClock& clock,
                            const std::string& sender, const std::string& onInterface, std::uint8_t flavour)
{
    const Place& usual = Places[0];
    const std::string target = sender + ":" + std::to_string(usual.Port);
    const std::size_t before = ConnectionsTo(network, target);
    const bool searching = session.Searching();
    const FoundSet* known = ListedAt(session, sender);
    const bool readBefore = known != nullptr && known->Description == DescriptionState::Read;
    network.Interface(onInterface)->Incoming.push_back({WellFormedAnswer(sender, usual, flavour), sender});
    flow.Poll(clock.Now());
    if (ConnectionsTo(network, target) == before) {
        const std::string_view from(sender);
        const bool couldBeASet = onInterface == "127.0.0.1" ? from.starts_with("127.0.0.")
                                                            : from.starts_with("192.168.0.") &&
                                                                  from != "192.168.0.17" && from != "192.168.0.255";
        if (before == 0 && searching && !readBefore && couldBeASet) {
            return "the usual place of a set was never fetched: " + target;
        }
        return {};
    }
    const auto fetch = std::find_if(network.Connections.rbegin(), network.Connections.rend(),
                                    [&](const auto& entry) { return entry.first == target; });
    FakeConnection& connection = *fetch->second;
    connection.ConnectState = NetStatus::Ok;
    connection.Arrived += DescriptionOf(flavour);
    flow.Poll(clock.Now());
    const FoundSet* listed = ListedAt(session, sender);
    if (listed == nullptr) return "a set that described itself is not listed: " + sender;
    if (listed->Description != DescriptionState::Read) return "a set that described itself is not described: " + sender;
    return {};
}

// The user clicks line `line` of the list as shown and presses "Use as TV n".
std::string ClickUseAs(FindFlow& flow, RecordingHost& host, std::size_t line, int tv)
{
    const std::vector<std::string> shown = flow.ShownLines();
    const std::size_t asked = host.Asked.size();
    flow.UseAsTv(tv, line < shown.size() ? std::optional<std::size_t>(line) : std::nullopt);
    if (line >= shown.size()) return host.Asked.size() == asked ? std::string() : "asked a set for no line";
    const std::string clicked = AddressOfLine(shown[line]);
    if (host.Asked.size() != asked + 1) return "no set asked for the line clicked: " + clicked;
    if (host.Asked.back() != clicked) return "asked " + host.Asked.back() + " for the line of " + clicked;
    const std::optional<FoundChoice> choice = flow.Confirm("1234");
    if (!choice || choice->Tv != tv || choice->Profile.IpAddress != clicked)
        return "the choice is not the line clicked";
    return {};
}

} // namespace

std::string CheckFindSession(const std::uint8_t* data, std::size_t size)
{
    ManualClock clock;
    ListedInterfaces interfaces({{"127.0.0.1", 8}, {"192.168.0.17", 24}});
    auto owned = std::make_unique<FakeNetwork>(clock);
    FakeNetwork& network = *owned;
    network.NewConnectState = NetStatus::Ok;
    const std::unique_ptr<FindSession> session = MakeFindSession(interfaces, clock, std::move(owned));
    RecordingHost host;
    FindFlow flow(*session, host);
    flow.Search();

    // Every sender whose datagram held an http:// URL naming itself could be a set.
    std::set<std::string> answeredFrom;
    std::vector<std::string> listedBefore;
    Script script(data, size);
    for (int step = 0; !script.Ended() && step < 4096; ++step) {
        const std::uint8_t op = script.Byte();
        const std::string sender = Senders[(op >> 4) % SenderCount];
        const std::string onInterface = (op & 0x08) != 0 ? "192.168.0.17" : "127.0.0.1";
        std::string complaint;
        switch (op & 0x07) {
        case 0: { // a datagram of the script's own bytes
            std::string datagram = script.Bytes(script.Length());
            if (datagram.find("http://" + sender) != std::string::npos) answeredFrom.insert(sender);
            network.Interface(onInterface)->Incoming.push_back({std::move(datagram), sender});
            break;
        }
        case 1: { // a well-formed answer naming one of the places
            const std::uint8_t flavour = script.Byte();
            const Place& place = Places[script.Byte() % std::size(Places)];
            answeredFrom.insert(sender);
            network.Interface(onInterface)->Incoming.push_back({WellFormedAnswer(sender, place, flavour), sender});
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
        case 6: { // a datagram the system dropped, or a click on a line and "Use as TV n"
            const std::uint8_t what = script.Byte();
            if ((what & 1) == 0) {
                network.Interface(onInterface)->Incoming.push_back({"", sender, true});
            } else {
                complaint = ClickUseAs(flow, host, what >> 2, (what & 2) != 0 ? 2 : 1);
            }
            break;
        }
        default: // a set answers with its usual place and describes itself at once
            answeredFrom.insert(sender);
            complaint = DescribesItself(*session, flow, network, clock, sender, onInterface, script.Byte());
            break;
        }
        if (!complaint.empty()) return complaint;
        flow.Poll(clock.Now());
        complaint = CheckInvariants(*session, network, answeredFrom, listedBefore);
        if (!complaint.empty()) return complaint;
    }
    // However it went, the session ends: the search after 3 s, each fetch
    // within its own deadline.
    clock.Advance(FindTimes::SearchMs + 10000);
    flow.Poll(clock.Now());
    if (session->Busy()) return "still busy long after every deadline";
    return CheckInvariants(*session, network, answeredFrom, listedBefore);
}

} // namespace brisvane::fuzz
