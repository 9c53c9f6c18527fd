// The soak: many commands of every kind against two televisions that fail at
// random (refused, reset, silent, 401, slow), driven through the command client
// and the real socket transport. Every command must end as its fault says, and
// after a warm-up the process's memory and handle count (sockets included) must
// stay flat. BRISVANE_SOAK_COMMANDS sets the length (default 300),
// BRISVANE_SOAK_SEED the random sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "FaultTv.h"
#include "ProcessFigures.h"
#include "net/SocketConnector.h"
#include "udap/TvLink.h"

namespace brisvane::soak {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* TvAddresses[] = {"127.0.91.1", "127.0.91.2"};
constexpr const char* Nowhere = "127.0.91.99"; // nothing listens there: the connect is refused
// How long the televisions may lag behind the client on a loaded machine.
constexpr std::chrono::milliseconds CatchUpBound{30000};

enum class Action { Key, Pass, Cursor, Drag, Move, Click, ChooseTv };
enum class Injected { None, Slow, Reset, Silent, Unauthorized, Refused };

template <typename T>
struct Weighted {
    T Value;
    int Weight;
};

// What the remote's users do, roughly as often as they do it.
constexpr std::array<Weighted<Action>, 7> ActionWeights{{
    {Action::Key, 40},
    {Action::Pass, 3},
    {Action::Cursor, 4},
    {Action::Drag, 4},
    {Action::Move, 30},
    {Action::Click, 9},
    {Action::ChooseTv, 10},
}};

// Silence costs half a second per command, so it stays rare.
constexpr std::array<Weighted<Injected>, 6> FaultWeights{{
    {Injected::None, 80},
    {Injected::Slow, 5},
    {Injected::Reset, 4},
    {Injected::Silent, 1},
    {Injected::Unauthorized, 5},
    {Injected::Refused, 5},
}};

constexpr std::array<const char*, 6> FaultNames{"none", "slow", "reset", "silent", "401", "refused"};

// Key codes as the keypad sends them, with the pairing-only 0 and a stray negative.
constexpr std::array<std::int32_t, 10> SampleKeyCodes{0, -3, 24, 21, 12, 400, 1, 68, 412, 1003};

template <typename T, std::size_t N>
T Pick(const std::array<Weighted<T>, N>& table, std::mt19937& rng)
{
    int total = 0;
    for (const Weighted<T>& entry : table) total += entry.Weight;
    int roll = std::uniform_int_distribution<int>(0, total - 1)(rng);
    for (const Weighted<T>& entry : table) {
        if (roll < entry.Weight) return entry.Value;
        roll -= entry.Weight;
    }
    return table.front().Value;
}

Fault ServedAs(Injected injected)
{
    switch (injected) {
    case Injected::Slow:
        return Fault::Slow;
    case Injected::Reset:
        return Fault::Reset;
    case Injected::Silent:
        return Fault::Silent;
    case Injected::Unauthorized:
        return Fault::Unauthorized;
    default:
        return Fault::None;
    }
}

std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

// Sleeps are not taken: the soak is about leaks, not pacing.
class NoWaitClock final : public brisvane::Clock {
public:
    std::uint32_t TickCount() override { return ++tick_; }
    std::chrono::milliseconds Now() override { return SystemSteadyClock().Now(); }
    void Sleep(std::uint32_t) override {}

private:
    std::uint32_t tick_ = 1;
};

// One connection attempt of the command under way, as the client made it.
struct Attempt {
    int Tv = 0;              // 1 or 2; 0 for an address where nothing listens
    std::uint64_t Index = 0; // its place among the connections to that TV, from 0
    Clock::time_point Start{};
    Clock::duration Took{};
    bool Connected = false;
};

// The real socket connector with a count of its connection attempts, by TV,
// and the attempts of the current command. Only numbers and a fixed few
// records: a record of every attempt would itself grow with the soak's length
// and hide the growth the soak is there to find.
class TallyConnector final : public Connector {
public:
    std::unique_ptr<Connection> Connect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        ++connects_;
        Attempt attempt;
        for (int tv = 1; tv <= 2; ++tv) {
            if (host == TvAddresses[tv - 1]) attempt.Tv = tv;
        }
        if (attempt.Tv != 0) attempt.Index = byTv_[static_cast<std::size_t>(attempt.Tv)]++;
        attempt.Start = Clock::now();
        auto connection = real_->Connect(host, port, connectMs);
        attempt.Took = Clock::now() - attempt.Start;
        attempt.Connected = connection != nullptr;
        if (commandAttempts_ < CommandLog.size()) CommandLog[commandAttempts_] = attempt;
        ++commandAttempts_;
        return connection;
    }
    [[nodiscard]] std::uint64_t Connects() const { return connects_; }
    // Connections made so far to TV 1 or 2.
    [[nodiscard]] std::uint64_t ConnectsTo(int tv) const { return byTv_[static_cast<std::size_t>(tv)]; }

