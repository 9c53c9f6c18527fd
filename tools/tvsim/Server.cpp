#include "tools/tvsim/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

namespace tvsim {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t MaxConnections = 256;
constexpr auto ReadLimit = 10s;  // for a whole request to arrive
constexpr auto WriteLimit = 10s; // for the answer to leave
// After the answer the set reads on until the client closes, so that late
// bytes do not turn its close into a reset that could eat the answer.
constexpr auto Linger = 2s;
constexpr int Backlog = 64;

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

std::string DescribeAnswerMode(const Options& options)
{
    const AnswerMode& mode = options.Mode;
    std::string text = mode.Silent        ? "never answers"
                       : mode.CloseOnly   ? "closes without answer"
                       : mode.FixedStatus ? "answers every request with " + std::to_string(*mode.FixedStatus)
                                          : "answers like a television";
    if (options.DelayMs > 0) text += " after " + std::to_string(options.DelayMs) + " ms";
    return text;
}

} // namespace

Server::Server(Options options, std::string pairingKey)
    : options_(std::move(options)), tv_(std::move(pairingKey)), prefix_(Prefix(options_)), started_(Clock::now())
{
}

bool Server::Start(std::string& error)
{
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

    if (!options_.RecordPath.empty()) {
        record_.open(options_.RecordPath, std::ios::binary | std::ios::app);
        if (!record_) {
            error = "cannot open " + options_.RecordPath;
            return false;
        }
    }
    // The state file first: whoever waits for the "listening" line may read it at once.
    SaveState();
    Print(prefix_ + " listening on " + options_.Address + ":" + std::to_string(options_.Port) + ", pairing key " +
          tv_.PairingKey() + ", " + DescribeAnswerMode(options_) + " -> " + tv_.Summary());
    return true;
}

bool Server::Run(int stopFd)
{
    std::vector<pollfd> polled;
    for (;;) {
        polled.clear();
        polled.push_back({stopFd, POLLIN, 0});
        // A full house leaves new clients waiting in the backlog.
        const bool room = connections_.size() < MaxConnections;
        polled.push_back({room ? listener_.get() : -1, POLLIN, 0});
        for (const Connection& connection : connections_) {
            short events = 0;
            if (connection.State == Connection::Phase::Writing)
                events = POLLOUT;
            else if (connection.State != Connection::Phase::Waiting)
                events = POLLIN;
            polled.push_back({connection.Fd.get(), events, 0});
        }

        const int ready = ::poll(polled.data(), polled.size(), PollTimeoutMs(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            std::cerr << "tvsim: poll: " << std::strerror(errno) << std::endl;
            return false;
        }
        if (polled[0].revents != 0) return true;

        const auto now = Clock::now();
        auto entry = polled.begin() + 2;
        for (auto it = connections_.begin(); it != connections_.end(); ++entry) {
            if (Serve(*it, entry->revents, now))
                ++it;
            else
                it = connections_.erase(it);
        }
        if ((polled[1].revents & POLLIN) != 0) AcceptAll();
    }
}

void Server::AcceptAll()
{
    while (connections_.size() < MaxConnections) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        UniqueFd fd(
            ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) return; // nothing more waiting, or the client gave up already
        Connection& connection = connections_.emplace_back();
        connection.Fd = std::move(fd);
        connection.Client = PeerAddress(peer);
        connection.Deadline = Clock::now() + ReadLimit;
    }
}

bool Server::Serve(Connection& connection, short revents, Clock::time_point now)
{
    using Phase = Connection::Phase;
    const bool gone = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    switch (connection.State) {
    case Phase::Reading:
        if (revents != 0) return ReadRequest(connection, now);
        if (now >= connection.Deadline)
            return GiveUp(connection, "no complete request within " + std::to_string(ReadLimit.count()) + " s");
        return true;
    case Phase::Waiting:
        if (gone) return false;
        if (now < connection.Deadline) return true;
        if (connection.CloseAfterWait) return false;
        connection.State = Phase::Writing;
        connection.Deadline = now + WriteLimit;
        return WriteAnswer(connection, now);
    case Phase::Writing:
        if (gone) return false;
        if ((revents & POLLOUT) != 0) return WriteAnswer(connection, now);
        return now < connection.Deadline;
    case Phase::Draining:
        if (revents != 0) return Discard(connection);
        return now < connection.Deadline;
    case Phase::Silent:
        return revents == 0 || Discard(connection);
    }
    return false;
}

