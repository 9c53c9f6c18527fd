// One request and its answer: limits, drain and transport errors, first over a
// scripted connection, then over real sockets against the fake television.
#include "net/Exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/Sockets.h"
#include "support/faketv/FakeTv.h"
#include "support/net/FakeNetwork.h"

namespace brisvane {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::FakeTv;
using test::RealClock;

long long MsSince(RealClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(RealClock::now() - start).count();
}

// ---- A scripted connection: no sockets, every wait limit recorded ----

using test::ManualClock;
using test::ScriptedNetwork;
using test::Step;

using test::Pieces;

constexpr ExchangeLimits Limits{111, 222, 3333, 60000};

TEST(ExchangeScripted, SendsTheRequestInOneWriteAndUsesTheGivenLimits)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    connector.answers.push_back(Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}));
    EXPECT_EQ(Exchange(connector, "10.1.2.3", 8080, "REQUEST BYTES", Limits, clock), ExchangeOutcome::Success);
    EXPECT_EQ(connector.log.Connects, std::vector<std::string>{"10.1.2.3:8080 111"});
    EXPECT_EQ(connector.log.Sent, std::vector<std::string>{"REQUEST BYTES"});
    EXPECT_EQ(connector.log.Waits, std::vector<std::uint32_t>{222});
}

TEST(ExchangeScripted, ReadsTheRestOfAFailingAnswerWithTheDrainLimit)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    connector.answers.push_back(Pieces({"HTTP/1.1 404 Not Found\r\n", "Content-Length: 6\r\n\r\nab", "cd", "ef"}));
    EXPECT_EQ(Exchange(connector, "h", 1, "r", Limits, clock), ExchangeOutcome::Rejected);
    EXPECT_EQ(connector.log.Waits, (std::vector<std::uint32_t>{222, 222, 3333, 3333}))
        << "the failing answer is read to its end, and no further";
}

TEST(ExchangeScripted, SucceedingBodiesKeepTheNormalLimit)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    connector.answers.push_back(Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "ab", "cd"}));
    EXPECT_EQ(Exchange(connector, "h", 1, "r", Limits, clock), ExchangeOutcome::Success);
    EXPECT_EQ(connector.log.Waits, (std::vector<std::uint32_t>{222, 222, 222}));
}

TEST(ExchangeScripted, TransportErrorsAndTimeOuts)
{
    struct Case {
        const char* Name;
        test::Script Answer;
        ExchangeOutcome Expected;
    };
    const Case cases[] = {
        {"silence before the status", Pieces({}, Step::Timeout), ExchangeOutcome::TimedOut},
        {"silence inside the body", Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"}, Step::Timeout),
         ExchangeOutcome::TimedOut},
        {"reset inside the head", Pieces({"HTTP/1.1 200 OK\r\n"}, Step::Fail), ExchangeOutcome::Broken},
        {"reset inside the body", Pieces({"HTTP/1.1 200 OK\r\n\r\nab"}, Step::Fail), ExchangeOutcome::Broken},
        {"closed inside the head", Pieces({"HTTP/1.1 200 OK\r\n"}, Step::End), ExchangeOutcome::Rejected},
        {"closed ends a body without length", Pieces({"HTTP/1.1 200 OK\r\n\r\nab"}, Step::End),
         ExchangeOutcome::Success},
        {"silence while draining", Pieces({"HTTP/1.1 500 E\r\n\r\nab"}, Step::Timeout), ExchangeOutcome::Rejected},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ScriptedNetwork connector(clock);
        connector.answers.push_back(c.Answer);
        EXPECT_EQ(Exchange(connector, "h", 1, "r", Limits, clock), c.Expected) << c.Name;
    }
}

