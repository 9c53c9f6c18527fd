// A network in memory, with the test's clock: search sockets that record what
// they send (and when) and hand out datagrams the test queued, and connections
// that complete, fail, take the request and give out an answer as the test
// says, step by step (the find session's rules, the polled exchange) or as a
// script played one step per wait for answer data (ScriptedNetwork below: the
// blocking exchange, the link and the remote's controller, without a socket
// and without waiting).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Sockets.h"
#include "support/udap/ManualClock.h"

namespace brisvane::test {

// What one wait for answer data brings: bytes after `TakesMs`, the end of the
// stream, nothing until the whole wait has passed, or a failure.
struct Step {
    enum Kind { Bytes, End, Timeout, Fail } What = Bytes;
    std::string Data;
    std::uint32_t TakesMs = 0;
};
using Script = std::deque<Step>;

inline const std::string OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
inline Script AnswersOk()
{
    return {{Step::Bytes, OkAnswer, 3}};
}
inline Script AnswersStatus(int status)
{
    return {{Step::Bytes, "HTTP/1.1 " + std::to_string(status) + " No\r\nContent-Length: 0\r\n\r\n", 3}};
}
inline Script StaysSilent()
{
    return {{Step::Timeout, "", 0}};
}
// Pieces of an answer, each handed over by one read.
inline Script Pieces(std::initializer_list<std::string> pieces)
{
    Script script;
    for (const std::string& piece : pieces) script.push_back({Step::Bytes, piece, 0});
    return script;
}
// The same, then what the stream does after the last piece (End, Timeout or Fail).
inline Script Pieces(std::initializer_list<std::string> pieces, Step::Kind then)
{
    Script script = Pieces(pieces);
    script.push_back({then, "", 0});
    return script;
}

// Everything the connections saw, in order.
struct ConnectionLog {
    std::vector<std::string> Connects; // "host:port connectMs"
    std::vector<std::string> Sent;     // the request bytes of each connection
    std::vector<std::uint32_t> Waits;  // the waitMs of every wait for answer data
};

struct SentDatagram {
    std::chrono::milliseconds At;
    std::string Bytes;
    std::string To; // "address:port"
};

struct QueuedDatagram {
    std::string Bytes;
    std::string Sender;
    bool Dropped = false; // the system threw it away (too long): the session sees only that
};

// What one interface's socket has done; outlives the socket so that a test can
// see that it was closed.
struct FakeInterface {
    bool Open = false;
    int Opened = 0;
    std::vector<SentDatagram> Sent;
    std::deque<QueuedDatagram> Incoming;
    int Receives = 0;                // calls of Receive, the empty ones included
    std::uint32_t ReceiveCostMs = 0; // the test's clock moves this much on each Receive
};

// One connection, driven by the test: it completes, fails or stays pending as
// told, records the request and gives out what the test, or the next step of
// its script at each wait for answer data, has made arrive. A wait for what
// has not come moves the clock by the whole wait.
struct FakeConnection {
    NetStatus ConnectState = NetStatus::Pending;
    bool AcceptsSends = true;
    bool SendFails = false;
    std::size_t SendPiece = 7;                             // bytes taken by one Send at most
    std::size_t SendWindow = static_cast<std::size_t>(-1); // bytes taken before Sends wait
    std::string Received;                                  // the request as it arrived
    std::string Arrived;                                   // answer bytes waiting to be read
    bool PeerClosed = false;
    bool Reset = false; // every Send and Receive fails from now on
    bool Open = true;
    Script Steps;                  // what the waits for answer data bring, in order
    bool ClosesAfterSteps = false; // once they are played, a wait finds the peer's end
};

class FakeNetwork : public Network {
public:
    // Manual: every connection is made and the test moves it. Scripted: a
    // connection takes the next of `answers`, is made at once, takes the whole
    // request in one write and closes after its script; with no script left
    // it is refused.
    enum class Answers { Manual, Scripted };
    explicit FakeNetwork(ManualClock& clock, Answers answering = Answers::Manual) : clock_(clock), answering_(answering)
    {
    }

