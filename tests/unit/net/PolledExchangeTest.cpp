// The polled exchange, advanced step by step over a network whose every move
// the test makes: each outcome at each step, at the very millisecond its limit
// says and not one before, without a single wait.
#include "net/PolledExchange.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/net/FakeNetwork.h"

namespace brisvane {
namespace {

using std::chrono::milliseconds;
using test::FakeConnection;
using test::FakeNetwork;
using test::ManualClock;

constexpr ExchangeLimits Limits{100, 200, 300, 1000};
const std::string Request = "GET / HTTP/1.1\r\n\r\n";
const std::string Ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
const std::string NotFoundHead = "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\n";

// One exchange to 10.0.0.5:8080 on the fake network, started at 0 ms.
struct Rig {
    explicit Rig(const ExchangeLimits& limits = Limits, NetStatus connect = NetStatus::Pending)
    {
        clock.Steady = milliseconds(0);
        network.NewConnectState = connect;
        exchange = std::make_unique<PolledExchange>(network, "10.0.0.5", 8080, Request, limits, clock.Now(), 64);
        connection = network.ConnectionTo("10.0.0.5:8080");
    }
    bool AdvanceAt(long long ms)
    {
        clock.Steady = milliseconds(ms);
        return exchange->Advance(clock.Now(), buffer);
    }
    // Advances every stepMs from fromMs to before untilMs, doing `each` first
    // each time; true when the exchange was still running after every one.
    bool KeepsRunning(long long fromMs, long long untilMs, long long stepMs, const std::function<void()>& each)
    {
        for (long long at = fromMs; at < untilMs; at += stepMs) {
            each();
            if (AdvanceAt(at)) return false;
        }
        return true;
    }
    // Advances at `limitMs - 1` (still running) and at `limitMs` (ended); a
    // limit of 0 is the next Advance at 0 ms.
    ::testing::AssertionResult EndsExactlyAt(long long limitMs)
    {
        if (limitMs == 0) {
            if (AdvanceAt(0)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "still running after the next Advance";
        }
        if (AdvanceAt(limitMs - 1)) return ::testing::AssertionFailure() << "ended before " << limitMs << " ms";
        if (!AdvanceAt(limitMs)) return ::testing::AssertionFailure() << "still running at " << limitMs << " ms";
        return ::testing::AssertionSuccess();
    }

    ManualClock clock;
    FakeNetwork network{clock};
    std::unique_ptr<PolledExchange> exchange;
    std::shared_ptr<FakeConnection> connection;
    std::array<char, 16> buffer{}; // small: an answer takes several reads
};

TEST(PolledExchange, RefusedAtOnceEndsBeforeTheFirstAdvance)
{
    ManualClock clock;
    FakeNetwork network(clock);
    network.FailAtOnce.push_back("10.0.0.5:8080");
    const PolledExchange exchange(network, "10.0.0.5", 8080, Request, Limits, clock.Now());
    EXPECT_TRUE(exchange.Ended());
    EXPECT_EQ(exchange.Outcome(), ExchangeOutcome::ConnectFailed);
}

TEST(PolledExchange, SucceedsAndKeepsTheBodyThenClosesTheConnection)
{
    Rig rig;
    EXPECT_FALSE(rig.AdvanceAt(10));
    rig.connection->ConnectState = NetStatus::Ok;
    EXPECT_FALSE(rig.AdvanceAt(20));
    EXPECT_EQ(rig.connection->Received, Request) << "sent in pieces, all of it";
    rig.connection->Arrived = Ok;
    EXPECT_TRUE(rig.AdvanceAt(30));
    EXPECT_EQ(rig.exchange->Outcome(), ExchangeOutcome::Success);
    EXPECT_EQ(rig.exchange->Body(), "body");
    EXPECT_FALSE(rig.connection->Open);
}

// Each step's way to end, and the time it ends at: the limits count from the
// start of the connect (connect), from the last progress (send, each wait for
// data) and from the end of the send (the whole answer).
TEST(PolledExchange, EachStepEndsWithItsOutcomeAtItsLimit)
{
    struct Case {
        const char* Name;
        std::function<void(Rig&)> Arrange; // at 0 ms, after the first Advance
        long long EndsAtMs;
        ExchangeOutcome Expected;
    };
    const auto connected = [](Rig& rig) {
        rig.connection->ConnectState = NetStatus::Ok;
        (void)rig.AdvanceAt(0);
    };
    const Case cases[] = {
        {"connect never completes", [](Rig&) {}, 100, ExchangeOutcome::ConnectFailed},
        {"connect fails", [](Rig& rig) { rig.connection->ConnectState = NetStatus::Failed; }, 0,
         ExchangeOutcome::ConnectFailed},
        {"send buffer stays full",
         [](Rig& rig) {
             rig.connection->SendWindow = 5;
             rig.connection->ConnectState = NetStatus::Ok;
             (void)rig.AdvanceAt(0);
         },
         200, ExchangeOutcome::SendFailed},
        {"send fails",
         [](Rig& rig) {
             rig.connection->Reset = true;
             rig.connection->ConnectState = NetStatus::Ok;
         },
         0, ExchangeOutcome::SendFailed},
        {"silence", connected, 200, ExchangeOutcome::TimedOut},
        {"reset while answering",
         [&](Rig& rig) {
             connected(rig);
             rig.connection->Reset = true;
         },
         0, ExchangeOutcome::Broken},
        {"closed inside the head",
         [&](Rig& rig) {
             connected(rig);
             rig.connection->Arrived = "HTTP/1.1 200 OK\r\nContent-";
             rig.connection->PeerClosed = true;
         },
         0, ExchangeOutcome::Rejected},
        {"failing answer, rest never comes",
         [&](Rig& rig) {
             connected(rig);
             rig.connection->Arrived = NotFoundHead;
             (void)rig.AdvanceAt(0);
         },
         300, ExchangeOutcome::Rejected},
        {"failing answer, reset while draining",
         [&](Rig& rig) {
             connected(rig);
             rig.connection->Arrived = NotFoundHead;
             (void)rig.AdvanceAt(0);
             rig.connection->Reset = true;
         },
         0, ExchangeOutcome::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig rig;
        EXPECT_FALSE(rig.AdvanceAt(0));
        c.Arrange(rig);
        EXPECT_TRUE(rig.EndsExactlyAt(c.EndsAtMs));
        EXPECT_EQ(rig.exchange->Outcome(), c.Expected);
        EXPECT_FALSE(rig.connection->Open) << "closed once the outcome is known";
        EXPECT_EQ(rig.exchange->Body(), "");
    }
}

TEST(PolledExchange, DataRestartsTheWaitButNotTheWholeAnswerLimit)
{
    Rig rig(Limits, NetStatus::Ok);
    EXPECT_FALSE(rig.AdvanceAt(50)); // sent at 50: the answer has until 1050
    rig.connection->Arrived = "HTTP/1.1 200 OK\r\n";
    EXPECT_FALSE(rig.AdvanceAt(240));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(440)) << "the wait for the next data";
    EXPECT_TRUE(rig.KeepsRunning(430, 1050, 190, [&] { rig.connection->Arrived = "X-Slow: 1\r\n"; }));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(1050)) << "the whole answer's";
    EXPECT_TRUE(rig.EndsExactlyAt(1050));
    EXPECT_EQ(rig.exchange->Outcome(), ExchangeOutcome::TimedOut);
}

// The one difference between a command and a description fetch is in the
// limits: no drain ends a failing answer at once; a whole-exchange limit
// bounds steps that each stay within their own; a cap on reads per Advance.
TEST(PolledExchange, WithoutDrainAFailingAnswerEndsAtOnce)
{
    Rig rig({100, 200, 0, 1000}, NetStatus::Ok);
    EXPECT_FALSE(rig.AdvanceAt(0));
    rig.connection->Arrived = NotFoundHead + "ab";
    EXPECT_TRUE(rig.AdvanceAt(1));
    EXPECT_EQ(rig.exchange->Outcome(), ExchangeOutcome::Rejected);
    EXPECT_FALSE(rig.connection->Open);
}

TEST(PolledExchange, TheWholeExchangeLimitCountsFromTheConnect)
{
    Rig rig({100, 200, 300, 1000, 250});
    EXPECT_FALSE(rig.AdvanceAt(90));
    rig.connection->ConnectState = NetStatus::Ok;
    rig.connection->SendPiece = 1;
    rig.connection->SendWindow = 1;
    EXPECT_FALSE(rig.AdvanceAt(95));
    // A byte now and then, each within the send wait.
    EXPECT_TRUE(rig.KeepsRunning(100, 250, 50, [&] { rig.connection->SendWindow = 1; }));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(250));
    EXPECT_TRUE(rig.EndsExactlyAt(250));
    EXPECT_EQ(rig.exchange->Outcome(), ExchangeOutcome::TimedOut);
}

TEST(PolledExchange, ReadsAtMostTheCapInOneAdvance)
{
    Rig rig({100, 200, 300, 1000, 0, 2}, NetStatus::Ok);
    EXPECT_FALSE(rig.AdvanceAt(0));
    rig.connection->Arrived = Ok; // 42 bytes: three reads of the rig's 16-byte buffer
    EXPECT_FALSE(rig.AdvanceAt(1));
    EXPECT_EQ(rig.connection->Arrived.size(), Ok.size() - 32);
    EXPECT_TRUE(rig.AdvanceAt(1));
    EXPECT_EQ(rig.exchange->Outcome(), ExchangeOutcome::Success);
}

TEST(PolledExchange, NextDeadlineIsTheCurrentStepsLimit)
{
    Rig rig;
    EXPECT_FALSE(rig.AdvanceAt(0));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(100)) << "the connect's";
    rig.connection->ConnectState = NetStatus::Ok;
    rig.connection->SendWindow = 0;
    EXPECT_FALSE(rig.AdvanceAt(40));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(240)) << "room to send";
    rig.connection->SendWindow = static_cast<std::size_t>(-1);
    EXPECT_FALSE(rig.AdvanceAt(60));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(260)) << "the first answer data";
    rig.connection->Arrived = NotFoundHead;
    EXPECT_FALSE(rig.AdvanceAt(70));
    EXPECT_EQ(rig.exchange->NextDeadline(), milliseconds(370)) << "the rest of a failing answer";
}

} // namespace
} // namespace brisvane
