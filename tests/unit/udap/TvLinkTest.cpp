// The command flow: what goes on the wire for each command, pairing, the menu
// tick, the failure path and its nested calls, against the fake television.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faketv/CountingConnector.h"
#include "faketv/FakeTv.h"
#include "udap/SocketConnector.h"
#include "udap/TvLink.h"

namespace brisvane {
namespace {

using namespace std::chrono_literals;
using test::CountingConnector;
using test::Answer;
using test::FakeClock;
using test::FakeTv;
using test::RecordedRequest;

long long MsBetween(FakeClock::time_point from, FakeClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The window and the system as the command client sees them. Sleeps are real,
// so that gaps can be measured on the television's clock.
class FakeHost final : public LinkHost {
public:
    explicit FakeHost(const LinkState& state) : state_(state) {}

    std::vector<LinkColour> Colours;
    FakeClock::time_point RedAt{};
    int PendingRuns = 0;
    std::function<void()> Pending;  // runs (once) inside ProcessPendingMessages
    std::vector<std::uint32_t> Sleeps;
    std::vector<bool> PairedWhileSleeping;
    std::uint32_t Tick = 4242;
    std::vector<FakeClock::time_point> TickReads;
    bool RealSleep = true;

    void SetWindowColour(LinkColour colour) override
    {
        Colours.push_back(colour);
        if (colour == LinkColour::Red) RedAt = FakeClock::now();
    }
    void ProcessPendingMessages() override
    {
        ++PendingRuns;
        if (Pending) {
            const std::function<void()> queued = std::move(Pending);
            Pending = nullptr;
            queued();
        }
    }
    std::uint32_t TickCount() override
    {
        TickReads.push_back(FakeClock::now());
        return Tick;
    }
    void Sleep(std::uint32_t ms) override
    {
        Sleeps.push_back(ms);
        PairedWhileSleeping.push_back(state_.Paired);
        if (RealSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    const LinkState& state_;
};

// Everything one command needs, with TV 1 at `address`.
struct Rig {
    explicit Rig(const std::string& address, LinkLimits limits = {}) : link(state, profiles, host, connector, limits)
    {
        state.ActiveTv = 1;
        profiles[1] = {"TV1", address, "4711"};
        profiles[2] = {"TV2", "", ""};
    }
    void Post(std::int32_t code, CommandKind kind, std::int32_t x = 0, std::int32_t y = 0)
    {
        link.PostCmdToTv(state.ActiveTv, code, kind, x, y);
    }

    LinkState state;
    TvProfiles profiles;
    FakeHost host{state};
    CountingConnector connector;
    TvLink link;
};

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

const std::string kDecl = R"(<?xml version="1.0" encoding="utf-8"?>)";
std::string Hello(const std::string& key)
{
    return kDecl + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
           R"(</value><port></port></api></envelope>)";
}
std::string KeyInput(const std::string& code)
{
    return kDecl + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + code +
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
         kDecl + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)", 105},
        {"hello with & and <", false, 0, CommandKind::Key, 0, 0, "12&<34", "/udap/api/pairing", Hello("12&<34"), 131 + 6},
        {"hello with empty key", false, 0, CommandKind::Key, 0, 0, "", "/udap/api/pairing", Hello(""), 131},
        {"key input 24", true, 24, CommandKind::Key, 0, 0, "4711", "/udap/api/command", KeyInput("24"), 127 + 2},
        {"key input 1001", true, 1001, CommandKind::Key, 0, 0, "4711", "/udap/api/command", KeyInput("1001"), 127 + 4},
        {"cursor", true, 0, CommandKind::Cursor, 0, 0, "4711", "/udap/api/event",
         kDecl + R"(<envelope><api type="event"><name>CursorVisible</name><value>true</value><mode>auto</mode></api></envelope>)",
         145},
        {"drag 1", true, 1, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         kDecl + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag -1", true, -1, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         kDecl + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag 0", true, 0, CommandKind::Drag, 0, 0, "4711", "/udap/api/event",
         kDecl + R"(<envelope><api type="event"><name>DragMode</name><value>false</value></api></envelope>)", 124},
        {"move -12,3", true, 0, CommandKind::Move, -12, 3, "4711", "/udap/api/command",
         kDecl + R"(<envelope><api type="command"><name>HandleTouchMove</name><x>-12</x><y>3</y></api></envelope>)", 131},
        {"move 0,-2147483648", true, 0, CommandKind::Move, 0, INT32_MIN, "4711", "/udap/api/command",
         kDecl + R"(<envelope><api type="command"><name>HandleTouchMove</name><x>0</x><y>-2147483648</y></api></envelope>)",
         127 + 1 + 11},
        {"click", true, 0, CommandKind::Click, 0, 0, "4711", "/udap/api/command",
         kDecl + R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)", 114},
    };
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string address = "127.2.4." + std::to_string(n++);
        FakeTv tv(address);
        ASSERT_TRUE(tv.Listening());
        Rig rig(address);
        rig.profiles[1].PairingKey = c.PairingKey;
        rig.state.Paired = c.Paired;
        rig.Post(c.Code, c.Kind, c.X, c.Y);

        EXPECT_EQ(c.Body.size(), c.Length);
        EXPECT_EQ(RawOf(tv.Finish()), std::vector<std::string>{Wire(c.Path, address, c.Body)});
        EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Silver});
    }
}

