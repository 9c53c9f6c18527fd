// An in-memory transport that plays a script per connection and moves a
// ManualClock by the time each scripted step takes: the exchange's limits and
// the link's rules run without a socket and without waiting.
#pragma once

#include "support/udap/ManualClock.h"
#include "net/Connector.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace brisvane::test {

// What one Receive call does: hand over bytes after `TakesMs`, report the end
// of the stream, time out after the whole wait, or fail.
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
    std::vector<std::uint32_t> Waits;  // the waitMs of every Receive
};

class ScriptedConnection final : public Connection {
public:
    ScriptedConnection(Script steps, ConnectionLog& log, ManualClock& clock, NetStatus sendStatus)
        : steps_(std::move(steps)), log_(log), clock_(clock), sendStatus_(sendStatus)
    {
    }
    NetStatus Send(std::string_view bytes, std::uint32_t) override
    {
        log_.Sent.emplace_back(bytes);
        return sendStatus_;
    }
    NetResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        log_.Waits.push_back(waitMs);
        if (steps_.empty()) return {NetStatus::Closed, 0};
        const Step step = steps_.front();
        steps_.pop_front();
        switch (step.What) {
        case Step::Bytes: {
            clock_.Advance(step.TakesMs);
            const std::size_t size = std::min(buffer.size(), step.Data.size());
            std::memcpy(buffer.data(), step.Data.data(), size);
            return {NetStatus::Ok, size};
        }
        case Step::End:
            return {NetStatus::Closed, 0};
        case Step::Timeout:
            clock_.Advance(waitMs);
            return {NetStatus::TimedOut, 0};
        case Step::Fail:
            return {NetStatus::Failed, 0};
        }
        return {NetStatus::Failed, 0};
    }

private:
    Script steps_;
    ConnectionLog& log_;
    ManualClock& clock_;
    NetStatus sendStatus_;
};

// Hands out one scripted answer per connection, in order; a connection with no
// script left is refused.
class ScriptedConnector final : public Connector {
public:
    explicit ScriptedConnector(ManualClock& clock) : clock_(clock) {}
    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        log.Connects.push_back(std::string(host) + ":" + std::to_string(port) + " " + std::to_string(connectMs));
        if (answers.empty()) return nullptr;
        Script steps = std::move(answers.front());
        answers.pop_front();
        return std::make_unique<ScriptedConnection>(std::move(steps), log, clock_, SendStatus);
    }

    std::deque<Script> answers;
    ConnectionLog log;
    NetStatus SendStatus = NetStatus::Ok; // what every write reports

private:
    ManualClock& clock_;
};

} // namespace brisvane::test
