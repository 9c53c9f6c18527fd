/*
 * Runs the simulated television as one poll loop over a TCP listener, its connections, two SSDP
 * sockets and an optional page. Start opens everything, Run loops until the stop descriptor fires,
 * and Finish closes down. A connection is read until its request is complete, Decide then counts,
 * records and logs it and saves the state, and the answer leaves at once or after a delay.
 * Searches go a separate way: TakeSearch queues them in pending_ and SendDueAnswers sends them
 * when their random wait is over. The helpers that serve a connection return false when it is to
 * be closed, and Run then erases it.
 */
#include "tools/tvsim/Server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "tools/tvsim/LogText.h"

namespace tvsim {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t MaxConnections = 256;
// Connections one client address may hold at once; more are closed as they
// come, so that one host cannot take every slot (the listener is always
// served: a full house closes newcomers instead of leaving them waiting).
constexpr std::size_t MaxConnectionsPerClient = 16;
// Connections taken from the listener per turn of the loop, so that a flood of
// them leaves the loop free for the others.
constexpr int MaxAcceptsPerPass = 64;
constexpr auto WriteLimit = 10s; // for the answer to leave
// How long a silent set keeps a connection after the request at most, bytes
// from the client or not (at least twice the idle limit).
constexpr auto SilentLifetime = 60s;
// After the answer the set reads on until the client closes, so that late
// bytes do not turn its close into a reset that could eat the answer.
constexpr auto Linger = 2s;
constexpr int Backlog = 64;
// Searches beyond this many waiting answers are dropped: a flood of searches
// must not grow the set without bound, and one sender cannot take them all
// (a search of the remote sends five datagrams per round, three rounds).
constexpr std::size_t MaxPendingAnswers = 256;
// One search of the remote is 5 x 3 = 15 datagrams, so a full search from one address still fits
// under this limit.
constexpr std::size_t MaxPendingPerSender = 16;
// A datagram of exactly this size is still read; one byte more and ReadSearches skips it.
constexpr std::size_t MaxDatagram = 8192;
// Datagrams read from one SSDP socket per turn of the loop: a flood of them
// waits in the socket's buffer (and overflows there) while the connections
// are served.
constexpr int MaxDatagramsPerPass = 32;
// A search target is shown up to this many bytes in a log line.
constexpr std::size_t MaxTargetShown = 200;

std::string Endpoint(const sockaddr_in& peer)
{
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &peer.sin_addr, text.data(), text.size()) == nullptr) return "?";
    return std::string(text.data()) + ":" + std::to_string(ntohs(peer.sin_port));
}

std::string SystemWord()
{
    utsname names{};
    if (::uname(&names) != 0) return "Linux";
    return std::string("Linux/") + names.release;
}

// An Uuid from the options wins; otherwise it is derived from address and port, so two sets on one
// host that differ in port are told apart by what goes into it.
Identity MakeIdentity(const Options& options)
{
    return Identity{
        options.Address,       options.Port,  options.Uuid.value_or(StableUuid(options.Address, options.Port)),
        FriendlyName(options), options.Model, SystemWord()};
}

// Leaves the port out, unlike Endpoint, because AcceptAll compares this text to count the
// connections of one host, and each of those comes from a different port.
std::string PeerAddress(const sockaddr_in& peer)
{
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &peer.sin_addr, text.data(), text.size()) == nullptr) return "?";
    return text.data();
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

std::string Prefix(const Options& options)
{
    std::string prefix = "[tvsim " + options.Address;
    if (options.Port != 8080) prefix += ":" + std::to_string(options.Port);
    return prefix + "]";
}

// Where the set hears searches, for its first lines.
std::string DescribeSearchPorts(AnsweredWays ways)
{
    const std::string group = std::string(SsdpGroup) + ":" + std::to_string(SsdpPort);
    const std::string broadcast = "UDP " + std::to_string(BroadcastSearchPort);
    switch (ways) {
    case AnsweredWays::Multicast:
        return group;
    case AnsweredWays::Broadcast:
        return broadcast;
    case AnsweredWays::Both:
        break;
    }
    return group + " and " + broadcast;
}