TEST(TvLink, PairsFirstThenSendsTheKeyAtLeastTenMillisecondsLater)
{
    FakeTv tv("127.2.4.30");
    Rig rig(tv.Address());
    rig.state.LastMenuKeyTick = 99;
    rig.Post(24, CommandKind::Key);

    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("4711")));
    EXPECT_EQ(requests[1].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("24")));
    EXPECT_GE(MsBetween(requests[0].LastAnswerPiece, requests[1].FirstByte), 10);
    EXPECT_EQ(rig.host.Sleeps, std::vector<std::uint32_t>{10});
    EXPECT_EQ(rig.host.PairedWhileSleeping, std::vector<bool>{false}) << "Paired is set after the pause";
    EXPECT_TRUE(rig.state.Paired);
    EXPECT_EQ(rig.state.LastMenuKeyTick, 0u);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Silver});
}

TEST(TvLink, MenuTickFollowsTheKeyCodeTable)
{
    const std::pair<std::int32_t, bool> cases[] = {  // code, clears the tick
        {12, true},  {13, true},  {14, true},  {15, true},   {20, true},   {23, true},   {24, true},
        {25, true},  {26, true},  {27, true},  {28, true},   {33, true},   {34, true},   {35, true},
        {400, true}, {403, true}, {412, true}, {1, false},   {11, false},  {16, false},  {19, false},
        {21, false}, {22, false}, {29, false}, {32, false},  {36, false},  {399, false}, {401, false},
        {402, false}, {404, false}, {411, false}, {413, false}, {2147483647, false},
    };
    FakeTv tv("127.2.4.31");
    Rig rig(tv.Address());
    rig.state.Paired = true;
    for (const auto& [code, clears] : cases) {
        rig.state.LastMenuKeyTick = 777;
        rig.host.Tick = 5000 + static_cast<std::uint32_t>(code % 1000);
        rig.Post(code, CommandKind::Key);
        EXPECT_EQ(rig.state.LastMenuKeyTick, clears ? 0u : rig.host.Tick) << "code " << code;
    }
    EXPECT_EQ(tv.Finish().size(), std::size(cases));
    EXPECT_TRUE(rig.state.Paired);
}

