// The fault matrix: one command against a television that misbehaves in one
// way per row. Each row says whether the command succeeds (window silver, link
// paired) or takes the failure path (window red, link unpaired, pending
// messages run once, 100 ms rest), and how long it may take at most. No row
// may hold the remote beyond its bound.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "keypad/SystemKeys.h"
#include "net/Sockets.h"
#include "remote/RemoteController.h"
#include "settings/SettingsStore.h"
#include "support/faketv/FakeTv.h"
#include "support/remote/FakeRemoteView.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"
#include "support/udap/ManualClock.h"

// Bytes allocated by the test thread while counting is on: reading an answer
// must not keep it, so a 10 MB body must not show up here.
namespace {
thread_local bool tCounting = false;
thread_local std::size_t tAllocated = 0;
} // namespace

// GCC cannot see that these deletes pair with the malloc in this operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    if (tCounting) tAllocated += size;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace brisvane {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::FakeTv;
using test::RealClock;

constexpr std::int32_t OrdinaryKey = 21; // an ordinary key (not one that clears the menu tick)

std::string Head(const std::string& status, const std::string& headers)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
}

std::string Repeat(const std::string& text, std::size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// A header line of exactly `length` bytes before its CR LF.
std::string HeaderLineOf(std::size_t length)
{
    return "X-Pad: " + std::string(length - 7, 'p') + "\r\n";
}

struct FaultCase {
    const char* Name;
    std::function<Answer()> Script; // empty: nothing listens at the address
    bool Succeeds;
    // The whole command may take no longer than this: the rule's own wait plus
    // room for a loaded machine. A row that must not hang still ends far below.
    std::chrono::milliseconds Bound;
    std::chrono::milliseconds AtLeast{0}; // only where the wait itself is the rule
    CommandKind Kind = CommandKind::Key;
    bool CheckMemory = false;
};

std::vector<FaultCase> Cases()
{
    const std::string ok = Head("200 OK", "Content-Length: 0\r\n");
    const std::size_t tenMb = 10u * 1024 * 1024;
    // Answers that come at once must end at once; the bound only keeps a loaded
    // machine from failing them.
    constexpr auto quick = 5000ms;
    return {
        {"connection refused", nullptr, false, quick},
        {"accepted then reset", [] { return Answer().Reset(); }, false, quick},
        // The key input waits 500 ms for the first byte, then gives up.
        {"accepted and silent", [] { return Answer::Silent(); }, false, 4000ms, 480ms},
        // A touch command has no 500 ms limit but a 5 s wait of its own.
        {"accepted and silent, touch click", [] { return Answer::Silent(); }, false, 12000ms, 4900ms,
         CommandKind::Click},
        // Each gap is under the 500 ms wait, the whole answer (four 300 ms gaps) well over it.
        {"slow drip, every gap under the limit", [ok] { return Answer().Drip(ok, 8, 300ms); }, true, 6000ms, 1150ms},
        // Fails at the 500 ms wait after the second piece.
        {"slow drip, one gap over the limit",
         [] {
             return Answer()
                 .Send("HTTP/1.1 200 OK\r\n")
                 .Pause(100ms)
                 .Send("Content-Length: 0\r\n")
                 .Pause(900ms)
                 .Send("\r\n");
         },
         false, 4000ms, 580ms},
        // A trickle that never ends is cut by the 10 s bound on the whole answer.
        {"header lines trickling for ever",
         [] { return Answer::Raw("HTTP/1.1 200 OK\r\n").Drip(Repeat("X: y\r\n", 99), 1, 100ms); }, false, 20000ms,
         9900ms},
        // Interim answers and header lines have a cap: a head without end fails
        // as soon as it passes it (the fifth interim answer comes after four
        // or five gaps of the drip), long before any limit of time.
        {"100 Continue trickling for ever",
         [] { return Answer().Drip(Repeat("HTTP/1.1 100 Continue\r\n\r\n", 150), 25, 100ms); }, false, 5000ms, 300ms},
        {"header lines without end",
         [] { return Answer::Raw("HTTP/1.1 200 OK\r\n" + Repeat("X: y\r\n", 5000)).Hold(); }, false, quick},
        {"answer ends inside the header block", [] { return Answer::Raw("HTTP/1.1 200 OK\r\nContent-Len"); }, false,
         quick},
        {"10 MB body",
         [tenMb] {
             return Answer::Raw(Head("200 OK", "Content-Length: " + std::to_string(tenMb) + "\r\n") +
                                std::string(tenMb, 'b'));
         },
         true, 20000ms, 0ms, CommandKind::Key, true},
        {"10 MB body until the close", [tenMb] { return Answer::Raw(Head("200 OK", "") + std::string(tenMb, 'b')); },
         true, 20000ms, 0ms, CommandKind::Key, true},
        // The early close ends the body.
        {"Content-Length larger than what is sent",
         [] { return Answer::Raw(Head("200 OK", "Content-Length: 100000\r\n") + "only this"); }, true, quick},
        {"garbage status line", [] { return Answer::Raw("HTTP/1.1OK\r\nContent-Length: 0\r\n\r\n"); }, false, quick},
        {"binary noise", [] { return Answer::Raw(std::string("\x00\xff\x13\n\r\n\x7f", 7)); }, false, quick},
        // Each interim answer is skipped, up to four; the final one decides.
        {"100 Continue 4 times, then 200",
         [ok] { return Answer::Raw(Repeat("HTTP/1.1 100 Continue\r\n\r\n", 4) + ok); }, true, quick},
        {"100 Continue 500 times, then 200",
         [ok] { return Answer::Raw(Repeat("HTTP/1.1 100 Continue\r\n\r\n", 500) + ok).Hold(); }, false, quick},
        {"header line of 1023 bytes",
         [] { return Answer::Raw(Head("200 OK", HeaderLineOf(1023) + "Content-Length: 0\r\n")); }, true, quick},
        {"header line of 1024 bytes",
         [] { return Answer::Raw(Head("200 OK", HeaderLineOf(1024) + "Content-Length: 0\r\n")); }, false, quick},
        {"301 without Location", [] { return Answer::Status(301); }, false, quick},
        {"302 with Location",
         [] { return Answer::Raw(Head("302 Found", "Location: http://127.0.90.99/\r\nContent-Length: 0\r\n")); }, false,
         quick},
        {"304", [] { return Answer::Status(304); }, false, quick},
        {"401", [] { return Answer::Status(401); }, false, quick},
        {"200 with Location",
         [] { return Answer::Raw(Head("200 OK", "Location: /elsewhere\r\nContent-Length: 0\r\n")); }, false, quick},
        {"chunked body with a bad chunk size",
         [] {
             return Answer::Raw(Head("200 OK", "Transfer-Encoding: chunked\r\n") + "zz\r\nhello\r\n0\r\n\r\n").Hold();
         },
         false, quick},
        {"chunked body",
         [] { return Answer::Raw(Head("200 OK", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n"); }, true,
         quick},
        {"204 with a body that never comes", [] { return Answer::Raw(Head("204 No Content", "")).Hold(); }, true,
         quick},
        // A failing answer's rest is read with 2 s waits, then the failure stands.
        {"404 whose body never ends",
         [] { return Answer::Raw(Head("404 Not Found", "Content-Length: 10\r\n") + "abc").Hold(); }, false, 8000ms,
         1950ms},
    };
}

long long MsOf(RealClock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// One test case per row, named after it: `--gtest_filter=*slow_drip*` runs one.
class FaultMatrix : public ::testing::TestWithParam<std::size_t> {};

std::string RowName(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name = Cases()[info.param].Name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

TEST(FaultMatrixAllocationCount, SeesTheTestThreadsAllocations)
{
    // The allocation count must see allocations, or the memory rows prove nothing.
    tAllocated = 0;
    tCounting = true;
    const std::string probe(4096, 'p');
    tCounting = false;
    ASSERT_GE(tAllocated, probe.size());
}

TEST_P(FaultMatrix, EndsAsItShouldWithinItsBound)
{
    const std::size_t i = GetParam();
    const std::vector<FaultCase> cases = Cases();
    const FaultCase& c = cases[i];
    {
        const std::string address = "127.0.90." + std::to_string(i + 1);

        std::unique_ptr<FakeTv> tv;
        if (c.Script) {
            tv = std::make_unique<FakeTv>(address);
            ASSERT_TRUE(tv->Listening());
            tv->SetDefaultAnswer(c.Script());
        }

        // TV 1 at the address, as the registry holds it; NumLock is not touched.
        struct NoKeys final : SystemKeys {
            bool IsNumLockOn() override { return true; }
            void ToggleNumLock() override {}
        } keys;
        brisvane::test::InMemoryRegistry registry;
        brisvane::test::FakeDataProtection protection;
        registry.SetString(SettingsKeyPath, "TV1_IP", address);
        test::FakeRemoteView view;
        test::ManualClock clock; // sleeps are recorded, not taken: the time measured is the exchange's
        clock.RealNow = true;    // the whole-answer limit runs on real time
        const std::unique_ptr<Network> connector = MakeSystemNetwork();
        RemoteController remote(view, {registry, protection, *connector, keys, clock});
        // Paired first, so that the one request of the command meets the fault.
        // The pairing only prepares the row: a hello the fake answered later
        // than the program's limit is sent again, as a user's next key would.
        std::size_t before = 0;
        if (tv) {
            bool created = false;
            before = tv->Prepare([&] {
                if (!std::exchange(created, true)) {
                    remote.Start();
                } else {
                    remote.PostCmdToTv({0, CommandKind::Key});
                }
                return remote.Paired();
            });
            ASSERT_GT(before, 0u) << "never paired";
        } else {
            remote.Start();
        }
        ASSERT_EQ(remote.Paired(), tv != nullptr);
        view.Colours.clear();
        view.PendingRuns = 0;
        clock.Sleeps.clear();
        clock.Tick = 5000;

        const RealClock::time_point start = RealClock::now();
        tAllocated = 0;
        tCounting = c.CheckMemory;
        remote.PostCmdToTv({OrdinaryKey, c.Kind});
        tCounting = false;
        const long long took = MsOf(RealClock::now() - start);

        EXPECT_LE(took, c.Bound.count());
        EXPECT_GE(took, c.AtLeast.count());
        if (c.CheckMemory) {
            EXPECT_LT(tAllocated, 256u * 1024) << "the answer's body was kept";
        }

        ASSERT_EQ(view.Colours.size(), 1u);
        if (c.Succeeds) {
            EXPECT_EQ(view.Colours[0], LinkColour::Silver);
            EXPECT_TRUE(remote.Paired());
            EXPECT_EQ(view.PendingRuns, 0);
            EXPECT_TRUE(clock.Sleeps.empty());
            if (c.Kind == CommandKind::Key) {
                EXPECT_EQ(remote.LastMenuKeyTick(), 5000u);
            }
        } else {
            EXPECT_EQ(view.Colours[0], LinkColour::Red);
            EXPECT_FALSE(remote.Paired());
            EXPECT_EQ(view.PendingRuns, 1);
            EXPECT_EQ(clock.Sleeps, std::vector<std::uint32_t>{100});
            EXPECT_EQ(remote.LastMenuKeyTick(), 0u);
        }

        if (tv) {
            const std::vector<test::RecordedRequest> seen = tv->Finish(30s);
            ASSERT_EQ(seen.size(), before + 1) << "one request, no retry";
            EXPECT_TRUE(seen.back().Complete);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, ::testing::Range<std::size_t>(0, Cases().size()), RowName);

} // namespace
} // namespace brisvane