TEST(ExchangeScripted, ConnectAndSendFailures)
{
    ManualClock clock;
    ScriptedNetwork refusing(clock); // no answer scripted: the connection is refused
    EXPECT_EQ(Exchange(refusing, "h", 1, "r", Limits, clock), ExchangeOutcome::ConnectFailed);

    ScriptedNetwork failing(clock);
    failing.answers.push_back(Pieces({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}));
    failing.SendStatus = NetStatus::Failed;
    EXPECT_EQ(Exchange(failing, "h", 1, "r", Limits, clock), ExchangeOutcome::SendFailed);
    EXPECT_TRUE(failing.log.Waits.empty()) << "no answer is awaited after a failed write";
}

// ---- Real sockets against the fake television ----

constexpr ExchangeLimits KeyLimits{500, 500, 2000, 10000};
// For checks of how an answer is judged, not of a limit: the fake's thread may
// be scheduled seconds late on a loaded machine, and these limits wait for it.
constexpr ExchangeLimits Unhurried{20000, 20000, 20000, 60000};
// Waits that a head cut at its cap never reaches.
constexpr ExchangeLimits HeadCapLimits{20000, 3000, 3000, 60000};

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}
const std::string OkEmpty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
const std::string KeyRequest =
    "POST /udap/api/command HTTP/1.1\r\nConnection: close\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n"
    "Host: x:8080\r\nAccept: */*\r\nUser-Agent: UDAP/2.0\r\n\r\nbody";

TEST(ExchangeOverSockets, AnswersAsTheTelevisionSendsThem)
{
    struct Case {
        const char* Name;
        Answer Script;
        ExchangeOutcome Expected;
        // A reset that arrives after the data may reach the reader as an orderly
        // end instead (seen under Wine); the answer then ends inside its head.
        std::optional<ExchangeOutcome> AlsoExpected = std::nullopt;
        // Only silence needs the wait limit to end; a late fake cannot change its outcome.
        ExchangeLimits Limits = Unhurried;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n";
    const Case cases[] = {
        {"200", Answer::Ok(), ExchangeOutcome::Success},
        {"204, connection held", Answer::Raw("HTTP/1.1 204 No Content\r\n\r\n").Hold(), ExchangeOutcome::Success},
        {"200 with Location", Answer::Raw("HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"),
         ExchangeOutcome::Rejected},
        {"302", Answer::Status(302), ExchangeOutcome::Rejected},
        {"404", Answer::Status(404), ExchangeOutcome::Rejected},
        {"100 then 200", Answer::Raw("HTTP/1.1 100 Continue\r\n\r\n").Pause(50ms).Send(OkEmpty),
         ExchangeOutcome::Success},
        {"HTTP/1.1OK", Answer::Raw("HTTP/1.1OK\r\n\r\n"), ExchangeOutcome::Rejected},
        // A head without end fails at the cap, with the connection still open:
        // the waits have nothing to do with it.
        {"100 Continue without end", Answer::Raw(Repeat("HTTP/1.1 100 Continue\r\n\r\n", 400)).Hold(),
         ExchangeOutcome::Rejected, std::nullopt, HeadCapLimits},
        {"header lines without end", Answer::Raw("HTTP/1.1 200 OK\r\n" + Repeat("X-Pad: v\r\n", 2000)).Hold(),
         ExchangeOutcome::Rejected, std::nullopt, HeadCapLimits},
        {"header line of 1024 + CRLF",
         Answer::Raw("HTTP/1.1 200 OK\r\nX: " + std::string(1021, 'a') + "\r\nContent-Length: 0\r\n\r\n"),
         ExchangeOutcome::Rejected},
        {"header line of 1023 + CRLF",
         Answer::Raw("HTTP/1.1 200 OK\r\nX: " + std::string(1020, 'a') + "\r\nContent-Length: 0\r\n\r\n"),
         ExchangeOutcome::Success},
        {"chunked in pieces", Answer().Drip(chunked, 7, 5ms), ExchangeOutcome::Success},
        {"length body, connection held", Answer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc").Hold(),
         ExchangeOutcome::Success},
        {"length body, early close", Answer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\nabc"),
         ExchangeOutcome::Success},
        {"body until close", Answer::Raw("HTTP/1.1 200 OK\r\n\r\nabc").Pause(50ms).Send("def"),
         ExchangeOutcome::Success},
        {"closed inside the head", Answer::Raw("HTTP/1.1 200 OK\r\nContent-"), ExchangeOutcome::Rejected},
        {"closed without a word", Answer(), ExchangeOutcome::Rejected},
        {"reset", Answer::Raw("HTTP/1.1 200 OK\r\n").Reset(), ExchangeOutcome::Broken, ExchangeOutcome::Rejected},
        {"silent", Answer::Silent(), ExchangeOutcome::TimedOut, std::nullopt, {20000, 500, 2000, 10000}},
    };
    const auto connector = MakeSystemNetwork();
    int n = 1;
    for (const Case& c : cases) {
        const std::string address = "127.2.3." + std::to_string(n++);
        FakeTv tv(address);
        ASSERT_TRUE(tv.Listening()) << address;
        tv.SetDefaultAnswer(c.Script);
        const ExchangeOutcome outcome = Exchange(*connector, address, FakeTv::DefaultPort, KeyRequest, c.Limits);
        if (!c.AlsoExpected || outcome != *c.AlsoExpected) {
            EXPECT_EQ(outcome, c.Expected) << c.Name;
        }
        const auto requests = tv.Finish(30s);
        ASSERT_EQ(requests.size(), 1u) << c.Name;
        EXPECT_EQ(requests[0].Raw, KeyRequest) << c.Name;
    }
}

TEST(ExchangeOverSockets, SilentTelevisionFailsAfterTheWaitLimit)
{
    FakeTv tv("127.2.3.101");
    tv.SetDefaultAnswer(Answer::Silent());
    const auto connector = MakeSystemNetwork();
    // The connect only prepares: a loaded machine may take long over it.
    ExchangeLimits limits = KeyLimits;
    limits.ConnectMs = 20000;
    const RealClock::time_point start = RealClock::now(); // the wait starts after this, never before
    EXPECT_EQ(Exchange(*connector, tv.Address(), FakeTv::DefaultPort, KeyRequest, limits), ExchangeOutcome::TimedOut);
    const long long waited = MsSince(start);
    EXPECT_GE(waited, 495); // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 4000) << "room for a loaded machine, far below the 10 s whole-answer bound";
    const auto requests = tv.Finish(30s);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Raw, KeyRequest) << "the wait was for the answer to the whole request";
}