TEST(TvLink, MenuTickIsReadAfterTheAnswer)
{
    FakeTv tv("127.2.4.32");
    tv.SetDefaultAnswer(Answer().Drip("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 20, 60ms));
    Rig rig(tv.Address());
    rig.state.Paired = true;
    rig.Post(21, CommandKind::Key);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(rig.host.TickReads.size(), 1u);
    EXPECT_GE(rig.host.TickReads[0], requests[0].LastAnswerPiece);
    EXPECT_EQ(rig.state.LastMenuKeyTick, 4242u);
}

TEST(TvLink, FailedKeyInputTakesTheFailurePath)
{
    FakeTv tv("127.2.4.33");
    tv.SetDefaultAnswer(Answer::Status(404));
    Rig rig(tv.Address());
    rig.state.Paired = true;
    rig.state.LastMenuKeyTick = 777;
    rig.Post(21, CommandKind::Key);

    EXPECT_FALSE(rig.state.Paired);
    EXPECT_EQ(rig.state.LastMenuKeyTick, 777u);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
    EXPECT_EQ(rig.host.PendingRuns, 1);
    EXPECT_EQ(rig.host.Sleeps, std::vector<std::uint32_t>{100});
    EXPECT_EQ(tv.Finish().size(), 1u);
}

TEST(TvLink, FailedHelloSkipsTheCommandAndTheNextCommandPairsAgain)
{
    FakeTv tv("127.2.4.34");
    tv.QueueAnswer(Answer::Status(401));
    Rig rig(tv.Address());
    rig.Post(21, CommandKind::Key);
    ASSERT_TRUE(tv.WaitForRequests(1));
    EXPECT_FALSE(rig.state.Paired);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});

    rig.Post(21, CommandKind::Key);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Path, "/udap/api/pairing");
    EXPECT_EQ(requests[1].Path, "/udap/api/pairing");
    EXPECT_EQ(requests[2].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("21")));
    EXPECT_TRUE(rig.state.Paired);
    EXPECT_EQ(rig.host.Colours, (std::vector<LinkColour>{LinkColour::Red, LinkColour::Silver}));
}

// Input queued while a request failed runs inside the failure path and finds
// the link unpaired; the outer call then only rests.
TEST(TvLink, NestedCallFromPendingMessagesPairsAgain)
{
    FakeTv tv("127.2.4.35");
    tv.QueueAnswer(Answer::Status(500));  // the outer key input fails
    Rig rig(tv.Address());
    rig.state.Paired = true;
    bool nestedSawPaired = true;
    rig.host.Pending = [&] {
        nestedSawPaired = rig.state.Paired;
        rig.Post(24, CommandKind::Key);
    };
    rig.Post(21, CommandKind::Key);

    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("21")));
    EXPECT_EQ(requests[1].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("4711")));
    EXPECT_EQ(requests[2].Raw, Wire("/udap/api/command", tv.Address(), KeyInput("24")));
    EXPECT_FALSE(nestedSawPaired);
    EXPECT_TRUE(rig.state.Paired) << "the nested call paired; the outer one must not undo it";
    EXPECT_EQ(rig.host.Colours, (std::vector<LinkColour>{LinkColour::Red, LinkColour::Silver}));
    EXPECT_EQ(rig.host.PendingRuns, 1);
    EXPECT_EQ(rig.host.Sleeps, (std::vector<std::uint32_t>{10, 100}));
}

TEST(TvLink, PassSendsOnlyTheShowKeyAndNeverPairs)
{
    FakeTv tv("127.2.4.36");
    Rig rig(tv.Address());
    rig.state.LastMenuKeyTick = 55;
    rig.Post(0, CommandKind::Pass);
    rig.Post(24, CommandKind::Pass);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) EXPECT_NE(request.Body.find("showKey"), std::string::npos);
    EXPECT_FALSE(rig.state.Paired);
    EXPECT_EQ(rig.state.LastMenuKeyTick, 55u);
    EXPECT_TRUE(rig.host.Sleeps.empty());
    EXPECT_EQ(rig.host.Colours, (std::vector<LinkColour>{LinkColour::Silver, LinkColour::Silver}));
}

