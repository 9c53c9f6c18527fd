// The television's network side: one thread, one poll loop, any number of
// connections side by side, one request per connection.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/tvsim/Http.h"
#include "tools/tvsim/Options.h"
#include "tools/tvsim/PageServer.h"
#include "tools/tvsim/RequestHandling.h"
#include "tools/tvsim/Ssdp.h"
#include "tools/tvsim/TvState.h"
#include "tools/tvsim/UniqueFd.h"

namespace tvsim {

class Server {
public:
    using Clock = std::chrono::steady_clock;

    Server(Options options, std::string pairingKey);

    // Binds and listens; on failure returns false and says why in `error`.
    bool Start(std::string& error);
    // Serves until a byte can be read from `stopFd` (the signal pipe); false
    // when it had to stop for an error of its own.
    bool Run(int stopFd);
    // Prints the last line and writes the state file once more.
    void Finish(std::string_view reason);

private:
    struct Connection {
        enum class Phase { Reading, Waiting, Writing, Draining, Silent };
        UniqueFd Fd;
        std::string Client;
        RequestReader Reader;
        Phase State = Phase::Reading;
        Clock::time_point Deadline;     // of the phase; of the whole request while reading
        Clock::time_point IdleDeadline; // the client's last byte plus the idle limit
        bool CloseAfterWait = false;    // a "close without answer" that is delayed
        std::string Out;
        std::size_t Sent = 0;
    };
    using Connections = std::list<Connection>;

    // An SSDP answer waiting for its random moment.
    struct PendingAnswer {
        Clock::time_point Due;
        Clock::time_point Received;
        sockaddr_in To{};
        SearchWay Way = SearchWay::Multicast;
        std::string Target;
        std::string Searcher; // "address:port", for the log line
    };

    bool StartSsdp(std::string& error);
    // Reads what waits on `fd`, a bounded number of datagrams per call, so
    // that a flood of them leaves the loop free for the connections.
    void ReadSearches(int fd, SearchWay way, Clock::time_point now);
    void TakeSearch(std::string_view datagram, const sockaddr_in& from, SearchWay way, Clock::time_point now);
    void SendDueAnswers(Clock::time_point now);

    void AcceptAll();
    // Returns false when the connection is done and can be dropped.
    bool Serve(Connection& connection, short revents, Clock::time_point now);
    bool ReadRequest(Connection& connection, Clock::time_point now);
    bool Decide(Connection& connection, Outcome outcome, Clock::time_point now);
    bool StartReply(Connection& connection, Clock::time_point now);
    bool WriteAnswer(Connection& connection, Clock::time_point now);
    bool Discard(Connection& connection);
    bool GiveUp(Connection& connection, std::string_view reason);
    bool KeepSilent(Connection& connection, short revents, Clock::time_point now);
    Clock::duration IdleLimit() const;
    Clock::duration RequestLimit() const;
    Clock::duration SilentTime() const;
    int PollTimeoutMs(Clock::time_point now) const;

    void Record(std::uint64_t number, std::string_view raw);
    void Print(const std::string& line);
    // Writes the state file and shows the state on the page.
    void SaveState();

    Options options_;
    TvState tv_;
    std::string prefix_;
    UniqueFd listener_;
    Connections connections_;
    Identity identity_;
    std::string description_;
    UniqueFd ssdpGroup_;     // receives the searches sent to the group
    UniqueFd ssdpBroadcast_; // receives the searches broadcast to UDP 1990
    UniqueFd ssdpReply_;     // sends the answers from the set's own address
    std::vector<PendingAnswer> pending_;
    Ipv4Network network_; // searches are answered only from senders in it
    std::unique_ptr<PageServer> page_;
    std::mt19937 random_;
    Clock::time_point started_;
    std::uint64_t requests_ = 0;
    int lastStatus_ = 0;
    std::ofstream record_;
    bool stateFileWarned_ = false;
};

} // namespace tvsim