std::string_view WayName(SearchWay way)
{
    return way == SearchWay::Broadcast ? "broadcast search" : "search";
}

std::string DescribeAnswerMode(const Options& options)
{
    // The tests run in the same order as the answer modes take effect, so the first line of the
    // log names the mode that really applies.
    const AnswerMode& mode = options.Mode;
    std::string text = mode.Silent        ? "never answers"
                       : mode.CloseOnly   ? "closes without answer"
                       : mode.FixedStatus ? "answers every request with " + std::to_string(*mode.FixedStatus)
                                          : "answers like a television";
    if (options.DelayMs > 0) text += " after " + std::to_string(options.DelayMs) + " ms";
    return text;
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order here. prefix_
// and identity_ read options_, and description_ reads identity_, so the declarations must keep
// that order.
Server::Server(Options options, std::string pairingKey)
    : options_(std::move(options)), tv_(std::move(pairingKey)), prefix_(Prefix(options_)),
      identity_(MakeIdentity(options_)), description_(DescriptionDocument(identity_)), random_(std::random_device{}()),
      started_(Clock::now())
{
}

// Opens the sockets and files in turn and stops at the first failure, with the reason in error.
// Run must not be called unless this returned true.
bool Server::Start(std::string& error)
{
    // Non-blocking, because AcceptAll keeps accepting until the call fails; a blocking listener
    // would stall the whole loop once the queue is empty.
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener_) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a test start a new set on an address that one just left.
    const int yes = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.Port);
    if (inet_pton(AF_INET, options_.Address.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.Address;
        return false;
    }
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), Backlog) != 0) {
        error = options_.Address + ":" + std::to_string(options_.Port) + ": " + std::strerror(errno);
        return false;
    }

    if (options_.Ssdp && !StartSsdp(error)) return false;
    if (!options_.RecordPath.empty()) {
        // Append mode keeps the frames of earlier runs. Their numbers and times start anew with
        // each Server, so a file may hold request 1 more than once.
        record_.open(options_.RecordPath, std::ios::binary | std::ios::app);
        if (!record_) {
            error = "cannot open " + options_.RecordPath;
            return false;
        }
    }
    if (options_.Page) {
        // The callback holds this, so the Server must stay at its address as long as the page can
        // call it.
        page_ = std::make_unique<PageServer>(prefix_, identity_, [this](const std::string& line) { Print(line); });
        if (!page_->Start(*options_.Page, error)) return false;
    }
    // The state file first: whoever waits for the "listening" line may read it at once.
    SaveState();
    Print(prefix_ + " listening on " + options_.Address + ":" + std::to_string(options_.Port) + ", pairing key " +
          tv_.PairingKey() + ", " + DescribeAnswerMode(options_) + " -> " + tv_.Summary());
    if (options_.Ssdp)
        Print(prefix_ + " answers SSDP searches on " + DescribeSearchPorts(options_.SsdpAnswers) +
              " as uuid:" + identity_.Uuid + ", \"" + identity_.Name + "\", model \"" + identity_.Model +
              "\", from senders in " + network_.Text());
    if (page_) Print(prefix_ + " shows its screen on " + page_->Where());
    return true;
}

namespace {

// The machine's IPv4 interface addresses with their prefix lengths.
std::vector<Ipv4Network> InterfaceNetworks()
{
    std::vector<Ipv4Network> networks;
    ifaddrs* all = nullptr;
    // On failure the list is empty, and NetworkOf has to do with the address alone.
    if (::getifaddrs(&all) != 0) return networks;
    for (const ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs also lists interfaces without an address and those of other families, whose
        // sockaddr must not be read as sockaddr_in.
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        networks.push_back({address, std::popcount(mask)});
    }
    ::freeifaddrs(all);
    return networks;
}

} // namespace