TEST(TvLink, FailedPassUnpairs)
{
    FakeTv tv("127.2.4.37");
    tv.SetDefaultAnswer(Answer::Status(404));
    Rig rig(tv.Address());
    rig.state.Paired = true;
    rig.Post(0, CommandKind::Pass);
    EXPECT_FALSE(rig.state.Paired);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
    EXPECT_EQ(tv.Finish().size(), 1u);
}

// A value outside the kinds (a stray cast) is a command that only pairs.
TEST(TvLink, ValuesOutsideTheKindsOnlyPair)
{
    const int values[] = {-1, 6, 99};
    int n = 40;
    for (const int value : values) {
        SCOPED_TRACE(value);
        FakeTv tv("127.2.4." + std::to_string(n++));
        Rig rig(tv.Address());
        rig.Post(24, static_cast<CommandKind>(value), 1, 1);
        const auto requests = tv.Finish();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("4711")));
        EXPECT_TRUE(rig.state.Paired);
        EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Silver});
    }
}

TEST(TvLink, KeyWithoutPositiveCodeSendsNothingButPaintsSilver)
{
    FakeTv tv("127.2.4.50");
    Rig rig(tv.Address());
    rig.state.Paired = true;
    rig.host.Colours = {LinkColour::Red};  // as after an earlier failure
    rig.Post(0, CommandKind::Key);
    rig.Post(-5, CommandKind::Key);
    rig.Post(INT32_MIN, CommandKind::Key);
    EXPECT_EQ(rig.connector.Connects(), 0u);
    EXPECT_TRUE(tv.Finish().empty());
    EXPECT_EQ(rig.host.Colours,
              (std::vector<LinkColour>{LinkColour::Red, LinkColour::Silver, LinkColour::Silver, LinkColour::Silver}));
    EXPECT_TRUE(rig.state.Paired);
}

TEST(TvLink, TvNumberChoosesTheProfile)
{
    FakeTv tv("127.2.4.51");
    Rig rig("127.2.4.250");  // nothing listens on TV 1's address
    rig.profiles[2] = {"TV2", tv.Address(), "99"};
    rig.link.PostCmdToTv(2, 0, CommandKind::Key, 0, 0);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Raw, Wire("/udap/api/pairing", tv.Address(), Hello("99")));
}

// Before the first choice of TV there is no profile: empty texts, so the
// command fails without any connection.
TEST(TvLink, TvNumberOutsideOneAndTwoFailsWithoutConnecting)
{
    for (const int tv : {0, 3, -1}) {
        Rig rig("127.2.4.52");
        rig.host.RealSleep = false;
        rig.link.PostCmdToTv(tv, 24, CommandKind::Key, 0, 0);
        EXPECT_EQ(rig.connector.Connects(), 0u) << tv;
        EXPECT_FALSE(rig.state.Paired);
        EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
        EXPECT_EQ(rig.host.PendingRuns, 1);
    }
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
            rig.host.RealSleep = false;
            rig.state.Paired = kind == CommandKind::Pass;
            rig.Post(24, kind);
            EXPECT_EQ(rig.connector.Connects(), 0u);
            EXPECT_FALSE(rig.state.Paired);
            EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
            EXPECT_EQ(rig.host.PendingRuns, 1);
            EXPECT_EQ(rig.host.Sleeps, std::vector<std::uint32_t>{100});
        }
    }
    EXPECT_TRUE(tv.Finish().empty());
}

TEST(TvLink, SilentTelevisionFailsAKeyInputAfterHalfASecond)
{
    FakeTv tv("127.2.4.54");
    tv.SetDefaultAnswer(Answer::Silent());
    Rig rig(tv.Address());
    rig.state.Paired = true;
    const auto posted = FakeClock::now(); // the wait starts after this, never before
    rig.Post(21, CommandKind::Key);
    ASSERT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Red});
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    const long long waited = MsBetween(posted, rig.host.RedAt);
    EXPECT_GE(waited, 495); // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 2000);
}

