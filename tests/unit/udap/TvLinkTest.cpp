// The command flow: what goes on the wire for each command, pairing, limits and
// the outcome the link reports, against the fake television.
#include "udap/TvLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/Sockets.h"
#include "support/faketv/FakeTv.h"
#include "support/net/CountingNetwork.h"
#include "support/udap/ManualClock.h"

namespace brisvane {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::CountingNetwork;
using test::FakeTv;
using test::RealClock;
using test::RecordedRequest;

long long MsBetween(RealClock::time_point from, RealClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Everything one command needs, aimed at `address`. Sleeps are real, so that
// gaps can be measured on the television's clock.
struct Rig {
    explicit Rig(const std::string& address, LinkLimits limits = {})
        : target{address, "4711"}, link(connector, clock, limits)
    {
        clock.RealSleep = true;
        clock.RealNow = true; // the whole-answer limit on real time, as in the program
        clock.OnSleep = [this](std::uint32_t) { PairedWhileSleeping.push_back(link.Paired()); };
    }
    // Posts one command and records its outcome.
    bool Post(std::int32_t code, CommandKind kind, std::int32_t x = 0, std::int32_t y = 0)
    {
        const bool succeeded = link.Post(target, {code, kind, x, y});
        Outcomes.push_back(succeeded);
        if (!succeeded) FailedAt = RealClock::now();
        return succeeded;
    }
    // Pairs with `tv` (its answers to the pairing are a success) and forgets
    // that command: what follows starts paired, as after any command that
    // succeeded. Only a preparation: a hello the fake answered late is tried
    // again, the link's limits stay the ones under test.
    void PairWith(FakeTv& tv)
    {
        pairedWith_ = tv.Prepare([this] { return link.Post(target, {0, CommandKind::Key}); });
        ASSERT_GT(pairedWith_, 0u) << "never paired";
        ASSERT_TRUE(link.Paired());
        clock.Sleeps.clear();
        PairedWhileSleeping.clear();
    }
    // The requests after the pairing of PairWith.
    std::vector<RecordedRequest> Finish(FakeTv& tv)
    {
        std::vector<RecordedRequest> all = tv.Finish();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(pairedWith_, all.size())));
        return all;
    }

    TvTarget target;
    test::ManualClock clock;
    CountingNetwork connector;
    TvLink link;
    std::vector<bool> Outcomes;
    std::vector<bool> PairedWhileSleeping;
    RealClock::time_point FailedAt{};

private:
    std::size_t pairedWith_ = 0;
};

// For tests about requests and outcomes, not limits: the fake's thread may be
// scheduled seconds late on a loaded machine, and these limits wait for it.
constexpr ExchangeLimits Unhurried{20000, 20000, 20000, 60000};
constexpr LinkLimits UnhurriedLink{Unhurried, Unhurried};

// The request as the television must see it, spelled out line by line.
std::string Wire(const std::string& path, const std::string& host, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\n" +
           "Connection: close\r\n"
           "Content-Type: text/xml\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n" + "Host: " + host + ":8080\r\n" +
           "Accept: */*\r\n"
           "User-Agent: UDAP/2.0\r\n"
           "\r\n" +
           body;
}

const std::string Declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
std::string Hello(const std::string& key)
{
    return Declaration + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
           R"(</value><port></port></api></envelope>)";
}
std::string KeyInput(const std::string& code)
{
    return Declaration + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + code +
           R"(</value></api></envelope>)";
}

std::vector<std::string> RawOf(const std::vector<RecordedRequest>& requests)
{
    std::vector<std::string> raw;
    for (const RecordedRequest& request : requests) raw.push_back(request.Raw);
    return raw;
}