// Sets up three UDP sockets: one hears the multicast group, one hears broadcasts, and one sends
// the answers. Both listening sockets are opened whatever SsdpAnswers says, so that a search on a
// way the set does not answer can still be logged.
bool Server::StartSsdp(std::string& error)
{
    in_addr own{};
    in_addr group{};
    inet_pton(AF_INET, options_.Address.c_str(), &own);
    inet_pton(AF_INET, std::string(SsdpGroup).c_str(), &group);
    // Addresses are in host byte order from here on; TakeSearch converts the sender in the same
    // way before it asks network_.
    network_ = NetworkOf(ntohl(own.s_addr), InterfaceNetworks());
    // Reads errno when called, so it has to follow the failed call directly, before another system
    // call can overwrite it.
    const auto fail = [&error](std::string what) {
        error = "SSDP: " + what + ": " + std::strerror(errno);
        return false;
    };

    ssdpGroup_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!ssdpGroup_) return fail("socket");
    // Several sets on one host all hear the group.
    const int yes = 1;
    ::setsockopt(ssdpGroup_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(ssdpGroup_.get(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in groupPort{};
    groupPort.sin_family = AF_INET;
    groupPort.sin_port = htons(SsdpPort);
    groupPort.sin_addr = group; // only what is sent to the group, no unicast to port 1900
    if (::bind(ssdpGroup_.get(), reinterpret_cast<const sockaddr*>(&groupPort), sizeof groupPort) != 0)
        return fail(std::string(SsdpGroup) + ":" + std::to_string(SsdpPort));
    ip_mreq membership{};
    membership.imr_multiaddr = group;
    // Joins on the interface that holds the set's own address. Left at zero, the system would pick
    // an interface, perhaps one on another network.
    membership.imr_interface = own;
    if (::setsockopt(ssdpGroup_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
        return fail("joining " + std::string(SsdpGroup) + " on " + options_.Address);

    // Broadcasts go to every socket bound to the port with address reuse, so
    // that several sets on one host each hear every broadcast search.
    ssdpBroadcast_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!ssdpBroadcast_) return fail("socket");
    ::setsockopt(ssdpBroadcast_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(ssdpBroadcast_.get(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in broadcastPort{};
    broadcastPort.sin_family = AF_INET;
    broadcastPort.sin_port = htons(BroadcastSearchPort);
    // Bound to any address because on Linux a socket bound to one unicast address does not receive
    // broadcasts.
    broadcastPort.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(ssdpBroadcast_.get(), reinterpret_cast<const sockaddr*>(&broadcastPort), sizeof broadcastPort) != 0)
        return fail("UDP port " + std::to_string(BroadcastSearchPort));

    ssdpReply_ = UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!ssdpReply_) return fail("socket");
    // The port stays 0, so the system picks a free one and answers do not come from the port that
    // was searched.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = own; // answers leave from the set's own address
    if (::bind(ssdpReply_.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
        return fail(options_.Address + ":0");
    return true;
}

// Reads waiting datagrams until the socket is empty or the limit per pass is reached. What is left
// keeps the socket readable, so the next poll returns at once and reading goes on.
void Server::ReadSearches(int fd, SearchWay way, Clock::time_point now)
{
    std::array<char, MaxDatagram> buffer{};
    for (int taken = 0; taken < MaxDatagramsPerPass;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        // MSG_TRUNC makes recvfrom return the datagram's real length even when only part of it
        // fitted. That is how an oversized one is noticed below.
        const ssize_t got =
            ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return; // nothing more waiting
        // Counted before the size check, so oversized datagrams use up the pass as well; an
        // interrupted call does not.
        ++taken;
        // A datagram larger than the buffer is no search of ours.
        if (static_cast<std::size_t>(got) > buffer.size()) continue;
        TakeSearch({buffer.data(), static_cast<std::size_t>(got)}, from, way, now);
    }
}

// Runs a search through the checks in order and logs the first one that fails; only a search that
// passes them all reaches pending_. Datagrams that are no search for this port are dropped without
// a line.
void Server::TakeSearch(std::string_view datagram, const sockaddr_in& from, SearchWay way, Clock::time_point now)
{
    const std::optional<Search> search = ReadSearch(datagram);
    // Answers, NOTIFYs, noise, and a search of the other form on this port:
    // not for the set.
    if (!search || search->Way != way) return;
    const std::string head = prefix_ + " " + std::string(WayName(way)) + " for " +
                             LogText(search->Target, MaxTargetShown) + " from " + Endpoint(from) + ": ";
    if (!AnswersWay(options_.SsdpAnswers, way)) {
        Print(head + "this set answers " + DescribeSearchPorts(options_.SsdpAnswers) + " only, no answer");
        return;
    }
    if (!network_.Contains(ntohl(from.sin_addr.s_addr))) {
        Print(head + "sender outside " + network_.Text() + ", no answer");
        return;
    }
    if (!AnswersTarget(search->Target, way)) {
        Print(head + "not this set's target, no answer");
        return;
    }
    // Checked before the per-sender count, so that the scan below never covers more than
    // MaxPendingAnswers entries.
    if (pending_.size() >= MaxPendingAnswers) {
        Print(head + "too many searches waiting, no answer");
        return;
    }
    // Compares addresses without ports, so a sender gets no larger share by searching from many
    // ports.
    const auto fromSender = std::count_if(pending_.begin(), pending_.end(), [&from](const PendingAnswer& answer) {
        return answer.To.sin_addr.s_addr == from.sin_addr.s_addr;
    });
    if (static_cast<std::size_t>(fromSender) >= MaxPendingPerSender) {
        Print(head + "too many searches waiting from this sender, no answer");
        return;
    }
    // The searcher's limit and the option both cap the wait: 3 seconds and an option of 500 give
    // 500, and the wait is drawn from 0 to 500 ms inclusive. Random waits keep many devices from
    // answering one search at the same moment.
    const int bound = std::min(search->MaxWaitSeconds * 1000, options_.SsdpDelayMaxMs);
    std::uniform_int_distribution<int> wait(0, bound);
    pending_.push_back(
        {now + std::chrono::milliseconds(wait(random_)), now, from, way, search->Target, Endpoint(from)});
}

void Server::SendDueAnswers(Clock::time_point now)
{
    // pending_ is not sorted by time, since each wait is random. The partition moves the due
    // answers to the tail, where one erase removes them: with dues at 5, 1 and 9 and now at 6, the
    // 9 stays and the other two are sent. An answer due exactly now counts as due.
    const auto due = std::partition(pending_.begin(), pending_.end(),
                                    [now](const PendingAnswer& answer) { return answer.Due > now; });
    for (auto answer = due; answer != pending_.end(); ++answer) {
        const std::string bytes = SearchAnswer(identity_, answer->Target);
        const ssize_t sent = ::sendto(ssdpReply_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&answer->To), sizeof answer->To);
        // Measured from arrival, so it includes any lateness of the loop and may exceed the wait
        // that was drawn.
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - answer->Received).count();
        const std::string head = prefix_ + " " + std::string(WayName(answer->Way)) + " for " +
                                 LogText(answer->Target, MaxTargetShown) + " from " + answer->Searcher + ": ";
        if (sent == static_cast<ssize_t>(bytes.size()))
            Print(head + "answered after " + std::to_string(waited) + " ms");
        else
            Print(head + "answer not sent (" + std::strerror(errno) + ")");
    }
    // Answers that could not be sent go too; there is no second try.
    pending_.erase(due, pending_.end());
}

// Returns true when stopFd reports anything and false when poll fails for a reason other than a
// signal. The caller is expected to call Finish in order to close the connections and write the
// last state.
bool Server::Run(int stopFd)
{
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        // Slots 0 to 3 are fixed: stop, listener, group, broadcast. Connections follow from slot 4
        // in the order of connections_, then the page's entries. The code after poll relies on
        // this layout.
        polled.push_back({stopFd, POLLIN, 0});
        polled.push_back({listener_.get(), POLLIN, 0});
        // poll ignores a negative descriptor and reports 0 for it, so the slot keeps its place
        // when SSDP is off.
        polled.push_back({ssdpGroup_ ? ssdpGroup_.get() : -1, POLLIN, 0});
        polled.push_back({ssdpBroadcast_ ? ssdpBroadcast_.get() : -1, POLLIN, 0});
        for (const Connection& connection : connections_) {
            // A waiting connection asks for no events: its unread bytes would make poll return at
            // once on every turn until the delay is over. Errors and hang-ups are reported even
            // so.
            short events = 0;
            if (connection.State == Connection::Phase::Writing)
                events = POLLOUT;
            else if (connection.State != Connection::Phase::Waiting)
                events = POLLIN;
            polled.push_back({connection.Fd.get(), events, 0});
        }
        const std::size_t pageAt = polled.size();
        if (page_) page_->AddPolled(polled);

        const int ready = ::poll(polled.data(), polled.size(), PollTimeoutMs(Clock::now()));
        // After a signal the turn goes on, so that deadlines that have passed meanwhile are still
        // handled.
        if (ready < 0 && errno != EINTR) {
            std::cerr << "tvsim: poll: " << std::strerror(errno) << std::endl;
            return false;
        }
        if (polled[0].revents != 0) return true;

        const auto now = Clock::now();
        // entry and it move in step. The loop header advances entry even when a connection is
        // erased, so each one meets its own poll result.
        auto entry = polled.begin() + 4;
        // The television's own connections first: the page waits for them, never the other way round.
        for (auto it = connections_.begin(); it != connections_.end(); ++entry) {
            if (Serve(*it, entry->revents, now))
                ++it;
            else
                it = connections_.erase(it);
        }
        // Accepting has to wait until the loop above is done: a connection added earlier would
        // have no slot in polled and would be served with another entry's events.
        if ((polled[1].revents & POLLIN) != 0) AcceptAll();
        if ((polled[2].revents & POLLIN) != 0) ReadSearches(ssdpGroup_.get(), SearchWay::Multicast, now);
        if ((polled[3].revents & POLLIN) != 0) ReadSearches(ssdpBroadcast_.get(), SearchWay::Broadcast, now);
        // Takes the time anew, so that a search read in this turn with a wait of 0 ms is answered
        // in this turn.
        SendDueAnswers(Clock::now());
        if (page_) page_->Serve(std::span(polled).subspan(pageAt), Clock::now());
    }
}

void Server::AcceptAll()
{
    // Connections beyond the limit stay in the listener's queue and make the next poll return at
    // once.
    for (int taken = 0; taken < MaxAcceptsPerPass; ++taken) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        UniqueFd fd(
            ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        // The accepted socket does not inherit non-blocking mode on Linux, hence the flags on
        // accept4; ReadRequest and Discard read until a call would block.
        if (!fd) return; // nothing more waiting, or the client gave up already
        std::string client = PeerAddress(peer);
        const auto fromClient = std::count_if(connections_.begin(), connections_.end(),
                                              [&client](const Connection& open) { return open.Client == client; });
        if (connections_.size() >= MaxConnections || static_cast<std::size_t>(fromClient) >= MaxConnectionsPerClient) {
            // Closed at once, unread: whoever holds the slots, the others get in.
            Print(prefix_ + " - connection from " + client + " refused: " +
                  (connections_.size() >= MaxConnections
                       ? std::to_string(MaxConnections) + " connections open"
                       : std::to_string(MaxConnectionsPerClient) + " connections open from that address"));
            continue;
        }
        Connection& connection = connections_.emplace_back();
        connection.Fd = std::move(fd);
        connection.Client = std::move(client);
        const auto now = Clock::now();
        // Deadline is fixed for the whole request, while IdleDeadline moves on with every read
        // that brings bytes. A client that sends one byte now and then passes the second but not
        // the first.
        connection.Deadline = now + RequestLimit();
        connection.IdleDeadline = now + IdleLimit();
    }
}

// Moves one connection through its phases: Reading, then Waiting if there is a delay, then Writing
// and Draining; Silent is the branch that never answers. It is called on every turn, also with
// revents 0, because that is how the deadlines take effect. False tells Run to erase the
// connection.
bool Server::Serve(Connection& connection, short revents, Clock::time_point now)
{
    using Phase = Connection::Phase;
    const bool gone = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    switch (connection.State) {
    case Phase::Reading:
        // The whole request has one deadline, however its bytes trickle in.
        if (now >= connection.Deadline)
            return GiveUp(connection, "no complete request within " + std::to_string(options_.RequestLimitMs) + " ms");
        // Errors and hang-ups are read as well: bytes that came before them still count, and recv
        // then tells the reason. This stands before the idle check so that bytes arriving just in
        // time are not thrown away.
        if (revents != 0) return ReadRequest(connection, now);
        if (now >= connection.IdleDeadline)
            return GiveUp(connection, "no byte for " + std::to_string(options_.IdleLimitMs) + " ms");
        return true;
    case Phase::Waiting:
        if (gone) return false;
        if (now < connection.Deadline) return true;
        // In the close mode the delay is served in full before the connection ends, just as an
        // answer would be held back.
        if (connection.CloseAfterWait) return false;
        connection.State = Phase::Writing;
        // Deadline is used anew in each phase. Without this line the delay's expired deadline
        // would still stand, and the next turn would close a half-sent answer.
        connection.Deadline = now + WriteLimit;
        return WriteAnswer(connection, now);
    case Phase::Writing:
        if (gone || now >= connection.Deadline) return false;
        if ((revents & POLLOUT) != 0) return WriteAnswer(connection, now);
        return true;
    case Phase::Draining:
        if (now >= connection.Deadline) return false;
        if (revents != 0) return Discard(connection);
        return true;
    case Phase::Silent:
        return KeepSilent(connection, revents, now);
    }
    return false;
}

bool Server::KeepSilent(Connection& connection, short revents, Clock::time_point now)
{
    // This deadline is never extended, so a client that keeps sending is dropped too. With an idle
    // limit of 10 s, a byte every 5 s holds the connection for 60 s and no longer.
    if (now >= connection.Deadline) {
        Print(prefix_ + " - connection from " + connection.Client + " closed after " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(SilentTime()).count()) +
              " s without an answer");
        return false;
    }
    if (revents != 0) {
        if (!Discard(connection)) return false;
        connection.IdleDeadline = now + IdleLimit();
        return true;
    }
    if (now < connection.IdleDeadline) return true;
    // A client may hold the set's silence, but not forever: it would keep one
    // of the connections for good.
    Print(prefix_ + " - connection from " + connection.Client + " closed after no byte for " +
          std::to_string(options_.IdleLimitMs) + " ms");
    return false;
}

Server::Clock::duration Server::IdleLimit() const
{
    return std::chrono::milliseconds(options_.IdleLimitMs);
}

Server::Clock::duration Server::RequestLimit() const
{
    return std::chrono::milliseconds(options_.RequestLimitMs);
}

Server::Clock::duration Server::SilentTime() const
{
    // An idle limit of 10 s gives 60 s, one of 45 s gives 90 s. The idle limit can thus run out
    // first, however large it is set.
    return std::max<Clock::duration>(SilentLifetime, 2 * IdleLimit());
}

// Reads until the request is decided or the socket is empty, feeding each piece to the
// connection's Reader, which keeps its progress between turns. True with an unfinished request
// means wait for the next poll.
bool Server::ReadRequest(Connection& connection, Clock::time_point now)
{
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::recv(connection.Fd.get(), buffer.data(), buffer.size(), 0);
        if (got > 0) {
            connection.IdleDeadline = now + IdleLimit();
            const auto progress = connection.Reader.Feed({buffer.data(), static_cast<std::size_t>(got)});
            // Returning here leaves any later bytes unread in the socket. A connection carries one
            // request, and Discard throws the rest away later.
            if (progress == RequestReader::Progress::Complete)
                return Decide(
                    connection,
                    HandleRequest(tv_, connection.Reader.Request(), connection.Client, options_.Mode, description_),
                    now);
            if (progress == RequestReader::Progress::Bad)
                return Decide(connection, HandleUnreadable(connection.Reader.Error(), options_.Mode), now);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && WouldBlock(errno)) return true;
        // A return of 0 means that the client has finished sending. The request cannot become
        // complete any more, so no answer is tried.
        return GiveUp(connection, got == 0 ? "the client closed the connection"
                                           : std::string("receive failed: ") + std::strerror(errno));
    }
}

// Ends a connection whose request never became complete and returns false on both paths. Without a
// byte received it only logs a line; with some bytes it is numbered, recorded and saved like a
// full request.
bool Server::GiveUp(Connection& connection, std::string_view reason)
{
    const std::string& raw = connection.Reader.Raw();
    if (raw.empty()) {
        Print(prefix_ + " - connection from " + connection.Client + " ended without a request (" + std::string(reason) +
              ")");
        return false;
    }
    const auto number = ++requests_;
    Record(number, raw);
    lastStatus_ = 0;
    // ReplyKind::Close makes LogLine put the reason in brackets: "incomplete request of 12 bytes:
    // closed without answer (the client closed the connection)".
    const Outcome outcome{
        "incomplete request of " + std::to_string(raw.size()) + " bytes", 0, std::string(reason), ReplyKind::Close, {}};
    Print(LogLine(prefix_, number, outcome, tv_));
    SaveState();
    return false;
}

// Every request that was read to its end, or found unreadable, comes through here exactly once.
// The record, the log line and the state file are written before the first byte of the answer
// leaves, so a client that has its answer can already read their effect.
bool Server::Decide(Connection& connection, Outcome outcome, Clock::time_point now)
{
    const auto number = ++requests_;
    Record(number, connection.Reader.Raw());
    lastStatus_ = outcome.Reply == ReplyKind::Answer ? outcome.Status : 0;
    Print(LogLine(prefix_, number, outcome, tv_));
    SaveState();

    switch (outcome.Reply) {
    case ReplyKind::Silent:
        // Returns without StartReply, so DelayMs plays no part here. IdleDeadline still runs from
        // the last bytes read.
        connection.State = Connection::Phase::Silent;
        connection.Deadline = now + SilentTime();
        return true;
    case ReplyKind::Close:
        connection.CloseAfterWait = true;
        break;
    case ReplyKind::Answer:
        // An empty Document selects the plain answer built from the status; only a served
        // description has a body here.
        connection.Out = outcome.Document.empty() ? BuildAnswer(outcome.Status) : BuildDocumentAnswer(outcome.Document);
        break;
    }
    return StartReply(connection, now);
}

bool Server::StartReply(Connection& connection, Clock::time_point now)
{
    if (options_.DelayMs > 0) {
        connection.State = Connection::Phase::Waiting;
        connection.Deadline = now + std::chrono::milliseconds(options_.DelayMs);
        return true;
    }
    // Nothing to send and no delay: false closes the connection in this same turn.
    if (connection.CloseAfterWait) return false;
    connection.State = Connection::Phase::Writing;
    connection.Deadline = now + WriteLimit;
    // Tries to send at once. An answer that fits into the socket's buffer leaves without another
    // round of poll.
    return WriteAnswer(connection, now);
}

// Sends what the socket takes and keeps the position in Sent. If 200 of 300 bytes go out and the
// next call would block, it returns true, and the next POLLOUT goes on from byte 200.
bool Server::WriteAnswer(Connection& connection, Clock::time_point now)
{
    while (connection.Sent < connection.Out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the process.
        const ssize_t put = ::send(connection.Fd.get(), connection.Out.data() + connection.Sent,
                                   connection.Out.size() - connection.Sent, MSG_NOSIGNAL);
        if (put > 0) {
            connection.Sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        return put < 0 && WouldBlock(errno);
    }
    ::shutdown(connection.Fd.get(), SHUT_WR);
    // Only the sending side is shut down: the client sees the end of the answer, while the set can
    // still read what arrives late.
    connection.State = Connection::Phase::Draining;
    connection.Deadline = now + Linger;
    return true;
}

// Reads and drops all that is waiting. True means that the connection is still open and empty for
// now, false that the client closed it or that it failed.
bool Server::Discard(Connection& connection)
{
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::recv(connection.Fd.get(), buffer.data(), buffer.size(), 0);
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && WouldBlock(errno);
    }
}

// Finds how long poll may sleep before the earliest deadline of a connection, a waiting search
// answer or the page. It must cover each deadline the loop acts on, or that one is handled late.
int Server::PollTimeoutMs(Clock::time_point now) const
{
    auto nearest = Clock::time_point::max();
    for (const Connection& connection : connections_) {
        using Phase = Connection::Phase;
        nearest = std::min(nearest, connection.Deadline);
        // In the other phases IdleDeadline is a leftover from reading. Once past, it would make
        // every timeout 0 and keep the loop spinning.
        if (connection.State == Phase::Reading || connection.State == Phase::Silent)
            nearest = std::min(nearest, connection.IdleDeadline);
    }
    for (const PendingAnswer& answer : pending_) nearest = std::min(nearest, answer.Due);
    if (page_) nearest = std::min(nearest, page_->NextDeadline());
    // Nothing is scheduled, so -1 lets poll sleep until a descriptor reports something.
    if (nearest == Clock::time_point::max()) return -1;
    if (nearest <= now) return 0;
    // Rounded up: 0.4 ms becomes 1. Rounded down to 0, poll would return again and again until the
    // deadline is reached.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - now);
    // The cap keeps the value within an int. Waking after a minute with nothing due does no harm,
    // as the next turn works out the rest.
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60000));
}

