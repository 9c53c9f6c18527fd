/*
 * Answers browser connections from a single poll loop without blocking. A turn runs AddPolled,
 * poll, then Serve with the same entries, matched to clients by position, so clients_ must not be
 * erased from or reordered in between. A connection goes from Reading to Writing to Draining, or
 * from Reading to Streaming, where it stays until it is dropped. The per-client methods return
 * false to have Serve erase the client. Publish runs outside that pass, so it only marks a failed
 * stream Ended. Nothing here locks, so all calls belong on one thread.
 */
#include "tools/tvsim/PageServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "tools/tvsim/Http.h"
#include "tools/tvsim/LogText.h"

namespace tvsim {
namespace {

using namespace std::chrono_literals;

// Page connections open at once, event streams included; more are answered
// 503 and closed as they come, so the listener is always served.
constexpr std::size_t MaxPageConnections = 64;
// Connections beyond this stay in the kernel's queue; poll reports the listener again on the next
// turn, so they are delayed, not lost.
constexpr int MaxAcceptsPerPass = 16;
constexpr auto RequestLimit = 5s; // for the whole request to arrive
constexpr auto WriteLimit = 10s;  // for the page or the document to leave
constexpr auto Linger = 1s;       // reading on after the answer, so that a close does not reset it
// A stream whose reader lags this far behind is closed: it reconnects and
// gets the state of the moment.
constexpr std::size_t MaxStreamBacklog = 256 * 1024;
constexpr std::size_t MaxShown = 200; // bytes of a request shown in a log line

// POSIX allows the two codes to differ, so both are tested.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

PageServer::PageServer(std::string prefix, Identity identity, PrintLine print)
    : prefix_(std::move(prefix)), identity_(std::move(identity)), print_(std::move(print))
{
}

PageServer::~PageServer()
{
    Stop();
}

bool PageServer::Start(const PageAddress& where, std::string& error)
{
    where_ = where;
    // The message is built from errno, so checks made here without a failing system call must set
    // it first. Dropping listener_ comes after the message, since closing could change errno, and
    // keeps Started() false.
    const auto fail = [&error, this](std::string what) {
        error = "page: " + what + ": " + std::strerror(errno);
        listener_ = UniqueFd();
        return false;
    };
    if (!where.Path.empty()) {
        // A socket left by an earlier run is replaced; any other file is not.
        struct stat existing {};
        // lstat judges the name itself: a symbolic link, even one to a socket, is refused and not
        // followed.
        if (::lstat(where.Path.c_str(), &existing) == 0) {
            if (!S_ISSOCK(existing.st_mode)) {
                errno = EEXIST;
                return fail(where.Path);
            }
            ::unlink(where.Path.c_str());
        }
        listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listener_) return fail("socket");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path that fills sun_path exactly is refused too, because the zeroed last byte has to
        // remain as terminator: with Linux's 108 bytes, 107 is the longest path accepted.
        if (where.Path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return fail(where.Path);
        }
        std::memcpy(address.sun_path, where.Path.data(), where.Path.size());
        if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return fail(where.Path);
    } else {
        listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!listener_) return fail("socket");
        // Lets a restarted server bind its port while connections of the previous run are still in
        // TIME_WAIT.
        const int yes = 1;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(where.Port);
        inet_pton(AF_INET, where.Host.c_str(), &address.sin_addr);
        if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return fail(where.Host + ":" + std::to_string(where.Port));
    }
    if (::listen(listener_.get(), 64) != 0) return fail("listen");
    return true;
}

std::string PageServer::Where() const
{
    if (!where_.Path.empty()) return "unix:" + where_.Path;
    return "http://" + where_.Host + ":" + std::to_string(where_.Port) + "/";
}

void PageServer::Stop()
{
    clients_.clear();
    // A failed Start leaves listener_ empty, so a file it refused to replace is not removed here.
    // The listener is reset last because this test needs it, and a second Stop, as from the
    // destructor, finds nothing to do.
    if (listener_ && !where_.Path.empty()) ::unlink(where_.Path.c_str());
    listener_ = UniqueFd();
}