TEST(TvLink, EachCommandPutsItsExactRequestOnTheWire)
{
    struct Case {
        const char* Name;
        bool Paired;
        std::int32_t Code;
        CommandKind Kind;
        std::int32_t X, Y;
        std::string PairingKey;
        std::string Path;
        std::string Body;
        std::size_t Length;
    };
    const Case cases[] = {
        {"show key", false, 0, CommandKind::Pass, 0, 0, "4711", "/udap/api/pairing",
         Declaration + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)", 105},
        {"hello with & and <", false, 0, CommandKind::Key, 0, 0, "12&<34", "/udap/api/pairing", Hello("12&<34"),
         131 + 6},
        {"hello with empty key", false, 0, CommandKind::Key, 0, 0, "", "/udap/api/pairing", Hello(""), 131},
        {"key input 24", true, 24, CommandKind::Key, 0, 0, "4711", "/udap/api/command", KeyInput("24"), 127 + 2},
        {"key input 1001", true, 1001, CommandKind::Key, 0, 0, "4711", "/udap/api/command", KeyInput("1001"), 127 + 4},
        {"cursor", true, 0, CommandKind::Cursor, 0, 0, "4711", "/udap/api/event",
         Declaration +
             R"(<envelope><api type="event"><name>CursorVisible</name><value>true</value><mode>auto</mode></api></envelope>)",
         145},
        {"drag 1", true, 1, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag -1", true, -1, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag 0", true, 0, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>false</value></api></envelope>)",
         124},
        {"move -12,3", true, 0, CommandKind::Move, -12, 3, "4711", "/udap/api/command",
         Declaration +
             R"(<envelope><api type="command"><name>HandleTouchMove</name><x>-12</x><y>3</y></api></envelope>)",
         131},
        {"move 0,-2147483648", true, 0, CommandKind::Move, 0, INT32_MIN, "4711", "/udap/api/command",
         Declaration +
             R"(<envelope><api type="command"><name>HandleTouchMove</name><x>0</x><y>-2147483648</y></api></envelope>)",
         127 + 1 + 11},
        {"click", true, 0, CommandKind::Click, 0, 0, "4711", "/udap/api/command",
         Declaration + R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)", 114},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string address = "127.2.4." + std::to_string(n++);
        FakeTv tv(address);
        ASSERT_TRUE(tv.Listening());
        Rig rig(address, UnhurriedLink);
        rig.target.PairingKey = c.PairingKey;
        if (c.Paired) rig.PairWith(tv);
        EXPECT_TRUE(rig.Post(c.Code, c.Kind, c.X, c.Y));

        EXPECT_EQ(c.Body.size(), c.Length);
        EXPECT_EQ(RawOf(rig.Finish(tv)), std::vector<std::string>{Wire(c.Path, address, c.Body)});
    }
}

TEST(TvLink, PairsFirstThenSendsTheKeyAtLeastTenMillisecondsLater)
{
    FakeTv tv("127.2.4.30");
    Rig rig(tv.Address(), UnhurriedLink);
    EXPECT_TRUE(rig.Post(24, CommandKind::Key));

    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("4711")));
    EXPECT_EQ(requests[1].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("24")));
    EXPECT_GE(MsBetween(requests[0].LastAnswerPiece, requests[1].FirstByte), 10);
    EXPECT_EQ(rig.clock.Sleeps, std::vector<std::uint32_t>{10});
    EXPECT_EQ(rig.PairedWhileSleeping, std::vector<bool>{false}) << "Paired is set after the pause";
    EXPECT_TRUE(rig.link.Paired());
    EXPECT_EQ(rig.clock.TickReads, 0);
}

TEST(TvLink, FailedKeyInputReportsFailureAndUnpairs)
{
    FakeTv tv("127.2.4.33");
    tv.SetDefaultAnswer(Answer::Status(404));
    Rig rig(tv.Address());
    rig.PairWith(tv);
    EXPECT_FALSE(rig.Post(21, CommandKind::Key));
    EXPECT_FALSE(rig.link.Paired());
    EXPECT_TRUE(rig.clock.Sleeps.empty()) << "the rest after a failure is the remote's";
    EXPECT_EQ(rig.Finish(tv).size(), 1u);
}