    // The scripts of the connections to come (Scripted).
    std::deque<Script> answers;
    // Everything the connections saw, in order.
    ConnectionLog log;
    // What every write reports (Scripted).
    NetStatus SendStatus = NetStatus::Ok;

    // Shared with the test: the session owns the network, the test keeps these.
    std::map<std::string, std::shared_ptr<FakeInterface>> Interfaces;
    std::vector<std::string> Unopenable;
    // The connections made, by "address:port", in order.
    std::vector<std::pair<std::string, std::shared_ptr<FakeConnection>>> Connections;
    // Targets whose connect fails at once (refused before any wait).
    std::vector<std::string> FailAtOnce;
    // How each new connection starts.
    NetStatus NewConnectState = NetStatus::Pending;
    // The test's clock moves this much on each connect started (a slow machine).
    std::uint32_t ConnectCostMs = 0;

    std::shared_ptr<FakeInterface> Interface(const std::string& address)
    {
        std::shared_ptr<FakeInterface>& entry = Interfaces[address];
        if (!entry) entry = std::make_shared<FakeInterface>();
        return entry;
    }

    std::shared_ptr<FakeConnection> ConnectionTo(const std::string& target) const
    {
        for (const auto& [name, connection] : Connections) {
            if (name == target) return connection;
        }
        return nullptr;
    }

    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        const std::string address(interfaceAddress);
        if (std::find(Unopenable.begin(), Unopenable.end(), address) != Unopenable.end()) return nullptr;
        std::shared_ptr<FakeInterface> state = Interface(address);
        state->Open = true;
        ++state->Opened;
        return std::make_unique<Search>(clock_, state);
    }

    std::unique_ptr<TcpSocket> StartConnect(std::string_view address, std::uint16_t port,
                                            std::uint32_t connectMs) override
    {
        const std::string target = std::string(address) + ":" + std::to_string(port);
        log.Connects.push_back(target + " " + std::to_string(connectMs));
        if (ConnectCostMs > 0) clock_.Advance(ConnectCostMs);
        if (std::find(FailAtOnce.begin(), FailAtOnce.end(), target) != FailAtOnce.end()) return nullptr;
        auto state = std::make_shared<FakeConnection>();
        state->ConnectState = NewConnectState;
        if (answering_ == Answers::Scripted) {
            if (answers.empty()) return nullptr;
            state->ConnectState = NetStatus::Ok;
            state->SendPiece = static_cast<std::size_t>(-1);
            state->SendFails = SendStatus != NetStatus::Ok;
            state->Steps = std::move(answers.front());
            state->ClosesAfterSteps = true;
            answers.pop_front();
        }
        Connections.emplace_back(target, state);
        return std::make_unique<Fetch>(clock_, log, state);
    }

private:
    static std::string Dotted(std::uint32_t address)
    {
        return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
               std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
    }

    class Search final : public SearchSocket {
    public:
        Search(ManualClock& clock, std::shared_ptr<FakeInterface> state) : clock_(clock), state_(std::move(state)) {}
        ~Search() override { state_->Open = false; }

        bool SendTo(std::string_view datagram, std::uint32_t address, std::uint16_t port) override
        {
            state_->Sent.push_back({clock_.Now(), std::string(datagram), Dotted(address) + ":" + std::to_string(port)});
            return true;
        }

        DatagramStatus Receive(std::span<char> buffer, std::size_t& size, std::string& sender) override
        {
            ++state_->Receives;
            if (state_->ReceiveCostMs > 0) clock_.Advance(state_->ReceiveCostMs);
            if (state_->Incoming.empty()) return DatagramStatus::None;
            const QueuedDatagram next = std::move(state_->Incoming.front());
            state_->Incoming.pop_front();
            if (next.Dropped || next.Bytes.size() > buffer.size()) return DatagramStatus::Dropped;
            std::copy(next.Bytes.begin(), next.Bytes.end(), buffer.begin());
            size = next.Bytes.size();
            sender = next.Sender;
            return DatagramStatus::Got;
        }