// No single gap reaches the limit, so the answer may take longer in all.
TEST(ExchangeOverSockets, SlowDripWithShortGapsSucceeds)
{
    FakeTv tv("127.2.3.102");
    tv.SetDefaultAnswer(Answer().Drip("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", 12, 250ms));
    const auto connector = MakeSystemNetwork();
    const RealClock::time_point start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, tv.Address(), FakeTv::DefaultPort, KeyRequest, KeyLimits), ExchangeOutcome::Success);
    EXPECT_GE(MsSince(start), 700) << "four pieces with three gaps of 250 ms";
}

TEST(ExchangeOverSockets, FailingAnswerIsDrainedWithItsOwnLimit)
{
    constexpr ExchangeLimits limits{500, 300, 700, 10000};
    const auto connector = MakeSystemNetwork();

    // Gaps longer than the normal wait but shorter than the drain wait: read to the end.
    FakeTv dripping("127.2.3.103");
    dripping.SetDefaultAnswer(Answer::Raw("HTTP/1.1 404 N\r\nContent-Length: 4\r\n\r\n").Drip("abcd", 1, 450ms).Hold());
    RealClock::time_point start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, dripping.Address(), FakeTv::DefaultPort, KeyRequest, limits),
              ExchangeOutcome::Rejected);
    EXPECT_GE(MsSince(start), 3 * 450 - 50);
    EXPECT_LT(MsSince(start), 3 * 450 + 650) << "the connection is left once the body is in";

    // A failing answer that never ends is given up after one drain wait.
    FakeTv holding("127.2.3.104");
    holding.SetDefaultAnswer(Answer::Raw("HTTP/1.1 404 N\r\n\r\nab").Hold());
    start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, holding.Address(), FakeTv::DefaultPort, KeyRequest, limits),
              ExchangeOutcome::Rejected);
    EXPECT_GE(MsSince(start), 650);
    EXPECT_LT(MsSince(start), 2500);
}