TEST(TvLink, FailedHelloSkipsTheCommandAndTheNextCommandPairsAgain)
{
    FakeTv tv("127.2.4.34");
    tv.QueueAnswer(Answer::Status(401));
    Rig rig(tv.Address(), UnhurriedLink);
    rig.Post(21, CommandKind::Key);
    ASSERT_TRUE(tv.WaitForRequests(1));
    EXPECT_FALSE(rig.link.Paired());

    rig.Post(21, CommandKind::Key);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Path, "/udap/api/pairing");
    EXPECT_EQ(requests[1].Path, "/udap/api/pairing");
    EXPECT_EQ(requests[2].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("21")));
    EXPECT_TRUE(rig.link.Paired());
    EXPECT_EQ(rig.Outcomes, (std::vector<bool>{false, true}));
}

TEST(TvLink, PassSendsOnlyTheShowKeyAndNeverPairs)
{
    FakeTv tv("127.2.4.36");
    Rig rig(tv.Address(), UnhurriedLink);
    rig.Post(0, CommandKind::Pass);
    rig.Post(24, CommandKind::Pass);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) EXPECT_NE(request.Body.find("showKey"), std::string::npos);
    EXPECT_FALSE(rig.link.Paired());
    EXPECT_TRUE(rig.clock.Sleeps.empty());
    EXPECT_EQ(rig.Outcomes, (std::vector<bool>{true, true}));
}

TEST(TvLink, FailedPassUnpairs)
{
    FakeTv tv("127.2.4.37");
    tv.SetDefaultAnswer(Answer::Status(404));
    Rig rig(tv.Address());
    rig.PairWith(tv);
    EXPECT_FALSE(rig.Post(0, CommandKind::Pass));
    EXPECT_FALSE(rig.link.Paired());
    EXPECT_EQ(rig.Finish(tv).size(), 1u);
}

// A value outside the kinds (a stray cast) is a command that only pairs.
TEST(TvLink, ValuesOutsideTheKindsOnlyPair)
{
    const int values[] = {-1, 6, 99};
    int n = 40;
    for (const int value : values) {
        SCOPED_TRACE(value);
        FakeTv tv("127.2.4." + std::to_string(n++));
        Rig rig(tv.Address(), UnhurriedLink);
        EXPECT_TRUE(rig.Post(24, static_cast<CommandKind>(value), 1, 1));
        const auto requests = tv.Finish();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("4711")));
        EXPECT_TRUE(rig.link.Paired());
    }
}

TEST(TvLink, KeyWithoutPositiveCodeSendsNothingAndSucceeds)
{
    FakeTv tv("127.2.4.50");
    Rig rig(tv.Address());
    rig.PairWith(tv);
    const std::size_t connects = rig.connector.Connects();
    EXPECT_TRUE(rig.Post(0, CommandKind::Key));
    EXPECT_TRUE(rig.Post(-5, CommandKind::Key));
    EXPECT_TRUE(rig.Post(INT32_MIN, CommandKind::Key));
    EXPECT_EQ(rig.connector.Connects(), connects);
    EXPECT_TRUE(rig.Finish(tv).empty());
    EXPECT_TRUE(rig.link.Paired());
}

TEST(TvLink, TheTargetChoosesAddressAndKey)
{
    FakeTv tv("127.2.4.51");
    Rig rig("127.2.4.250", UnhurriedLink); // nothing listens there
    EXPECT_TRUE(rig.link.Post({tv.Address(), "99"}, {0, CommandKind::Key}));
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("99")));
}

// An address that would change the request head fails at once, for every kind.
TEST(TvLink, AddressThatWouldBreakTheHeadFailsWithoutConnecting)
{
    const std::string addresses[] = {
        "",
        " 127.2.4.53",
        "127.2.4.53 ",
        "127.2.4.53\r\nX-Injected: 1",
        "127.2.4.53\n",
        "127.2.4.53\r",
        "127.2.4.53\t",
        std::string("127.2.4.53\0", 11),
        "127.2.4.53\x7f",
        "127.2.4.53\x01",
    };
    FakeTv tv("127.2.4.53");
    for (const std::string& address : addresses) {
        for (const CommandKind kind : {CommandKind::Key, CommandKind::Pass, CommandKind::Cursor}) {
            SCOPED_TRACE(testing::PrintToString(address) + " " + std::string(NameOf(kind)));
            Rig rig(address);
            rig.clock.RealSleep = false;
            EXPECT_FALSE(rig.Post(24, kind));
            EXPECT_EQ(rig.connector.Connects(), 0u);
            EXPECT_FALSE(rig.link.Paired());
            EXPECT_TRUE(rig.clock.Sleeps.empty());
        }
    }
    EXPECT_TRUE(tv.Finish().empty());
}