// The hello keeps its own limits, also when the command is a touch command.
TEST(TvLink, PairingHelloBeforeATouchCommandKeepsTheHalfSecondLimit)
{
    FakeTv tv("127.2.4.55");
    tv.SetDefaultAnswer(Answer::Silent());
    Rig rig(tv.Address());
    const auto posted = FakeClock::now(); // the wait starts after this, never before
    rig.Post(0, CommandKind::Cursor);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/udap/api/pairing");
    const long long waited = MsBetween(posted, rig.host.RedAt);
    EXPECT_GE(waited, 495); // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 2000);
}

TEST(TvLink, TouchCommandsOutlastTheHalfSecondLimit)
{
    FakeTv tv("127.2.4.56");
    tv.SetDefaultAnswer(Answer().Pause(1000ms).Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    Rig rig(tv.Address());
    rig.state.Paired = true;
    const FakeClock::time_point start = FakeClock::now();
    rig.Post(0, CommandKind::Cursor);
    EXPECT_GE(MsBetween(start, FakeClock::now()), 950);
    EXPECT_EQ(rig.host.Colours, std::vector<LinkColour>{LinkColour::Silver});
    EXPECT_TRUE(rig.state.Paired);
}

// The program bounds touch commands at 5 s; a shorter bound keeps the test short.
TEST(TvLink, TouchCommandsFailAtTheirOwnBound)
{
    FakeTv tv("127.2.4.57");
    tv.SetDefaultAnswer(Answer::Silent());
    LinkLimits limits;
    limits.Touch.WaitMs = 1200;
    Rig rig(tv.Address(), limits);
    rig.state.Paired = true;
    const auto posted = FakeClock::now(); // the wait starts after this, never before
    rig.Post(0, CommandKind::Move, 3, 4);
    const auto requests = tv.Finish();
    ASSERT_EQ(requests.size(), 1u);
    const long long waited = MsBetween(posted, rig.host.RedAt);
    EXPECT_GE(waited, 1195); // the limit, less a tick of clock granularity
    EXPECT_LT(waited, 3000);
    EXPECT_FALSE(rig.state.Paired);
}

TEST(TvLink, DefaultBoundsOfEachRequestGroup)
{
    const LinkLimits limits;
    EXPECT_EQ(limits.Paced.ConnectMs, 500u);
    EXPECT_EQ(limits.Paced.WaitMs, 500u);
    EXPECT_EQ(limits.Touch.ConnectMs, 5000u);
    EXPECT_EQ(limits.Touch.WaitMs, 5000u);
    EXPECT_EQ(limits.Paced.DrainWaitMs, 2000u);
    EXPECT_EQ(limits.Touch.DrainWaitMs, 2000u);
    EXPECT_EQ(limits.Paced.AnswerMs, 10000u);
    EXPECT_EQ(limits.Touch.AnswerMs, 10000u);
}

// A host that throws must not carry an exception out of the command.
TEST(TvLink, NothingEscapesFromAThrowingHost)
{
    struct ThrowingHost final : LinkHost {
        int Calls = 0;
        void SetWindowColour(LinkColour) override { Throw(); }
        void ProcessPendingMessages() override { Throw(); }
        std::uint32_t TickCount() override { Throw(); }
        void Sleep(std::uint32_t) override { Throw(); }
        [[noreturn]] void Throw()
        {
            ++Calls;
            throw Calls;
        }
    };
    FakeTv tv("127.2.4.58");
    LinkState state;
    state.Paired = true;
    TvProfiles profiles;
    profiles[1] = {"TV1", tv.Address(), ""};
    ThrowingHost host;
    const auto connector = MakeSocketConnector();
    TvLink link(state, profiles, host, *connector);
    link.PostCmdToTv(1, 21, CommandKind::Key, 0, 0);  // TickCount throws after a good answer
    EXPECT_FALSE(state.Paired);
    EXPECT_EQ(host.Calls, 4) << "tick, then red, pending messages and sleep, each despite the others";
}

} // namespace
} // namespace brisvane