void Server::Record(std::uint64_t number, std::string_view raw)
{
    if (!record_.is_open()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    record_ << RecordFrame(number, ms.count(), raw);
    // Flushed after every frame, so that a reader of the file sees each request as soon as it is
    // recorded.
    record_.flush();
}

void Server::Print(const std::string& line)
{
    std::cout << line << std::endl; // endl: scripts follow the log line by line
}

// Publishes the state to the page, if there is one, and then replaces the state file, if a path is
// set. It runs at the start, after each counted request and at the end.
void Server::SaveState()
{
    if (page_) {
        // Wall-clock time since the epoch, as the page's readers cannot relate to the loop's own
        // clock.
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        page_->Publish(StateJson(tv_, identity_, requests_,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count()));
    }
    if (options_.StateFilePath.empty()) return;
    // Written aside and renamed, so that a reader never sees half a file.
    const std::string temporary = options_.StateFilePath + ".tmp";
    {
        // The inner block closes the file before the rename below, so the complete text is in
        // place when the name changes.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << StateFile(tv_, requests_, lastStatus_);
        // The stream buffers, so a full disk may show only at the flush. Returning here leaves the
        // previous state file untouched.
        if (!file.flush()) {
            if (!stateFileWarned_) std::cerr << "tvsim: cannot write " << temporary << std::endl;
            stateFileWarned_ = true;
            return;
        }
    }
    // rename replaces an existing file in one step on POSIX systems. Both failures share
    // stateFileWarned_, so one warning appears per run, though writing is tried again each time.
    if (std::rename(temporary.c_str(), options_.StateFilePath.c_str()) != 0 && !stateFileWarned_) {
        std::cerr << "tvsim: cannot replace " << options_.StateFilePath << std::endl;
        stateFileWarned_ = true;
    }
}

// Drops the connections first, with any answers still unsent, then stops the page, so that the
// last log line and state file show the final count.
void Server::Finish(std::string_view reason)
{
    connections_.clear();
    if (page_) page_->Stop();
    Print(prefix_ + " stopped by " + std::string(reason) + " after " + std::to_string(requests_) + " requests -> " +
          tv_.Summary());
    SaveState();
}

} // namespace tvsim