    void StartCommand() { commandAttempts_ = 0; }
    // The current command's attempts, the first two of them.
    [[nodiscard]] std::size_t CommandAttempts() const { return std::min(commandAttempts_, CommandLog.size()); }
    std::array<Attempt, 2> CommandLog{};

private:
    std::unique_ptr<Connector> real_ = MakeSocketConnector();
    std::uint64_t connects_ = 0;
    std::array<std::uint64_t, 3> byTv_{};
    std::size_t commandAttempts_ = 0;
};

struct Command {
    int Tv;
    std::int32_t Code = 0;
    CommandKind Kind = CommandKind::Key;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

class Soak {
public:
    explicit Soak(std::uint32_t seed) : rng_(seed)
    {
        targets_[1] = {TvAddresses[0], "111111"};
        targets_[2] = {TvAddresses[1], "222222"};
    }

    bool Ready() const { return tv1_.Listening() && tv2_.Listening(); }

    void RunOne()
    {
        const Action action = Pick(ActionWeights, rng_);
        const Injected fault = Pick(FaultWeights, rng_);
        const Command command = Make(action);
        const bool pairedBefore = link_.Paired();

        tv1_.SetFault(ServedAs(fault));
        tv2_.SetFault(ServedAs(fault));
        std::string& address = targets_[static_cast<std::size_t>(command.Tv)].IpAddress;
        const std::string kept = address;
        if (fault == Injected::Refused) address = Nowhere;

        const std::uint64_t connectsBefore = connector_.Connects();
        connector_.StartCommand();
        const bool succeeded = link_.Post(targets_[static_cast<std::size_t>(command.Tv)],
                                          {command.Code, command.Kind, command.X, command.Y});
        address = kept;
        // The next command's fault must not meet this command's requests.
        const bool caughtUp = tv1_.WaitForHandled(connector_.ConnectsTo(1), CatchUpBound) &&
                              tv2_.WaitForHandled(connector_.ConnectsTo(2), CatchUpBound);

        ++Commands;
        const Expectation want = Expect(command, pairedBefore, fault != Injected::None && fault != Injected::Slow);
        if (want.Connects > 0 && fault != Injected::None) ++Faults[static_cast<std::size_t>(fault)];
        if (!succeeded) ++Failures;
        const std::uint64_t connects = connector_.Connects() - connectsBefore;
        if (!succeeded && want.Succeeds && !link_.Paired() && connects <= want.Connects &&
            (!caughtUp || AnsweredLate(command, pairedBefore))) {
            ++Late; // the machine's lateness, not the program's: no verdict on this command
            return;
        }
        if (connects != want.Connects || succeeded != want.Succeeds || link_.Paired() != want.PairedAfter) {
            if (Mismatches++ == 0) {
                std::printf("first mismatch at command %llu: kind %s code %d fault %s: connects %llu (want %llu), "
                            "%s (want %s), paired %d (want %d)\n",
                            static_cast<unsigned long long>(Commands), std::string(NameOf(command.Kind)).c_str(),
                            command.Code, FaultNames[static_cast<std::size_t>(fault)],
                            static_cast<unsigned long long>(connector_.Connects() - connectsBefore),
                            static_cast<unsigned long long>(want.Connects), succeeded ? "ok" : "failed",
                            want.Succeeds ? "ok" : "failed", link_.Paired(), want.PairedAfter);
            }
        }
    }

    std::uint64_t TotalFaults() const
    {
        std::uint64_t total = 0;
        for (const std::uint64_t n : Faults) total += n;
        return total;
    }

    std::uint64_t Commands = 0;
    std::uint64_t Failures = 0;
    std::uint64_t Mismatches = 0;
    std::uint64_t Late = 0; // commands that met answers later than their limit
    std::array<std::uint64_t, FaultNames.size()> Faults{};

private:
    struct Expectation {
        std::uint64_t Connects = 0;
        bool Succeeds = true;
        bool PairedAfter = false;
    };

