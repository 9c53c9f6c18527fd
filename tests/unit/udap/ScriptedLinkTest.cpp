// The exchange's limits and the link's rules on a scripted in-memory connector
// and a fake clock: no socket, no wall-clock wait. The real-socket tests beside
// this one prove the adapters.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "udap/Envelopes.h"
#include "udap/Exchange.h"
#include "udap/TvLink.h"

namespace brisvane {
namespace {

using std::chrono::milliseconds;

// Time stands still until a scripted wait moves it on.
class FakeClock final : public MonotonicClock {
public:
    milliseconds Now() override { return now; }
    milliseconds now{1000000};
};

// What one Receive call does: hand over bytes after `takesMs`, report the end
// of the stream, time out after the whole wait, or fail.
struct Step {
    enum Kind { Bytes, End, Timeout, Fail } What = Bytes;
    std::string Data;
    std::uint32_t TakesMs = 0;
};

// Everything the connections saw, in order.
struct Log {
    std::vector<std::string> Connects;   // "host:port connectMs"
    std::vector<std::string> Sent;       // the request bytes of each connection
    std::vector<std::uint32_t> Waits;    // the waitMs of every Receive
};

class ScriptedConnection final : public Connection {
public:
    ScriptedConnection(std::deque<Step> steps, Log& log, FakeClock& clock)
        : steps_(std::move(steps)), log_(log), clock_(clock)
    {
    }
    NetStatus Send(std::string_view bytes, std::uint32_t) override
    {
        log_.Sent.emplace_back(bytes);
        return NetStatus::Ok;
    }
    ReceiveResult Receive(std::span<char> buffer, std::uint32_t waitMs) override
    {
        log_.Waits.push_back(waitMs);
        if (steps_.empty()) return {NetStatus::Closed, 0};
        const Step step = steps_.front();
        steps_.pop_front();
        switch (step.What) {
        case Step::Bytes: {
            clock_.now += milliseconds(step.TakesMs);
            const std::size_t size = std::min(buffer.size(), step.Data.size());
            std::memcpy(buffer.data(), step.Data.data(), size);
            return {NetStatus::Ok, size};
        }
        case Step::End:
            return {NetStatus::Closed, 0};
        case Step::Timeout:
            clock_.now += milliseconds(waitMs);
            return {NetStatus::TimedOut, 0};
        case Step::Fail:
            return {NetStatus::Failed, 0};
        }
        return {NetStatus::Failed, 0};
    }

private:
    std::deque<Step> steps_;
    Log& log_;
    FakeClock& clock_;
};

// Hands out one scripted answer per connection, in order; a connection with no
// script left is refused.
class ScriptedConnector final : public Connector {
public:
    explicit ScriptedConnector(FakeClock& clock) : clock_(clock) {}
    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        log.Connects.push_back(std::string(host) + ":" + std::to_string(port) + " " + std::to_string(connectMs));
        if (answers.empty()) return nullptr;
        std::deque<Step> steps = std::move(answers.front());
        answers.pop_front();
        return std::make_unique<ScriptedConnection>(std::move(steps), log, clock_);
    }