// Short gaps alone cannot hold the caller for ever: the whole answer has a bound.
TEST(ExchangeOverSockets, EndlessTrickleFailsAtTheAnswerBound)
{
    constexpr ExchangeLimits limits{500, 500, 2000, 900};
    const auto connector = MakeSystemNetwork();
    const std::string endless(100, 'x');

    FakeTv succeeding("127.2.3.107"); // a body without length that never ends
    succeeding.SetDefaultAnswer(Answer::Raw("HTTP/1.1 200 OK\r\n\r\n").Drip(endless, 1, 100ms));
    RealClock::time_point start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, succeeding.Address(), FakeTv::DefaultPort, KeyRequest, limits),
              ExchangeOutcome::TimedOut);
    EXPECT_GE(MsSince(start), 850);
    EXPECT_LT(MsSince(start), 2500);

    FakeTv failing("127.2.3.108"); // the same while a failing answer is drained
    failing.SetDefaultAnswer(Answer::Raw("HTTP/1.1 404 N\r\n\r\n").Drip(endless, 1, 100ms));
    start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, failing.Address(), FakeTv::DefaultPort, KeyRequest, limits),
              ExchangeOutcome::Rejected);
    EXPECT_GE(MsSince(start), 850);
    EXPECT_LT(MsSince(start), 2500);

    FakeTv head("127.2.3.109"); // header lines one after another, fewer than the cap in 900 ms
    head.SetDefaultAnswer(Answer::Raw("HTTP/1.1 200 OK\r\n").Drip(Repeat("X: y\r\n", 99), 6, 100ms));
    start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, head.Address(), FakeTv::DefaultPort, KeyRequest, limits), ExchangeOutcome::TimedOut);
    EXPECT_GE(MsSince(start), 850);
    EXPECT_LT(MsSince(start), 2500);
}

TEST(ExchangeScripted, WaitsNeverReachPastTheAnswerBound)
{
    ManualClock clock;
    ScriptedNetwork connector(clock);
    connector.answers.push_back({{Step::Bytes, "HTTP/1.1 200 OK\r\n", 0}, {Step::Timeout, "", 0}});
    constexpr ExchangeLimits limits{100, 5000, 5000, 1200};
    EXPECT_EQ(Exchange(connector, "h", 1, "r", limits, clock), ExchangeOutcome::TimedOut);
    ASSERT_EQ(connector.log.Waits.size(), 2u);
    EXPECT_LE(connector.log.Waits[0], 1200u);
    EXPECT_LE(connector.log.Waits[1], 1200u);
}

TEST(ExchangeOverSockets, RefusedConnectionFailsAtOnce)
{
    // A connect limit far above the bound: only a refusal ends the attempt in time,
    // however slowly a loaded machine runs the rest.
    constexpr ExchangeLimits longConnect{20000, 500, 2000, 30000};
    const auto connector = MakeSystemNetwork();
    const RealClock::time_point start = RealClock::now();
    EXPECT_EQ(Exchange(*connector, "127.2.3.105", 8080, KeyRequest, longConnect), ExchangeOutcome::ConnectFailed);
    EXPECT_LT(MsSince(start), 5000) << "nothing listens: refused, not timed out";
}

// A listener that never accepts and has a full backlog lets SYNs go unanswered.
TEST(ExchangeOverSockets, ConnectThatHangsFailsAfterTheConnectLimit)
{
    test::net::NetSession session;
    const test::net::Socket stuck = test::net::Listen("127.2.3.106", 8080, 0);
    ASSERT_TRUE(stuck.Valid());
    const auto network = MakeSystemNetwork();
    std::vector<std::unique_ptr<TcpSocket>> held;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto socket = network->StartConnect("127.2.3.106", 8080, 500);
        ASSERT_NE(socket, nullptr) << "a connect on loopback is under way at once";
        if (socket->Wait(Readiness::Writable, 1000) == NetStatus::Ok && socket->Connected() == NetStatus::Ok) {
            held.push_back(std::move(socket));
            continue;
        }
        // The backlog is full: an exchange now waits for its connect limit.
        const RealClock::time_point start = RealClock::now();
        EXPECT_EQ(Exchange(*network, "127.2.3.106", 8080, KeyRequest, KeyLimits), ExchangeOutcome::ConnectFailed);
        EXPECT_GE(MsSince(start), 450);
        EXPECT_LT(MsSince(start), 2000);
        return;
    }
    FAIL() << "every connect succeeded; the backlog never filled";
}