    // A fault-free command that failed: did one of its requests get its answer,
    // or its connection, only after the program's limit for it? On a loaded
    // machine the televisions' thread may not run for seconds. The limits are
    // the rule's own, so an answer in time still makes a failure a mismatch.
    bool AnsweredLate(const Command& command, bool pairedBefore) const
    {
        constexpr auto connectLimit = std::chrono::milliseconds(495); // 500, less a tick of clock granularity
        for (std::size_t i = 0; i < connector_.CommandAttempts(); ++i) {
            const Attempt& attempt = connector_.CommandLog[i];
            if (!attempt.Connected) {
                if (attempt.Took >= connectLimit) return true;
                continue;
            }
            if (attempt.Tv == 0) continue;
            const bool hello = i == 0 && !pairedBefore && command.Kind != CommandKind::Pass;
            const bool touch = !hello && command.Kind != CommandKind::Key && command.Kind != CommandKind::Pass;
            const auto waitLimit = std::chrono::milliseconds(touch ? 5000 - 5 : 500 - 5);
            const auto answered = (attempt.Tv == 1 ? tv1_ : tv2_).AnsweredAt(attempt.Index);
            if (answered && *answered - attempt.Start > waitLimit) return true;
        }
        return false;
    }

    // A choice of TV does what the TV button does: unpair, switch, pair.
    Command Make(Action action)
    {
        Command command;
        command.Tv = activeTv_;
        switch (action) {
        case Action::Key:
            command.Kind = CommandKind::Key;
            command.Code =
                SampleKeyCodes[std::uniform_int_distribution<std::size_t>(0, SampleKeyCodes.size() - 1)(rng_)];
            break;
        case Action::Pass:
            command.Kind = CommandKind::Pass;
            break;
        case Action::Cursor:
            command.Kind = CommandKind::Cursor;
            break;
        case Action::Drag:
            command.Kind = CommandKind::Drag;
            command.Code = std::uniform_int_distribution<int>(0, 1)(rng_);
            break;
        case Action::Move:
            command.Kind = CommandKind::Move;
            command.X = std::uniform_int_distribution<std::int32_t>(-40, 40)(rng_);
            command.Y = std::uniform_int_distribution<std::int32_t>(-40, 40)(rng_);
            break;
        case Action::Click:
            command.Kind = CommandKind::Click;
            break;
        case Action::ChooseTv:
            link_.Unpair();
            activeTv_ = 3 - activeTv_;
            command.Tv = activeTv_;
            command.Kind = CommandKind::Key;
            break;
        }
        return command;
    }

    // Which requests the command makes and how it ends, when every request meets the fault.
    static Expectation Expect(const Command& command, bool pairedBefore, bool failing)
    {
        Expectation want;
        if (command.Kind == CommandKind::Pass) {
            want.Connects = 1;
            want.Succeeds = !failing;
            want.PairedAfter = want.Succeeds && pairedBefore;
            return want;
        }
        const bool ownRequest = command.Kind != CommandKind::Key || command.Code > 0;
        if (!pairedBefore) {
            want.Connects = 1;
            want.Succeeds = !failing;
        }
        if (want.Succeeds && ownRequest) {
            ++want.Connects;
            want.Succeeds = !failing;
        }
        want.PairedAfter = want.Succeeds;
        return want;
    }

