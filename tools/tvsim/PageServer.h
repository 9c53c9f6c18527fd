// The server of the set's page (--page): the page, its state document and
// its event stream, on a loopback address or a Unix socket. It lives in the
// set's one poll loop beside the UDAP side and never blocks it: every socket
// is non-blocking, every turn does a bounded amount of work, connections and
// requests are capped, and a state change is written to the open streams at
// once, with nothing to do between changes.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <list>
#include <span>
#include <string>
#include <vector>

#include "tools/tvsim/Options.h"
#include "tools/tvsim/Page.h"
#include "tools/tvsim/UniqueFd.h"

namespace tvsim {

class PageServer {
public:
    using Clock = std::chrono::steady_clock;
    using PrintLine = std::function<void(const std::string&)>;

    PageServer(std::string prefix, Identity identity, PrintLine print);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Listens where `where` says; on failure returns false and says why.
    bool Start(const PageAddress& where, std::string& error);
    bool Started() const { return static_cast<bool>(listener_); }
    // "http://127.0.0.1:8090/" or "unix:<path>", for the log.
    std::string Where() const;

    // Appends what it waits for; Serve gets the same entries back, answered.
    void AddPolled(std::vector<pollfd>& polled) const;
    void Serve(std::span<const pollfd> ready, Clock::time_point now);
    Clock::time_point NextDeadline() const;

    // The state changed: the document it serves from now on, sent at once to
    // every open event stream.
    void Publish(std::string stateJson);

    // Closes everything and removes its Unix socket.
    void Stop();

private:
    struct Client {
        enum class Phase { Reading, Writing, Streaming, Draining };
        UniqueFd Fd;
        std::string In;
        std::string Out;
        std::size_t Sent = 0;
        Phase State = Phase::Reading;
        Clock::time_point Deadline;
        bool Ended = false; // to be dropped at the next turn (its entry in the poll list stays in place)
    };

    void AcceptSome(Clock::time_point now);
    // Each returns false when the client is done and can be dropped.
    bool ServeClient(Client& client, short revents, Clock::time_point now);
    bool ReadRequest(Client& client, Clock::time_point now);
    bool Answer(Client& client, const PageDecision& decision, Clock::time_point now);
    bool Flush(Client& client, Clock::time_point now);
    bool Drain(Client& client);
    std::size_t Streams() const;
    void Log(const std::string& text);

    std::string prefix_;
    Identity identity_;
    PrintLine print_;
    PageAddress where_;
    UniqueFd listener_;
    std::list<Client> clients_;
    std::string state_;
};

} // namespace tvsim
