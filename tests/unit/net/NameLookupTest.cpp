// A name's lookup held to a time limit: an answer in time is taken, a resolver
// that takes longer is left behind when the limit ends, and the threads left
// behind are bounded.
#include "net/NameLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brisvane {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A resolver that answers only when the test lets it; shared with the lookup
// threads, which may outlive the test's wait.
struct HeldResolver {
    std::mutex Lock;
    std::condition_variable Released;
    bool Free = false;
    std::atomic<int> Calls{0};

    void Release()
    {
        {
            const std::lock_guard<std::mutex> hold(Lock);
            Free = true;
        }
        Released.notify_all();
    }
};

NameLookup Held(const std::shared_ptr<HeldResolver>& resolver, std::uint32_t address)
{
    return [resolver, address](const std::string&) -> std::optional<std::uint32_t> {
        ++resolver->Calls;
        std::unique_lock<std::mutex> hold(resolver->Lock);
        resolver->Released.wait(hold, [&] { return resolver->Free; });
        return address;
    };
}

TEST(LookUpWithin, TakesAnAnswerThatComesInTime)
{
    std::string asked;
    const NameLookup lookup = [&asked](const std::string& name) -> std::optional<std::uint32_t> {
        asked = name;
        return name == "tv.local" ? std::optional<std::uint32_t>(0x0100007F) : std::nullopt;
    };
    EXPECT_EQ(LookUpWithin("tv.local", 5000, lookup), std::optional<std::uint32_t>(0x0100007F));
    EXPECT_EQ(asked, "tv.local");
    EXPECT_EQ(LookUpWithin("unknown", 5000, lookup), std::nullopt);
    const NameLookup throwing = [](const std::string&) -> std::optional<std::uint32_t> { throw 1; };
    EXPECT_EQ(LookUpWithin("tv.local", 5000, throwing), std::nullopt);
    EXPECT_EQ(LookUpWithin("tv.local", 5000, NameLookup()), std::nullopt);
}

TEST(LookUpWithin, ASlowResolverIsLeftBehindWhenTheLimitEnds)
{
    const auto resolver = std::make_shared<HeldResolver>();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(LookUpWithin("tv.local", 300, Held(resolver, 0x0100007F)), std::nullopt);
    EXPECT_GE(MsSince(start), 290);
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_EQ(resolver->Calls, 1);
    resolver->Release(); // its answer comes too late and goes nowhere
}

// Waits until the lookups left behind by earlier tests have ended: at once
// here, but a loaded machine may start and end their threads seconds late.
bool NoLookupRuns()
{
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (LookupsUnderWayNow() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(LookUpWithin, NoMoreThanAFewLookupsAreLeftRunning)
{
    ASSERT_TRUE(NoLookupRuns());
    const auto resolver = std::make_shared<HeldResolver>();
    for (int i = 0; i < MaxLookupsUnderWay; ++i) {
        EXPECT_EQ(LookUpWithin("tv.local", 20, Held(resolver, 1)), std::nullopt);
    }
    // Every place is taken by a lookup that still runs: the next fails at once,
    // without asking the resolver.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(LookUpWithin("tv.local", 5000, Held(resolver, 1)), std::nullopt);
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_EQ(resolver->Calls, MaxLookupsUnderWay);

    // Once they end, their places are free and lookups run again.
    EXPECT_EQ(LookupsUnderWayNow(), MaxLookupsUnderWay);
    resolver->Release();
    ASSERT_TRUE(NoLookupRuns()) << "the places of the finished lookups were never freed";
    const NameLookup quick = [](const std::string&) -> std::optional<std::uint32_t> { return 7; };
    EXPECT_EQ(LookUpWithin("tv.local", 5000, quick), std::optional<std::uint32_t>(7));
}

} // namespace
} // namespace brisvane
