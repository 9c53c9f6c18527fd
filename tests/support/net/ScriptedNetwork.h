// An in-memory network that plays a script per connection and moves a
// ManualClock by the time each scripted step takes: the exchange's limits and
// the link's rules run without a socket and without waiting.
#pragma once

#include "support/udap/ManualClock.h"
#include "net/Sockets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// A connection that is made at once and plays its script: each wait for
// answer data makes the next step happen (moving the clock by the time it
// takes), and the read that follows hands over what it brought.
class ScriptedSocket final : public TcpSocket {
public:
    ScriptedSocket(Script steps, ConnectionLog& log, ManualClock& clock, NetStatus sendStatus)
        : steps_(std::move(steps)), log_(log), clock_(clock), sendStatus_(sendStatus)
    {
    }
    NetStatus Connected() override { return NetStatus::Ok; }
    NetResult Send(std::string_view bytes) override
    {
        log_.Sent.emplace_back(bytes);
        if (sendStatus_ != NetStatus::Ok) return {NetStatus::Failed, 0};
        return {NetStatus::Ok, bytes.size()};
    }
    NetResult Receive(std::span<char> buffer) override
    {
        if (!happened_) return {NetStatus::Pending, 0};
        happened_ = false;
        if (steps_.empty()) return {NetStatus::Closed, 0};
        const Step step = steps_.front();
        steps_.pop_front();
        switch (step.What) {
        case Step::Bytes: {
            const std::size_t size = std::min(buffer.size(), step.Data.size());
            std::memcpy(buffer.data(), step.Data.data(), size);
            return {NetStatus::Ok, size};
        }
        case Step::End:
            return {NetStatus::Closed, 0};
        case Step::Timeout: // never handed over: its wait ran out
        case Step::Fail:
            break;
        }
        return {NetStatus::Failed, 0};
    }
    NetStatus Wait(Readiness, std::uint32_t waitMs) override
    {
        log_.Waits.push_back(waitMs);
        if (!steps_.empty() && steps_.front().What == Step::Timeout) {
            steps_.pop_front();
            clock_.Advance(waitMs);
            return NetStatus::TimedOut;
        }
        if (!steps_.empty() && steps_.front().What == Step::Bytes) clock_.Advance(steps_.front().TakesMs);
        happened_ = true;
        return NetStatus::Ok;
    }

private:
    Script steps_;
    ConnectionLog& log_;
    ManualClock& clock_;
    NetStatus sendStatus_;
    bool happened_ = false; // the next step has happened and waits to be read
};

// Hands out one scripted answer per connection, in order; a connection with no
// script left is refused. No search socket opens on it.
class ScriptedNetwork final : public Network {
public:
    explicit ScriptedNetwork(ManualClock& clock) : clock_(clock) {}
    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view) override { return nullptr; }
    std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        log.Connects.push_back(std::string(host) + ":" + std::to_string(port) + " " + std::to_string(connectMs));
        if (answers.empty()) return nullptr;
        Script steps = std::move(answers.front());
        answers.pop_front();
        return std::make_unique<ScriptedSocket>(std::move(steps), log, clock_, SendStatus);
    }

    std::deque<Script> answers;
    ConnectionLog log;
    NetStatus SendStatus = NetStatus::Ok; // what every write reports

private:
    ManualClock& clock_;
};

} // namespace brisvane::test
