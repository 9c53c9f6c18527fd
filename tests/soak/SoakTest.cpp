// The soak: many commands of every kind against two televisions that fail at
// random (refused, reset, silent, 401, slow), driven through the command client
// and the real socket transport. Every command must end as its fault says, and
// after a warm-up the process's memory and handle count (sockets included) must
// stay flat: memory is read every 100 commands and the least-squares slope of
// those readings is bounded in bytes per command. BRISVANE_SOAK_COMMANDS sets
// the length (default 1000), BRISVANE_SOAK_SEED the random sequence.
// BRISVANE_SOAK_LEAK_BYTES makes the soak itself keep that many bytes per
// command, a planted leak that the memory check must catch, and
// BRISVANE_SOAK_LEAK_HANDLE_EVERY one handle every that many commands, which
// the handle check must catch;
// BRISVANE_SOAK_NETWORK moves its televisions to 127.0.N.x (default 91).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <forward_list>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "FaultTv.h"
#include "MemorySlope.h"
#include "ProcessFigures.h"
#include "net/Sockets.h"
#include "udap/TvLink.h"

namespace brisvane::soak {
namespace {

using Clock = std::chrono::steady_clock;

// Where the soak's televisions listen: 127.0.N.1 and 127.0.N.2, and nothing
// at 127.0.N.99 (a connect there is refused). N is 91 unless
// BRISVANE_SOAK_NETWORK says otherwise, so that two soaks can run at once.
struct SoakNetwork {
    explicit SoakNetwork(std::uint64_t n) : Tv{Address(n, 1), Address(n, 2)}, Nowhere(Address(n, 99)) {}
    static std::string Address(std::uint64_t n, int host)
    {
        return "127.0." + std::to_string(n) + "." + std::to_string(host);
    }
    std::array<std::string, 2> Tv;
    std::string Nowhere;
};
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

// A connection of the system's network that writes into its attempt's record
// whether, and how long after the attempt began, it was established; one
// still being made when it is closed was not.
class TalliedSocket final : public TcpSocket {
public:
    TalliedSocket(std::unique_ptr<TcpSocket> inner, Attempt* attempt) : inner_(std::move(inner)), attempt_(attempt) {}
    ~TalliedSocket() override { Decide(false); }
    TalliedSocket(const TalliedSocket&) = delete;
    TalliedSocket& operator=(const TalliedSocket&) = delete;

    NetStatus Connected() override
    {
        const NetStatus status = inner_->Connected();
        if (status != NetStatus::Pending) Decide(status == NetStatus::Ok);
        return status;
    }
    NetResult Send(std::string_view bytes) override { return inner_->Send(bytes); }
    NetResult Receive(std::span<char> buffer) override { return inner_->Receive(buffer); }
    NetStatus Wait(Readiness readiness, std::uint32_t waitMs) override { return inner_->Wait(readiness, waitMs); }

private:
    void Decide(bool connected)
    {
        if (decided_ || attempt_ == nullptr) return;
        decided_ = true;
        attempt_->Connected = connected;
        attempt_->Took = Clock::now() - attempt_->Start;
    }

    std::unique_ptr<TcpSocket> inner_;
    Attempt* attempt_; // none past the command's first two attempts
    bool decided_ = false;
};

// The system's network with a count of its connection attempts, by TV,
// and the attempts of the current command. Only numbers and a fixed few
// records: a record of every attempt would itself grow with the soak's length
// and hide the growth the soak is there to find.
class TallyNetwork final : public Network {
public:
    explicit TallyNetwork(const SoakNetwork& network) : network_(network) {}

    std::unique_ptr<SearchSocket> OpenSearchSocket(std::string_view interfaceAddress) override
    {
        return real_->OpenSearchSocket(interfaceAddress);
    }

    std::unique_ptr<TcpSocket> StartConnect(std::string_view host, std::uint16_t port, std::uint32_t connectMs) override
    {
        ++connects_;
        Attempt attempt;
        for (int tv = 1; tv <= 2; ++tv) {
            if (host == network_.Tv[static_cast<std::size_t>(tv - 1)]) attempt.Tv = tv;
        }
        if (attempt.Tv != 0) attempt.Index = byTv_[static_cast<std::size_t>(attempt.Tv)]++;
        attempt.Start = Clock::now();
        auto socket = real_->StartConnect(host, port, connectMs);
        attempt.Took = Clock::now() - attempt.Start;
        Attempt* slot = commandAttempts_ < CommandLog.size() ? &CommandLog[commandAttempts_] : nullptr;
        if (slot != nullptr) *slot = attempt;
        ++commandAttempts_;
        if (!socket) return nullptr;
        return std::make_unique<TalliedSocket>(std::move(socket), slot);
    }
    [[nodiscard]] std::uint64_t Connects() const { return connects_; }
    // Connections made so far to TV 1 or 2.
    [[nodiscard]] std::uint64_t ConnectsTo(int tv) const { return byTv_[static_cast<std::size_t>(tv)]; }