bool Server::ReadRequest(Connection& connection, Clock::time_point now)
{
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = ::recv(connection.Fd.get(), buffer.data(), buffer.size(), 0);
        if (got > 0) {
            const auto progress = connection.Reader.Feed({buffer.data(), static_cast<std::size_t>(got)});
            if (progress == RequestReader::Progress::Complete)
                return Decide(connection,
                              HandleRequest(tv_, connection.Reader.Request(), connection.Client, options_.Mode), now);
            if (progress == RequestReader::Progress::Bad)
                return Decide(connection, HandleUnreadable(connection.Reader.Error(), options_.Mode), now);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && WouldBlock(errno)) return true;
        return GiveUp(connection, got == 0 ? "the client closed the connection"
                                           : std::string("receive failed: ") + std::strerror(errno));
    }
}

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
    const Outcome outcome{"incomplete request of " + std::to_string(raw.size()) + " bytes", 0, std::string(reason),
                          ReplyKind::Close};
    Print(LogLine(prefix_, number, outcome, tv_));
    SaveState();
    return false;
}

bool Server::Decide(Connection& connection, Outcome outcome, Clock::time_point now)
{
    const auto number = ++requests_;
    Record(number, connection.Reader.Raw());
    lastStatus_ = outcome.Reply == ReplyKind::Answer ? outcome.Status : 0;
    Print(LogLine(prefix_, number, outcome, tv_));
    SaveState();

    switch (outcome.Reply) {
    case ReplyKind::Silent:
        connection.State = Connection::Phase::Silent;
        return true;
    case ReplyKind::Close:
        connection.CloseAfterWait = true;
        break;
    case ReplyKind::Answer:
        connection.Out = BuildAnswer(outcome.Status);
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
    if (connection.CloseAfterWait) return false;
    connection.State = Connection::Phase::Writing;
    connection.Deadline = now + WriteLimit;
    return WriteAnswer(connection, now);
}

bool Server::WriteAnswer(Connection& connection, Clock::time_point now)
{
    while (connection.Sent < connection.Out.size()) {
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
    connection.State = Connection::Phase::Draining;
    connection.Deadline = now + Linger;
    return true;
}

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

int Server::PollTimeoutMs(Clock::time_point now) const
{
    auto nearest = Clock::time_point::max();
    for (const Connection& connection : connections_)
        if (connection.State != Connection::Phase::Silent) nearest = std::min(nearest, connection.Deadline);
    if (nearest == Clock::time_point::max()) return -1;
    if (nearest <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60000));
}

void Server::Record(std::uint64_t number, std::string_view raw)
{
    if (!record_.is_open()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    record_ << RecordFrame(number, ms.count(), raw);
    record_.flush();
}

void Server::Print(const std::string& line)
{
    std::cout << line << std::endl; // endl: scripts follow the log line by line
}

void Server::SaveState()
{
    if (options_.StateFilePath.empty()) return;
    // Written aside and renamed, so that a reader never sees half a file.
    const std::string temporary = options_.StateFilePath + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << StateFile(tv_, requests_, lastStatus_);
        if (!file.flush()) {
            if (!stateFileWarned_) std::cerr << "tvsim: cannot write " << temporary << std::endl;
            stateFileWarned_ = true;
            return;
        }
    }
    if (std::rename(temporary.c_str(), options_.StateFilePath.c_str()) != 0 && !stateFileWarned_) {
        std::cerr << "tvsim: cannot replace " << options_.StateFilePath << std::endl;
        stateFileWarned_ = true;
    }
}

void Server::Finish(std::string_view reason)
{
    connections_.clear();
    Print(prefix_ + " stopped by " + std::string(reason) + " after " + std::to_string(requests_) + " requests -> " +
          tv_.Summary());
    SaveState();
}

} // namespace tvsim