TEST(ExchangeOverSockets, HostNamesAreLookedUp)
{
    // The only name certain to resolve without asking a name server.
    FakeTv tv("127.0.0.1", 18080);
    ASSERT_TRUE(tv.Listening());
    const auto connector = MakeSystemNetwork();
    EXPECT_EQ(Exchange(*connector, "localhost", 18080, KeyRequest, Unhurried), ExchangeOutcome::Success);
    EXPECT_EQ(tv.Finish().size(), 1u);
}

// IPv4 bytes in the order a lookup gives them (network order).
std::uint32_t AddressBytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// A resolver that answers only when the test lets it; its threads may outlive
// the test's wait, so they share it.
struct SlowResolver {
    std::mutex Lock;
    std::condition_variable Released;
    bool Free = false;
    std::atomic<int> Calls{0};
};

TEST(ExchangeOverSockets, ANameIsLookedUpWithinTheConnectLimitAndAnAddressNever)
{
    FakeTv tv("127.2.3.120");
    ASSERT_TRUE(tv.Listening());
    auto resolver = std::make_shared<SlowResolver>();
    std::atomic<int> quickCalls{0};
    const auto quick = [&quickCalls](const std::string& name) -> std::optional<std::uint32_t> {
        ++quickCalls;
        return name == "set.lan" ? std::optional<std::uint32_t>(AddressBytes(127, 2, 3, 120)) : std::nullopt;
    };
    const auto connector = MakeSystemNetwork(quick);

    // A dotted address goes straight to the connect.
    EXPECT_EQ(Exchange(*connector, tv.Address(), FakeTv::DefaultPort, KeyRequest, Unhurried), ExchangeOutcome::Success);
    EXPECT_EQ(quickCalls, 0) << "a dotted address was looked up";
    // A name found in time is where the request goes.
    EXPECT_EQ(Exchange(*connector, "set.lan", FakeTv::DefaultPort, KeyRequest, Unhurried), ExchangeOutcome::Success);
    EXPECT_EQ(quickCalls, 1);
    EXPECT_EQ(Exchange(*connector, "other.lan", FakeTv::DefaultPort, KeyRequest, Unhurried),
              ExchangeOutcome::ConnectFailed);
    EXPECT_EQ(tv.Finish().size(), 2u);

    // A resolver that takes longer than the connect limit: the request fails
    // when the limit ends, not when the resolver is done.
    const auto slow = MakeSystemNetwork([resolver](const std::string&) -> std::optional<std::uint32_t> {
        ++resolver->Calls;
        // It answers after 5 s at the latest, or once the test is done.
        std::unique_lock<std::mutex> hold(resolver->Lock);
        resolver->Released.wait_for(hold, std::chrono::seconds(5), [&] { return resolver->Free; });
        return AddressBytes(127, 2, 3, 120);
    });
    constexpr ExchangeLimits paced{400, 500, 2000, 10000};
    const RealClock::time_point start = RealClock::now();
    EXPECT_EQ(Exchange(*slow, "set.lan", FakeTv::DefaultPort, KeyRequest, paced), ExchangeOutcome::ConnectFailed);
    EXPECT_GE(MsSince(start), 380);
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_EQ(resolver->Calls, 1);
    {
        const std::lock_guard<std::mutex> hold(resolver->Lock);
        resolver->Free = true;
    }
    resolver->Released.notify_all();
}

} // namespace
} // namespace brisvane