    void StartCommand() { commandAttempts_ = 0; }
    // The current command's attempts, the first two of them.
    [[nodiscard]] std::size_t CommandAttempts() const { return std::min(commandAttempts_, CommandLog.size()); }
    std::array<Attempt, 2> CommandLog{};

private:
    const SoakNetwork& network_;
    std::unique_ptr<Network> real_ = MakeSystemNetwork();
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
    Soak(std::uint32_t seed, const SoakNetwork& network) : network_(network), rng_(seed)
    {
        targets_[1] = {network_.Tv[0], "111111"};
        targets_[2] = {network_.Tv[1], "222222"};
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
        if (fault == Injected::Refused) address = network_.Nowhere;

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

    const SoakNetwork& network_;
    std::mt19937 rng_;
    FaultTv tv1_{network_.Tv[0]};
    FaultTv tv2_{network_.Tv[1]};
    int activeTv_ = 1;
    std::array<TvTarget, 3> targets_{}; // by TV number
    NoWaitClock clock_;
    TallyNetwork connector_{network_};
    TvLink link_{connector_, clock_, LinkLimits{}};
};

double Mb(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Memory is read this often after the warm-up; every reading goes into the fit.
constexpr std::uint64_t ReadingEvery = 100;
// The bound on the least-squares slope of memory from the warm-up to the end.
// Without a leak a run's readings stay within a few pages (0 to 8 bytes per
// command over 1,000 commands, natively and under Wine); 256 bytes kept by
// every command read as 320 to 370. Growth of h bytes once, halfway through
// a stretch of L commands, counts as about 1.5 h / L: a run of 1,000 commands
// still passes one of 30 KB.
constexpr double LeakLimitBytesPerCommand = 64.0;
// The same fit over the handle count read with memory. Without a leak the
// count comes back to where it was after each command; a handle kept every
// 100 commands reads as 0.01 per command, while one or two handles that stay
// for good from the middle of a 1,000-command run read below 0.004.
constexpr double LeakLimitHandlesPerCommand = 0.004;
// Commands that met an answer after its limit get no verdict (the machine was
// late, not the program). They must stay a few in a hundred: more, and the
// soak no longer judges the program.
constexpr std::uint64_t LateLimitPercent = 5;
// Shorter runs end their warm-up while memory still settles (the 32-bit
// build under Wine gained 90 bytes per command from the 60th to the 300th).
constexpr std::uint64_t MinCommands = 1000;
// Where the soak prints the process's figures on its way.
constexpr std::array<std::uint64_t, 3> Checkpoints{5000, 20000, 100000};
// Long runs also judge their tail alone: past this command the growth must
// have levelled off to at most LevelLimitBytesPerCommand (32 KiB per 10,000
// commands), once that stretch is long enough to measure (LevelMinCommands).
constexpr std::uint64_t LevelFrom = 20000;
constexpr std::uint64_t LevelMinCommands = 10000;
constexpr double LevelLimitBytesPerCommand = 32.0 * 1024 / 10000;

bool IsCheckpoint(std::uint64_t commands)
{
    return std::find(Checkpoints.begin(), Checkpoints.end(), commands) != Checkpoints.end();
}

TEST(Soak, ManyCommandsWithRandomFaultsLeaveMemoryAndHandlesFlat)
{
    const std::uint64_t commands = FromEnvironment("BRISVANE_SOAK_COMMANDS", 1000);
    const auto seed = static_cast<std::uint32_t>(FromEnvironment("BRISVANE_SOAK_SEED", 9));
    const std::uint64_t plantedLeakBytes = FromEnvironment("BRISVANE_SOAK_LEAK_BYTES", 0);
    const std::uint64_t plantedHandleEvery = FromEnvironment("BRISVANE_SOAK_LEAK_HANDLE_EVERY", 0);
    const std::uint64_t networkNumber = FromEnvironment("BRISVANE_SOAK_NETWORK", 91);
    ASSERT_GE(commands, MinCommands) << "too short to tell a leak from the warm-up";
    ASSERT_TRUE(networkNumber >= 1 && networkNumber <= 254) << "BRISVANE_SOAK_NETWORK is the N of 127.0.N.1";
    const SoakNetwork network(networkNumber);
    const std::uint64_t warmUp = std::min<std::uint64_t>(500, commands / 5);

    const Clock::time_point began = Clock::now();
    const ProcessFigures atStart = MeasureProcess();
    Soak soak(seed, network);
    ASSERT_TRUE(soak.Ready()) << "the fault televisions cannot listen";

    // The planted leak: what a program that forgot to free a block per command would keep.
    std::forward_list<std::string> planted;
    auto runOne = [&] {
        soak.RunOne();
        if (plantedLeakBytes > 0) planted.emplace_front(plantedLeakBytes, 'k');
        if (plantedHandleEvery > 0 && soak.Commands % plantedHandleEvery == 0) KeepAHandle();
    };

    // Room for every reading first, so that the record does not grow during the run it measures.
    std::vector<MemoryReading> readings;
    std::vector<MemoryReading> handleReadings;
    readings.reserve((commands - warmUp) / ReadingEvery + 2);
    handleReadings.reserve(readings.capacity());
    for (std::uint64_t i = 0; i < warmUp; ++i) runOne();
    const ProcessFigures afterWarmUp = MeasureProcess();
    readings.push_back({soak.Commands, afterWarmUp.PrivateBytes});
    handleReadings.push_back({soak.Commands, afterWarmUp.Handles});
    while (soak.Commands < commands) {
        runOne();
        if (soak.Commands % ReadingEvery != 0 && soak.Commands != commands) continue;
        const ProcessFigures figures = MeasureProcess();
        readings.push_back({soak.Commands, figures.PrivateBytes});
        handleReadings.push_back({soak.Commands, figures.Handles});
        if (IsCheckpoint(soak.Commands)) {
            std::printf("soak: private bytes %.2f MB, handles %llu after %llu commands\n", Mb(figures.PrivateBytes),
                        static_cast<unsigned long long>(figures.Handles),
                        static_cast<unsigned long long>(soak.Commands));
            std::fflush(stdout);
        }
    }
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
    if (plantedLeakBytes > 0) {
        std::printf("soak: a planted leak kept %llu bytes per command\n",
                    static_cast<unsigned long long>(plantedLeakBytes));
    }
    if (plantedHandleEvery > 0) {
        std::printf("soak: a planted leak kept a handle every %llu commands\n",
                    static_cast<unsigned long long>(plantedHandleEvery));
    }
    const std::optional<double> slope = LeastSquaresSlope(readings);
    std::printf("soak: %.2f bytes per command after the warm-up, least squares over %zu readings (limit %.0f)\n",
                slope.value_or(0.0), readings.size(), LeakLimitBytesPerCommand);
    const std::optional<double> handleSlope = LeastSquaresSlope(handleReadings);
    std::printf("soak: %.4f handles per command after the warm-up, least squares over %zu readings (limit %.3f)\n",
                handleSlope.value_or(0.0), handleReadings.size(), LeakLimitHandlesPerCommand);
    const auto tail = std::find_if(readings.begin(), readings.end(),
                                   [](const MemoryReading& reading) { return reading.Commands >= LevelFrom; });
    const bool tailMeasured =
        tail != readings.end() && tail->Commands == LevelFrom && commands - LevelFrom >= LevelMinCommands;
    const std::optional<double> tailSlope =
        tailMeasured ? LeastSquaresSlope(std::span<const MemoryReading>(tail, readings.end())) : std::nullopt;
    if (tailSlope) {
        std::printf("soak: %.1f KB per 10,000 commands from command %llu to the end (limit %.0f KB)\n",
                    *tailSlope * 10000 / 1024, static_cast<unsigned long long>(LevelFrom),
                    LevelLimitBytesPerCommand * 10000 / 1024);
    }
    std::fflush(stdout);

    EXPECT_EQ(soak.Mismatches, 0u);
    // Late answers leave a command without a verdict; all but a few must have one.
    EXPECT_LE(soak.Late * 100, soak.Commands * LateLimitPercent)
        << soak.Late << " of " << soak.Commands << " commands answered late, more than " << LateLimitPercent
        << " %: too few were judged";
    EXPECT_GT(soak.TotalFaults(), 0u);
    EXPECT_GT(soak.Failures, 0u);
    ASSERT_GT(atEnd.PrivateBytes, 0u) << "memory cannot be measured here";
    ASSERT_GT(atEnd.Handles, 0u) << "handles cannot be counted here";
    EXPECT_LE(atEnd.Handles, afterWarmUp.Handles + 5);
    EXPECT_LE(atEnd.PrivateBytes, afterWarmUp.PrivateBytes + 2u * 1024 * 1024);
    ASSERT_TRUE(slope.has_value());
    EXPECT_LE(*slope, LeakLimitBytesPerCommand)
        << "memory grows by " << *slope << " bytes per command after the warm-up";
    ASSERT_TRUE(handleSlope.has_value());
    EXPECT_LE(*handleSlope, LeakLimitHandlesPerCommand)
        << "handles grow by " << *handleSlope << " per command after the warm-up";
    if (tailSlope) {
        EXPECT_LE(*tailSlope, LevelLimitBytesPerCommand) << "memory still climbs after " << LevelFrom << " commands";
    }
}

} // namespace
} // namespace brisvane::soak
