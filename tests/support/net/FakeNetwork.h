// A network in memory whose every step the test decides: search sockets that
// record what they send (and when, on the test's clock) and hand out datagrams
// the test queued, and connections that complete, fail, take the request and
// give out an answer as the test says. For the find session's rules and the
// polled exchange.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Sockets.h"
#include "support/udap/ManualClock.h"

namespace brisvane::test {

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
// told, records the request and gives out what the test has made arrive.
struct FakeConnection {
    NetStatus ConnectState = NetStatus::Pending;
    bool AcceptsSends = true;
    std::size_t SendPiece = 7;                             // bytes taken by one Send at most
    std::size_t SendWindow = static_cast<std::size_t>(-1); // bytes taken before Sends wait
    std::string Received;                                  // the request as it arrived
    std::string Arrived;                                   // answer bytes waiting to be read
    bool PeerClosed = false;
    bool Reset = false; // every Send and Receive fails from now on
    bool Open = true;
};

class FakeNetwork final : public Network {
public:
    explicit FakeNetwork(ManualClock& clock) : clock_(clock) {}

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

    std::unique_ptr<TcpSocket> StartConnect(std::string_view address, std::uint16_t port, std::uint32_t) override
    {
        const std::string target = std::string(address) + ":" + std::to_string(port);
        if (ConnectCostMs > 0) clock_.Advance(ConnectCostMs);
        if (std::find(FailAtOnce.begin(), FailAtOnce.end(), target) != FailAtOnce.end()) return nullptr;
        auto state = std::make_shared<FakeConnection>();
        state->ConnectState = NewConnectState;
        Connections.emplace_back(target, state);
        return std::make_unique<Fetch>(clock_, state);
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
        Fetch(ManualClock& clock, std::shared_ptr<FakeConnection> state) : clock_(clock), state_(std::move(state)) {}
        ~Fetch() override { state_->Open = false; }

        NetStatus Connected() override { return state_->ConnectState; }

        NetResult Send(std::string_view bytes) override
        {
            if (state_->Reset) return {NetStatus::Failed, 0};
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

        // Nothing the test does happens during a wait: one for what is not
        // there yet runs out, moving the clock by the whole wait.
        NetStatus Wait(Readiness readiness, std::uint32_t waitMs) override
        {
            if (readiness == Readiness::Readable ? ReadableNow() : WritableNow()) return NetStatus::Ok;
            clock_.Advance(waitMs);
            return NetStatus::TimedOut;
        }

    private:
        bool ReadableNow() const { return state_->Reset || state_->PeerClosed || !state_->Arrived.empty(); }
        bool WritableNow() const
        {
            if (state_->ConnectState != NetStatus::Ok) return state_->ConnectState != NetStatus::Pending;
            return state_->AcceptsSends && state_->SendWindow != 0;
        }

        ManualClock& clock_;
        std::shared_ptr<FakeConnection> state_;
    };

    ManualClock& clock_;
};

} // namespace brisvane::test