void PageServer::AddPolled(std::vector<pollfd>& polled) const
{
    // The listener's entry comes first even when there is no listener, since Serve skips one entry
    // before pairing the clients. poll ignores a descriptor of -1.
    polled.push_back({listener_ ? listener_.get() : -1, POLLIN, 0});
    for (const Client& client : clients_) {
        // POLLOUT is requested only while bytes are waiting; an idle stream's socket is nearly
        // always writable and would wake the loop without pause.
        short events = POLLIN;
        if (client.State == Client::Phase::Writing ||
            (client.State == Client::Phase::Streaming && client.Sent < client.Out.size()))
            events = POLLOUT;
        polled.push_back({client.Fd.get(), events, 0});
    }
}

void PageServer::Serve(std::span<const pollfd> ready, Clock::time_point now)
{
    if (ready.empty()) return;
    auto entry = ready.begin() + 1;
    // The entry advances even when its client is erased, which keeps the remaining pairs aligned.
    // Clients without events are visited too, so that deadlines and Ended take effect.
    for (auto it = clients_.begin(); it != clients_.end() && entry != ready.end(); ++entry) {
        if (ServeClient(*it, entry->revents, now))
            ++it;
        else
            it = clients_.erase(it);
    }
    // Accepting comes after the loop because new clients have no entry in this list; they are
    // first polled on the next turn.
    if ((ready.front().revents & POLLIN) != 0) AcceptSome(now);
}

PageServer::Clock::time_point PageServer::NextDeadline() const
{
    auto nearest = Clock::time_point::max();
    for (const Client& client : clients_) {
        // The earliest possible time keeps the loop from sleeping while a client waits to be
        // dropped. Streams have no deadline, as their backlog limits them instead, and max() means
        // that nothing is pending.
        if (client.Ended) return Clock::time_point::min();
        if (client.State != Client::Phase::Streaming) nearest = std::min(nearest, client.Deadline);
    }
    return nearest;
}

void PageServer::Publish(std::string stateJson)
{
    state_ = std::move(stateJson);
    const auto now = Clock::now();
    for (Client& client : clients_) {
        if (client.State != Client::Phase::Streaming || client.Ended) continue;
        // Sent bytes go first, so that Out.size() is the true backlog: 300 bytes with 100 sent
        // become 200, with Sent back at 0, before the new event is added.
        client.Out.erase(0, client.Sent);
        client.Sent = 0;
        client.Out += StateEvent(state_);
        // The limit is tested before writing, so a stream over it is given up without another
        // send.
        client.Ended = client.Out.size() > MaxStreamBacklog || !Flush(client, now);
    }
}

void PageServer::AcceptSome(Clock::time_point now)
{
    for (int taken = 0; taken < MaxAcceptsPerPass; ++taken) {
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) return;
        if (clients_.size() >= MaxPageConnections) {
            const std::string busy = PageRefusal(503);
            // One attempt only, since this connection never enters clients_ and closes at the end
            // of the iteration. MSG_NOSIGNAL turns a vanished reader into an error where SIGPIPE
            // could end the process.
            [[maybe_unused]] const auto ignored = ::send(fd.get(), busy.data(), busy.size(), MSG_NOSIGNAL);
            Log("- connection refused: " + std::to_string(MaxPageConnections) + " page connections open");
            continue;
        }
        Client& client = clients_.emplace_back();
        client.Fd = std::move(fd);
        // Counted from the accept and not renewed by later reads, so sending a byte at a time does
        // not extend it.
        client.Deadline = now + RequestLimit;
    }
}