    std::deque<std::deque<Step>> answers;
    Log log;

private:
    FakeClock& clock_;
};

const std::string OkAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

std::deque<Step> AnswersOk() { return {{Step::Bytes, OkAnswer, 3}}; }

TEST(ScriptedExchange, AnAnswerThatTricklesIsCutAtTheWholeAnswerLimitAndTheLastWaitIsWhatIsLeft)
{
    FakeClock clock;
    ScriptedConnector connector(clock);
    std::deque<Step> trickle;
    for (int i = 0; i < 100; ++i) trickle.push_back({Step::Bytes, "X", 300}); // a header line that never ends
    connector.answers.push_back(trickle);
    const ExchangeLimits limits{500, 500, 2000, 10000};

    const milliseconds start = clock.now;
    EXPECT_EQ(Exchange(connector, "tv", 8080, "request", limits, clock), ExchangeOutcome::TimedOut);
    EXPECT_EQ(clock.now - start, milliseconds(10200)) << "34 pieces of 300 ms pass the 10 s limit";
    ASSERT_EQ(connector.log.Waits.size(), 34u);
    EXPECT_EQ(connector.log.Waits.front(), 500u);
    EXPECT_EQ(connector.log.Waits.back(), 100u) << "the last wait is bounded by what is left of the answer";
    EXPECT_EQ(connector.log.Connects, std::vector<std::string>{"tv:8080 500"});
    EXPECT_EQ(connector.log.Sent, std::vector<std::string>{"request"});
}

TEST(ScriptedExchange, OnceTheAnswerFailsItsRestGetsTheDrainWaitAndATimeOutIsARejection)
{
    FakeClock clock;
    ScriptedConnector connector(clock);
    connector.answers.push_back({{Step::Bytes, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nabc", 5},
                                 {Step::Timeout, "", 0}});
    const ExchangeLimits limits{500, 500, 2000, 10000};
    EXPECT_EQ(Exchange(connector, "tv", 8080, "r", limits, clock), ExchangeOutcome::Rejected);
    EXPECT_EQ(connector.log.Waits, (std::vector<std::uint32_t>{500, 2000}));
}

TEST(ScriptedExchange, OutcomesOfTheTransport)
{
    struct Case {
        const char* Name;
        std::deque<Step> Steps;
        ExchangeOutcome Expected;
    };
    const Case cases[] = {
        {"ok", AnswersOk(), ExchangeOutcome::Success},
        {"ok in pieces", {{Step::Bytes, OkAnswer.substr(0, 10), 1}, {Step::Bytes, OkAnswer.substr(10), 1}},
         ExchangeOutcome::Success},
        {"silence", {{Step::Timeout, "", 0}}, ExchangeOutcome::TimedOut},
        {"reset", {{Step::Bytes, "HTTP/1.1 2", 1}, {Step::Fail, "", 0}}, ExchangeOutcome::Broken},
        {"closed before the head ends", {{Step::Bytes, "HTTP/1.1 200 OK\r\n", 1}, {Step::End, "", 0}},
         ExchangeOutcome::Rejected},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        ScriptedConnector connector(clock);
        connector.answers.push_back(c.Steps);
        EXPECT_EQ(Exchange(connector, "tv", 8080, "r", ExchangeLimits{}, clock), c.Expected) << c.Name;
    }
    FakeClock clock;
    ScriptedConnector refused(clock);
    EXPECT_EQ(Exchange(refused, "tv", 8080, "r", ExchangeLimits{}, clock), ExchangeOutcome::ConnectFailed);
}

// The window and the system as the link sees them: nothing waits.
class RecordingHost final : public LinkHost {
public:
    void SetWindowColour(LinkColour colour) override { Colours.push_back(colour); }
    void ProcessPendingMessages() override { ++PendingRuns; }
    std::uint32_t TickCount() override { return Tick; }
    void Sleep(std::uint32_t ms) override { Sleeps.push_back(ms); }

    std::vector<LinkColour> Colours;
    int PendingRuns = 0;
    std::uint32_t Tick = 4242;
    std::vector<std::uint32_t> Sleeps;
};

struct Rig {
    Rig() : connector(clock), link(state, profiles, host, connector, LinkLimits{}, clock)
    {
        state.ActiveTv = 1;
        profiles[1] = {"TV1", "127.0.0.9", "4711"};
    }
    FakeClock clock;
    ScriptedConnector connector;
    LinkState state;
    TvProfiles profiles;
    RecordingHost host;
    TvLink link;
};

TEST(ScriptedLink, AnUnpairedKeyPairsFirstRestsTenMsAndSetsTheMenuTick)
{
    Rig rig;
    rig.connector.answers = {AnswersOk(), AnswersOk()};
    rig.link.PostCmdToTv(1, 21, CommandKind::Key, 0, 0);
    EXPECT_EQ(rig.connector.log.Sent, (std::vector<std::string>{WireRequest("127.0.0.9", MakePairingHello("4711")),
                                                                WireRequest("127.0.0.9", MakeKeyInput(21))}));
    EXPECT_EQ(rig.connector.log.Connects,
              (std::vector<std::string>{"127.0.0.9:8080 500", "127.0.0.9:8080 500"}));
    EXPECT_EQ(rig.host.Sleeps, std::vector<std::uint32_t>{10});
    EXPECT_TRUE(rig.state.Paired);
    EXPECT_EQ(rig.state.LastMenuKeyTick, 4242u);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Silver});
}

TEST(ScriptedLink, MenuNeutralKeysClearTheTickAndTouchKindsUseTheTouchLimits)
{
    Rig rig;
    rig.state.Paired = true;
    rig.state.LastMenuKeyTick = 99;
    rig.connector.answers = {AnswersOk(), AnswersOk()};
    rig.link.PostCmdToTv(1, 24, CommandKind::Key, 0, 0); // Vol+
    EXPECT_EQ(rig.state.LastMenuKeyTick, 0u);
    rig.link.PostCmdToTv(1, 0, CommandKind::Move, 3, -4);
    ASSERT_EQ(rig.connector.log.Connects.size(), 2u);
    EXPECT_EQ(rig.connector.log.Connects[1], "127.0.0.9:8080 5000");
    EXPECT_EQ(rig.connector.log.Sent[1], WireRequest("127.0.0.9", MakeTouchMove(3, -4)));
}

TEST(ScriptedLink, AFailedRequestTakesTheFailurePathOnce)
{
    Rig rig;
    rig.state.Paired = true;
    rig.connector.answers = {{{Step::Timeout, "", 0}}};
    rig.link.PostCmdToTv(1, 21, CommandKind::Key, 0, 0);
    EXPECT_FALSE(rig.state.Paired);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
    EXPECT_EQ(rig.host.PendingRuns, 1);
    EXPECT_EQ(rig.host.Sleeps, std::vector<std::uint32_t>{100});
    EXPECT_EQ(rig.connector.log.Waits, std::vector<std::uint32_t>{500});
}

} // namespace
} // namespace brisvane