TEST(TvLink, SilentTelevisionFailsAKeyInputAfterHalfASecond)
{
    FakeTv tv("127.2.4.54");
    Rig rig(tv.Address());
    rig.PairWith(tv);
    tv.SetDefaultAnswer(Answer::Silent());
    const auto posted = RealClock::now(); // the wait starts after this, never before
    ASSERT_FALSE(rig.Post(21, CommandKind::Key));
    const auto requests = rig.Finish(tv);
    ASSERT_EQ(requests.size(), 1u);
    const long long waited = MsBetween(posted, rig.FailedAt);
    EXPECT_GE(waited, 495);  // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 4000); // room for a loaded machine, below the touch commands' 5 s
}

// The hello keeps its own limits, also when the command is a touch command.
TEST(TvLink, PairingHelloBeforeATouchCommandKeepsTheHalfSecondLimit)
{
    FakeTv tv("127.2.4.55");
    tv.SetDefaultAnswer(Answer::Silent());
    Rig rig(tv.Address());
    const auto posted = RealClock::now(); // the wait starts after this, never before
    EXPECT_FALSE(rig.Post(0, CommandKind::Cursor));
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/udap/api/pairing");
    const long long waited = MsBetween(posted, rig.FailedAt);
    EXPECT_GE(waited, 495);  // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 4000); // room for a loaded machine, below the touch commands' 5 s
}

TEST(TvLink, TouchCommandsOutlastTheHalfSecondLimit)
{
    FakeTv tv("127.2.4.56");
    Rig rig(tv.Address());
    rig.PairWith(tv);
    tv.SetDefaultAnswer(Answer().Pause(1000ms).Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    const RealClock::time_point start = RealClock::now();
    EXPECT_TRUE(rig.Post(0, CommandKind::Cursor));
    EXPECT_GE(MsBetween(start, RealClock::now()), 950);
    EXPECT_TRUE(rig.link.Paired());
}

// The program bounds touch commands at 5 s; a shorter bound keeps the test short.
TEST(TvLink, TouchCommandsFailAtTheirOwnBound)
{
    FakeTv tv("127.2.4.57");
    LinkLimits limits;
    limits.Touch.WaitMs = 1200;
    Rig rig(tv.Address(), limits);
    rig.PairWith(tv);
    tv.SetDefaultAnswer(Answer::Silent());
    const auto posted = RealClock::now(); // the wait starts after this, never before
    EXPECT_FALSE(rig.Post(0, CommandKind::Move, 3, 4));
    const auto requests = rig.Finish(tv);
    ASSERT_EQ(requests.size(), 1u);
    const long long waited = MsBetween(posted, rig.FailedAt);
    EXPECT_GE(waited, 1195); // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 4000); // room for a loaded machine, below the program's 5 s
    EXPECT_FALSE(rig.link.Paired());
}

// A clock that throws in the rest after the hello must not carry an exception
// out of the command: it fails and leaves the link unpaired.
TEST(TvLink, NothingEscapesFromAThrowingClock)
{
    struct ThrowingSleep final : Clock {
        std::uint32_t TickCount() override { return 0; }
        std::chrono::milliseconds Now() override { return std::chrono::milliseconds(0); }
        void Sleep(std::uint32_t) override { throw 1; }
    };
    FakeTv tv("127.2.4.58");
    ThrowingSleep clock;
    const auto connector = MakeSystemNetwork();
    TvLink link(*connector, clock);
    EXPECT_FALSE(link.Post({tv.Address(), ""}, {21, CommandKind::Key}));
    EXPECT_FALSE(link.Paired());
    EXPECT_EQ(tv.Finish().size(), 1u) << "the hello went out; the key did not";
}

} // namespace
} // namespace brisvane