bool PageServer::ServeClient(Client& client, short revents, Clock::time_point now)
{
    using Phase = Client::Phase;
    if (client.Ended) return false;
    const bool gone = (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    switch (client.State) {
    case Phase::Reading:
        if (now >= client.Deadline) {
            // A connection that never sent anything is dropped without a log line.
            if (!client.In.empty())
                Log(LogText(client.In.substr(0, client.In.find('\n')), MaxShown) +
                    ": closed without answer (no complete request within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(RequestLimit).count()) + " s)");
            return false;
        }
        // Hang-ups and errors go to recv as well: it still delivers bytes that arrived before the
        // close, and otherwise reports the end itself.
        return revents == 0 || ReadRequest(client, now);
    case Phase::Writing:
        if (gone || now >= client.Deadline) return false;
        return (revents & POLLOUT) == 0 || Flush(client, now);
    case Phase::Streaming:
        // The reader only listens: a byte from it, or its close, ends the stream.
        if ((revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
        return (revents & POLLOUT) == 0 || Flush(client, now);
    case Phase::Draining:
        if (now >= client.Deadline) return false;
        return revents == 0 || Drain(client);
    }
    return false;
}

bool PageServer::ReadRequest(Client& client, Clock::time_point now)
{
    std::array<char, MaxPageRequest + 1> buffer{};
    // One byte over the limit is enough to prove a request too long. With 2000 bytes held, room is
    // 49. It never reaches 0 here, because a client holding 2049 bytes has been answered and left
    // Reading; a zero-length read would look like a close.
    const std::size_t room = MaxPageRequest + 1 - client.In.size();
    const ssize_t got = ::recv(client.Fd.get(), buffer.data(), room, 0);
    if (got < 0 && (errno == EINTR || WouldBlock(errno))) return true;
    if (got <= 0) return false; // closed or failed before a whole request: nothing to answer
    client.In.append(buffer.data(), static_cast<std::size_t>(got));
    // The whole input is searched again each time, as the empty line may be split between two
    // reads.
    const std::size_t end = PageRequestEnd(client.In);
    if (end != std::string::npos && end <= MaxPageRequest)
        return Answer(client, DecidePageRequest(std::string_view(client.In).substr(0, end)), now);
    if (client.In.size() > MaxPageRequest) return Answer(client, TooLongPageRequest(client.In), now);
    return true;
}

bool PageServer::Answer(Client& client, const PageDecision& decision, Clock::time_point now)
{
    std::string line = LogText(decision.What, MaxShown) + ": " + std::to_string(decision.Status) + " " +
                       std::string(ReasonPhrase(decision.Status));
    client.Sent = 0;
    switch (decision.Route) {
    case PageRoute::Page:
        client.Out = PageAnswer("text/html; charset=utf-8", PageHtml(state_, identity_));
        break;
    case PageRoute::State:
        client.Out = PageAnswer("application/json", state_);
        break;
    case PageRoute::Events:
        // The stream begins with the state of the moment, then one event per change.
        client.Out = EventStreamHead() + StateEvent(state_);
        // Set before Streams(), so the logged count includes this client, and before Flush, which
        // would otherwise shut the connection down once all is sent.
        client.State = Client::Phase::Streaming;
        client.In.clear();
        Log(line + ", event stream (" + std::to_string(Streams()) + " open)");
        return Flush(client, now);
    case PageRoute::Refused:
        client.Out = PageRefusal(decision.Status);
        line += ", " + LogText(decision.Why, MaxShown);
        break;
    }
    Log(line);
    client.In.clear();
    client.State = Client::Phase::Writing;
    client.Deadline = now + WriteLimit;
    // Flush must come last: when everything leaves at once, it replaces both the state and the
    // deadline set above.
    return Flush(client, now);
}

// Sends until Out is empty or the kernel takes no more. True keeps the client, with Sent marking
// where the next POLLOUT resumes; false means the connection failed.
bool PageServer::Flush(Client& client, Clock::time_point now)
{
    while (client.Sent < client.Out.size()) {
        const ssize_t put =
            ::send(client.Fd.get(), client.Out.data() + client.Sent, client.Out.size() - client.Sent, MSG_NOSIGNAL);
        if (put > 0) {
            client.Sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        return put < 0 && WouldBlock(errno);
    }
    if (client.State == Client::Phase::Streaming) {
        // An emptied Out makes AddPolled wait for input again, which is how a reader's close is
        // noticed.
        client.Out.clear();
        client.Sent = 0;
        return true;
    }
    // All sent: read on until the reader closes (or the linger ends), so that
    // bytes it sent beyond its request do not turn the close into a reset.
    ::shutdown(client.Fd.get(), SHUT_WR);
    client.State = Client::Phase::Draining;
    client.Deadline = now + Linger;
    return true;
}

bool PageServer::Drain(Client& client)
{
    std::array<char, 4096> buffer{};
    // One read per turn: a reader that keeps sending cannot hold the loop.
    const ssize_t got = ::recv(client.Fd.get(), buffer.data(), buffer.size(), 0);
    if (got > 0) return true;
    // A result of 0 is the reader's close and ends the client; what was read is discarded.
    return got < 0 && (errno == EINTR || WouldBlock(errno));
}

std::size_t PageServer::Streams() const
{
    std::size_t streams = 0;
    // A stream marked Ended still counts until Serve drops it.
    for (const Client& client : clients_)
        if (client.State == Client::Phase::Streaming) ++streams;
    return streams;
}

void PageServer::Log(const std::string& text)
{
    print_(prefix_ + " page " + text);
}

} // namespace tvsim