    std::mt19937 rng_;
    FaultTv tv1_{TvAddresses[0]};
    FaultTv tv2_{TvAddresses[1]};
    int activeTv_ = 1;
    std::array<TvTarget, 3> targets_{}; // by TV number
    NoWaitClock clock_;
    TallyConnector connector_;
    TvLink link_{connector_, clock_, LinkLimits{}};
};

double Mb(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Where the soak reads the process's figures, besides the start, the end of the
// warm-up and the end.
constexpr std::array<std::uint64_t, 3> Checkpoints{5000, 20000, 100000};
// Past this command the growth must have levelled off: from here to the end the
// soak allows at most SlopeLimitBytes per 10,000 commands, once the stretch is
// long enough to measure one (SlopeMinCommands).
constexpr std::uint64_t SlopeFrom = 20000;
constexpr std::uint64_t SlopeMinCommands = 10000;
constexpr double SlopeLimitBytes = 32.0 * 1024;

// Private bytes gained per 10,000 commands between two readings.
double SlopePer10000(const ProcessFigures& from, std::uint64_t fromCommand, const ProcessFigures& to,
                     std::uint64_t toCommand)
{
    const double gained = static_cast<double>(to.PrivateBytes) - static_cast<double>(from.PrivateBytes);
    return gained * 10000.0 / static_cast<double>(toCommand - fromCommand);
}

TEST(Soak, ManyCommandsWithRandomFaultsLeaveMemoryAndHandlesFlat)
{
    const std::uint64_t commands = FromEnvironment("BRISVANE_SOAK_COMMANDS", 300);
    const auto seed = static_cast<std::uint32_t>(FromEnvironment("BRISVANE_SOAK_SEED", 9));
    ASSERT_GE(commands, 100u) << "too short to say anything";
    const std::uint64_t warmUp = std::min<std::uint64_t>(500, commands / 5);

    const Clock::time_point began = Clock::now();
    const ProcessFigures atStart = MeasureProcess();
    Soak soak(seed);
    ASSERT_TRUE(soak.Ready()) << "the fault televisions cannot listen";

    for (std::uint64_t i = 0; i < warmUp; ++i) soak.RunOne();
    const ProcessFigures afterWarmUp = MeasureProcess();
    std::optional<ProcessFigures> atSlopeStart;
    for (const std::uint64_t checkpoint : Checkpoints) {
        if (checkpoint >= commands) break;
        while (soak.Commands < checkpoint) soak.RunOne();
        const ProcessFigures figures = MeasureProcess();
        if (checkpoint == SlopeFrom) atSlopeStart = figures;
        std::printf("soak: private bytes %.2f MB, handles %llu after %llu commands\n", Mb(figures.PrivateBytes),
                    static_cast<unsigned long long>(figures.Handles), static_cast<unsigned long long>(checkpoint));
        std::fflush(stdout);
    }
    while (soak.Commands < commands) soak.RunOne();
    const ProcessFigures atEnd = MeasureProcess();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::printf("soak: %llu commands (seed %u), %llu faults (", static_cast<unsigned long long>(soak.Commands), seed,
                static_cast<unsigned long long>(soak.TotalFaults()));
    for (std::size_t i = 1; i < FaultNames.size(); ++i) {
        std::printf("%s%s %llu", i > 1 ? ", " : "", FaultNames[i], static_cast<unsigned long long>(soak.Faults[i]));
    }
    std::printf("), %llu failed commands, %llu mismatches, %llu answered late\n",
                static_cast<unsigned long long>(soak.Failures), static_cast<unsigned long long>(soak.Mismatches),
                static_cast<unsigned long long>(soak.Late));
    std::printf("soak: private bytes %.2f MB at start, %.2f MB after %llu warm-up commands, %.2f MB at end\n",
                Mb(atStart.PrivateBytes), Mb(afterWarmUp.PrivateBytes), static_cast<unsigned long long>(warmUp),
                Mb(atEnd.PrivateBytes));
    std::printf("soak: handles %llu at start, %llu after warm-up, %llu at end; %.1f s\n",
                static_cast<unsigned long long>(atStart.Handles), static_cast<unsigned long long>(afterWarmUp.Handles),
                static_cast<unsigned long long>(atEnd.Handles), seconds);
    const bool slopeMeasured = atSlopeStart && commands - SlopeFrom >= SlopeMinCommands;
    const double slope = slopeMeasured ? SlopePer10000(*atSlopeStart, SlopeFrom, atEnd, commands) : 0.0;
    if (slopeMeasured) {
        std::printf("soak: %.1f KB per 10,000 commands from command %llu to the end (limit %.0f KB)\n", slope / 1024.0,
                    static_cast<unsigned long long>(SlopeFrom), SlopeLimitBytes / 1024.0);
    }
    std::fflush(stdout);

    EXPECT_EQ(soak.Mismatches, 0u);
    // Late answers leave a command without a verdict; most must have one.
    EXPECT_LE(soak.Late * 2, soak.Commands) << "too few commands met answers in time to judge the program";
    EXPECT_GT(soak.TotalFaults(), 0u);
    EXPECT_GT(soak.Failures, 0u);
    ASSERT_GT(atEnd.PrivateBytes, 0u) << "memory cannot be measured here";
    ASSERT_GT(atEnd.Handles, 0u) << "handles cannot be counted here";
    EXPECT_LE(atEnd.Handles, afterWarmUp.Handles + 5);
    EXPECT_LE(atEnd.PrivateBytes, afterWarmUp.PrivateBytes + 2u * 1024 * 1024);
    if (slopeMeasured) {
        EXPECT_LE(slope, SlopeLimitBytes) << "memory still climbs after " << SlopeFrom << " commands";
    }
}

} // namespace
} // namespace brisvane::soak