    private:
        ManualClock& clock_;
        std::shared_ptr<FakeInterface> state_;
    };

    class Fetch final : public TcpSocket {
    public:
        Fetch(ManualClock& clock, ConnectionLog& log, std::shared_ptr<FakeConnection> state)
            : clock_(clock), log_(log), state_(std::move(state))
        {
        }
        ~Fetch() override { state_->Open = false; }

        NetStatus Connected() override { return state_->ConnectState; }

        NetResult Send(std::string_view bytes) override
        {
            log_.Sent.emplace_back(bytes);
            if (state_->Reset || state_->SendFails) return {NetStatus::Failed, 0};
            if (!state_->AcceptsSends || state_->SendWindow == 0) return {NetStatus::Pending, 0};
            // A few bytes at a time: the session must finish a partial send.
            const std::size_t taken = std::min({bytes.size(), state_->SendPiece, state_->SendWindow});
            if (state_->SendWindow != static_cast<std::size_t>(-1)) state_->SendWindow -= taken;
            state_->Received.append(bytes.substr(0, taken));
            return {NetStatus::Ok, taken};
        }

        NetResult Receive(std::span<char> buffer) override
        {
            if (state_->Reset) return {NetStatus::Failed, 0};
            if (state_->Arrived.empty()) {
                return {state_->PeerClosed ? NetStatus::Closed : NetStatus::Pending, 0};
            }
            const std::size_t size = std::min(buffer.size(), state_->Arrived.size());
            std::copy_n(state_->Arrived.begin(), size, buffer.begin());
            state_->Arrived.erase(0, size);
            return {NetStatus::Ok, size};
        }

        // Nothing the test does happens during a wait, but the next step of a
        // script does; a wait for what does not come runs out, moving the
        // clock by the whole wait.
        NetStatus Wait(Readiness readiness, std::uint32_t waitMs) override
        {
            if (readiness == Readiness::Writable) {
                if (WritableNow()) return NetStatus::Ok;
                clock_.Advance(waitMs);
                return NetStatus::TimedOut;
            }
            log_.Waits.push_back(waitMs);
            if (ReadableNow()) return NetStatus::Ok;
            if (state_->Steps.empty()) {
                if (!state_->ClosesAfterSteps) {
                    clock_.Advance(waitMs);
                    return NetStatus::TimedOut;
                }
                state_->PeerClosed = true;
                return NetStatus::Ok;
            }
            const Step step = std::move(state_->Steps.front());
            state_->Steps.pop_front();
            switch (step.What) {
            case Step::Bytes:
                clock_.Advance(step.TakesMs);
                state_->Arrived += step.Data;
                break;
            case Step::End:
                state_->PeerClosed = true;
                break;
            case Step::Fail:
                state_->Reset = true;
                break;
            case Step::Timeout:
                clock_.Advance(waitMs);
                return NetStatus::TimedOut;
            }
            return NetStatus::Ok;
        }

    private:
        bool ReadableNow() const { return state_->Reset || state_->PeerClosed || !state_->Arrived.empty(); }
        bool WritableNow() const
        {
            if (state_->ConnectState != NetStatus::Ok) return state_->ConnectState != NetStatus::Pending;
            return state_->AcceptsSends && state_->SendWindow != 0;
        }

        ManualClock& clock_;
        ConnectionLog& log_;
        std::shared_ptr<FakeConnection> state_;
    };

    ManualClock& clock_;
    const Answers answering_;
};

// The network playing one scripted answer per connection.
class ScriptedNetwork final : public FakeNetwork {
public:
    explicit ScriptedNetwork(ManualClock& clock) : FakeNetwork(clock, Answers::Scripted) {}
};

} // namespace brisvane::test
