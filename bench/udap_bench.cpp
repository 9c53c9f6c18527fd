// Measures the command client against the floor (a raw socket client sending
// the same bytes) and against libcurl, and the rate of touch moves against one
// move per answer time. Every television checks each request byte for byte
// against the one it must be and refuses any other (400): a refused or failed
// run is no sample, it is counted. Prints one line per figure:
//   row|figure|measured|reference|ratio|target|met
// and a line "fail|..." for each figure with failed runs (scripts/bench lists
// them after its table and fails).
// Modes:
//   udap_bench serve ADDRESS:DELAY_MS...   loopback televisions until killed
//   udap_bench run [--external] [--label L]  the measurements (own televisions
//                                          unless --external)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackTv.h"
#include "mousearea/PadController.h"
#include "net/Sockets.h"
#include "settings/TvProfile.h"
#include "support/faketv/Requests.h"
#include "udap/Envelopes.h"
#include "udap/TvLink.h"

#ifdef BRISVANE_BENCH_CURL
#include "CurlPost.h"
#endif

namespace brisvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace net = test::net;

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One address per television, each answering after its own delay. libcurl
// has a television of its own: it writes the same header lines in its own order.
constexpr const char* CommandTv = "127.0.8.1";
constexpr const char* CurlTv = "127.0.8.2";
struct MoveTv {
    const char* Address;
    unsigned DelayMs;
};
constexpr std::array<MoveTv, 3> MoveTvs{{{"127.0.8.10", 0}, {"127.0.8.15", 5}, {"127.0.8.30", 20}}};
constexpr const char* TestPairingKey = "111111";

double MicrosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Row(const std::string& figure, const std::string& measured, const std::string& reference, const std::string& ratio,
         const std::string& target, const std::string& met)
{
    std::printf("row|%s|%s|%s|%s|%s|%s\n", figure.c_str(), measured.c_str(), reference.c_str(), ratio.c_str(),
                target.c_str(), met.c_str());
    if (met == "FAILED RUNS") std::printf("fail|%s: %s; %s\n", figure.c_str(), measured.c_str(), reference.c_str());
    std::fflush(stdout);
}

// ---- what the televisions accept ---------------------------------------------

// The request's lines, the head's header lines sorted: the same request in
// any order of its header lines gives the same text.
std::string HeaderLinesSorted(const std::string& request)
{
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos) return request;
    std::vector<std::string> lines;
    std::size_t at = request.find("\r\n") + 2;
    const std::string requestLine = request.substr(0, at);
    while (at < headEnd + 2) {
        const std::size_t end = request.find("\r\n", at);
        lines.push_back(request.substr(at, end + 2 - at));
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    std::string text = requestLine;
    for (const std::string& line : lines) text += line;
    return text + request.substr(headEnd + 2);
}

// The text between <tag> and </tag> as a number, if it is one.
std::optional<int> NumberIn(const std::string& text, const std::string& tag)
{
    const std::size_t open = text.find("<" + tag + ">");
    if (open == std::string::npos) return std::nullopt;
    const std::size_t from = open + tag.size() + 2;
    const std::size_t close = text.find("</" + tag + ">", from);
    if (close == std::string::npos || close == from) return std::nullopt;
    const std::string number = text.substr(from, close - from);
    char* end = nullptr;
    const long value = std::strtol(number.c_str(), &end, 10);
    if (end != number.c_str() + number.size()) return std::nullopt;
    return static_cast<int>(value);
}

// What the television at ADDRESS accepts, written out by the tests' own
// builder of the wire format (not the program's): the pairing hello with the
// bench's key, and at the command television the key input of Vol+, at the
// curl television the same with its header lines in any order, at a move
// television a touch move of any distance.
std::function<bool(const std::string&)> JudgeFor(const std::string& address)
{
    const std::string hello = test::ExpectedWire(address, "/udap/api/pairing", test::PairingHelloBody(TestPairingKey));
    const std::string key = test::ExpectedWire(address, "/udap/api/command", test::KeyInputBody(24));
    if (address == CommandTv) {
        return [hello, key](const std::string& bytes) { return bytes == hello || bytes == key; };
    }
    if (address == CurlTv) {
        const std::string sorted = HeaderLinesSorted(key);
        return [sorted](const std::string& bytes) { return HeaderLinesSorted(bytes) == sorted; };
    }
    return [hello, address](const std::string& bytes) {
        if (bytes == hello) return true;
        const std::optional<int> x = NumberIn(bytes, "x");
        const std::optional<int> y = NumberIn(bytes, "y");
        return x && y && bytes == test::ExpectedWire(address, "/udap/api/command", test::TouchMoveBody(*x, *y));
    };
}

std::unique_ptr<LoopbackTv> JudgingTv(const std::string& address, unsigned delayMs)
{
    auto tv = std::make_unique<LoopbackTv>(address, delayMs);
    tv->Accepts = JudgeFor(address);
    return tv;
}

// The floor: connect, write the bytes, read until the end of the answer's head
// (these televisions answer with an empty body), close.
bool RawExchange(const std::string& address, const std::string& bytes)
{
    const Socket socket = net::Connect(address, TvLink::TvPort);
    if (!socket.Valid() || !net::SendAll(socket, bytes)) return false;
    std::string answer;
    std::array<char, 1024> buffer{};
    while (answer.find("\r\n\r\n") == std::string::npos) {
        const net::IoResult got = net::ReceiveSome(socket, buffer.data(), buffer.size());
        if (got.State != net::IoState::Data) return false;
        answer.append(buffer.data(), got.Size);
    }
    return answer.compare(0, 12, "HTTP/1.1 200") == 0;
}

// The remote's command client as the program builds it, aimed at one address,
// on the steady clock (its sleeps are real). It pairs when made, so that a
// command that follows meets a paired link.
struct Remote {
    explicit Remote(const std::string& address)
        : connector(MakeSystemNetwork()), target{address, TestPairingKey},
          link(std::make_unique<TvLink>(*connector, clock))
    {
        (void)Post({0, CommandKind::Key});
    }
    bool Post(const TvCommand& command) { return link->Post(target, command); }

    SteadyClock clock;
    std::unique_ptr<Network> connector;
    TvTarget target;
    std::unique_ptr<TvLink> link;
};

struct Contender {
    Contender(std::string name, std::function<bool()> once) : Name(std::move(name)), Once(std::move(once)) {}
    std::string Name;
    std::function<bool()> Once;
    std::vector<double> Micros; // the runs that succeeded
    int Failures = 0;           // the runs that did not: no sample
    int Runs() const { return static_cast<int>(Micros.size()) + Failures; }
};

// Rounds of one run of each contender, the order rotating from round to round,
// so that drift of the machine hits every contender alike.
void Interleave(std::vector<Contender*> contenders, int warmup, int rounds)
{
    const std::size_t n = contenders.size();
    for (int round = 0; round < warmup + rounds; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            Contender& c = *contenders[(static_cast<std::size_t>(round) + i) % n];
            const Clock::time_point start = Clock::now();
            const bool ok = c.Once();
            const double micros = MicrosSince(start);
            if (round < warmup) continue;
            if (ok)
                c.Micros.push_back(micros);
            else
                ++c.Failures; // a failed run's time is not a figure of a command
        }
    }
}

// The samples behind a median: "n 1998 of 2000, 2 failed".
std::string FailureNote(const Contender& c)
{
    std::string note = " (n " + std::to_string(c.Micros.size()) + " of " + std::to_string(c.Runs());
    if (c.Failures != 0) note += ", " + std::to_string(c.Failures) + " failed";
    return note + ")";
}

std::string Verdict(bool met, const Contender& a, const Contender& b)
{
    if (a.Failures != 0 || b.Failures != 0) return "FAILED RUNS";
    return met ? "yes" : "NO";
}

void KeyInputFigures(const std::string& label, int rounds)
{
    Remote remote(CommandTv);
    const std::string bytes = WireRequest(CommandTv, MakeKeyInput(24));
    Contender link{"PostCmdToTv", [&remote] { return remote.Post({24, CommandKind::Key}) && remote.link->Paired(); }};
    Contender raw{"raw socket", [&bytes] { return RawExchange(CommandTv, bytes); }};
    std::vector<Contender*> all{&link, &raw};
#ifdef BRISVANE_BENCH_CURL
    const UdapRequest request = MakeKeyInput(24);
    CurlPost curl(CurlTv, std::string(request.Path), request.Body);
    Contender viaCurl{"libcurl", [&curl] { return curl.Post(); }};
    all.push_back(&viaCurl);
#endif
    Interleave(all, rounds / 10, rounds);

    const double linkUs = Median(link.Micros);
    const double rawUs = Median(raw.Micros);
    const double ratio = linkUs / rawUs;
    Row("1 key input while paired, " + label + ": PostCmdToTv vs raw socket",
        Fixed(linkUs, 1) + " us" + FailureNote(link), Fixed(rawUs, 1) + " us" + FailureNote(raw), Fixed(ratio, 3),
        "<= 1.10", Verdict(ratio <= 1.10, link, raw));
#ifdef BRISVANE_BENCH_CURL
    const double curlUs = Median(viaCurl.Micros);
    Row("1 key input while paired, " + label + ": PostCmdToTv vs libcurl " + CurlVersion(),
        Fixed(linkUs, 1) + " us" + FailureNote(link), Fixed(curlUs, 1) + " us" + FailureNote(viaCurl),
        Fixed(linkUs / curlUs, 3), "< 1", Verdict(linkUs < curlUs, link, viaCurl));
#endif
}

void PairingFigure(const std::string& label, int rounds)
{
    Remote remote(CommandTv);
    const std::string hello = WireRequest(CommandTv, MakePairingHello(TestPairingKey));
    const std::string key = WireRequest(CommandTv, MakeKeyInput(24));
    Contender link{"PostCmdToTv", [&remote] {
                       remote.link->Unpair();
                       return remote.Post({24, CommandKind::Key}) && remote.link->Paired();
                   }};
    Contender raw{"raw", [&] {
                      if (!RawExchange(CommandTv, hello)) return false;
                      SleepMs(10);
                      return RawExchange(CommandTv, key);
                  }};
    Interleave({&link, &raw}, 3, rounds);
    const double linkMs = Median(link.Micros) / 1000;
    const double rawMs = Median(raw.Micros) / 1000;
    Row("2 first command unpaired (hello, 10 ms, key), " + label + ": vs 2 raw requests + 10 ms",
        Fixed(linkMs, 3) + " ms" + FailureNote(link), Fixed(rawMs, 3) + " ms" + FailureNote(raw),
        Fixed(linkMs / rawMs, 3), "<= 1.10", Verdict(linkMs / rawMs <= 1.10, link, raw));
}

// A pointer that never rests: every look finds it 3 pixels right and 1 down
// of the last, so every look of the pad has a move to send; the pad's window
// otherwise at rest, and the remote's link paired.
class MovingPointer final : public PadView, public PadHost {
public:
    explicit MovingPointer(Remote& remote) : remote_(remote) {}
    ScreenPoint CursorPos() override
    {
        at_.X += 3;
        at_.Y += 1;
        return at_;
    }
    bool SetCursorPos(ScreenPoint position) override
    {
        at_ = position;
        return true;
    }
    std::uint32_t TickCount() override { return tick_ += 100; }
    bool Confine(ScreenRect) override { return true; }
    std::optional<ScreenRect> Confinement() override { return std::nullopt; }
    void FreePointer() override {}
    bool HasCapture() override { return true; }
    void TakeCapture() override {}
    void GiveCaptureBack() override {}
    bool ShownAndActive() override { return true; }
    WindowBounds PadBounds() override { return {450, 119, 691, 800}; }
    void PlacePad(WindowBounds) override {}
    std::optional<WindowBounds> MainWindowBounds() override { return std::nullopt; }
    FrameMetrics ReadFrameMetrics() override { return {1, 19}; }
    std::int32_t PadDpi() override { return 96; }
    void ClosePad() override {}
    bool ClickTimerEnabled() override { return false; }
    void EnableClickTimer(bool) override {}
    void EnableTrackingTimer(bool) override {}

    [[nodiscard]] bool PadPaired() const override { return true; }
    void PostPadCommand(const TvCommand& command) override
    {
        if (remote_.Post(command))
            ++Moves;
        else
            ++Failures;
    }

    std::uint64_t Moves = 0; // moves that succeeded
    std::uint64_t Failures = 0;

private:
    Remote& remote_;
    ScreenPoint at_{700, 500};
    std::uint32_t tick_ = 0;
};

struct Rate {
    std::uint64_t Count = 0;
    double Micros = 0;
    double PerSecond() const { return Micros > 0 ? Count * 1e6 / Micros : 0; }
};

// " (n 2000 moves, 3 failed)": the moves that count, and those that did not.
std::string Counted(std::uint64_t moves, std::uint64_t failures)
{
    return " (n " + std::to_string(moves) + " moves" + (failures ? ", " + std::to_string(failures) + " failed" : "") +
           ")";
}

// Raw round trips and tracked moves alternate in short slices, each bounded in
// time and in count: thousands of connections a second would otherwise fill
// the ephemeral ports with TIME_WAIT entries and measure the kernel's search
// for a free port instead.
void TouchMoveFigures(const std::string& label, double seconds)
{
    constexpr int Slices = 20;
    constexpr std::uint64_t PerSlice = 100;
    const auto slice = std::chrono::duration<double>(seconds / Slices);
    for (const MoveTv& tv : MoveTvs) {
        Remote remote(tv.Address);
        MovingPointer pointer(remote);
        PadController pad(pointer, pointer);
        const std::string bytes = WireRequest(tv.Address, MakeTouchMove(3, 1));
        Rate raw, tracked;
        std::uint64_t rawFailures = 0;
        // A failed exchange is not counted as a move made; its time stays in
        // the slice, as the time a user would have lost.
        for (int i = 0; i < Slices; ++i) {
            Clock::time_point start = Clock::now();
            for (std::uint64_t n = 0; n < PerSlice && Clock::now() - start < slice; ++n) {
                if (RawExchange(tv.Address, bytes))
                    ++raw.Count;
                else
                    ++rawFailures;
            }
            raw.Micros += MicrosSince(start);

            const std::uint64_t before = pointer.Moves + pointer.Failures;
            start = Clock::now();
            while (pointer.Moves + pointer.Failures - before < PerSlice && Clock::now() - start < slice) {
                pad.MouseMoved(); // a failure must not silence the rest
            }
            tracked.Micros += MicrosSince(start);
        }
        tracked.Count = pointer.Moves;
        const double ratio = tracked.PerSecond() / raw.PerSecond();
        const bool clean = rawFailures == 0 && pointer.Failures == 0;
        Row("3 touch moves/s, TV answers after " + std::to_string(tv.DelayMs) + " ms, " + label +
                ": tracking tick + PostCmdToTv vs one move per answer time",
            Fixed(tracked.PerSecond(), 1) + "/s" + Counted(tracked.Count, pointer.Failures),
            Fixed(raw.PerSecond(), 1) + "/s" + Counted(raw.Count, rawFailures), Fixed(ratio, 3), ">= 0.95",
            clean ? (ratio >= 0.95 ? "yes" : "NO") : "FAILED RUNS");
    }
}

int Serve(int argc, char** argv)
{
    std::vector<std::unique_ptr<LoopbackTv>> tvs;
    for (int i = 2; i < argc; ++i) {
        const std::string spec = argv[i];
        const std::size_t colon = spec.find(':');
        const std::string address = spec.substr(0, colon);
        const unsigned delay =
            colon == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(spec.c_str() + colon + 1));
        tvs.push_back(JudgingTv(address, delay));
        if (!tvs.back()->Listening()) {
            std::fprintf(stderr, "udap_bench: cannot listen on %s:8080\n", address.c_str());
            return 1;
        }
    }
    if (tvs.empty()) return 2;
    for (std::size_t i = 1; i < tvs.size(); ++i) tvs[i]->Start();
    std::printf("listening\n");
    std::fflush(stdout);
    tvs.front()->ServeForever();
    return 0;
}

int Run(int argc, char** argv)
{
    bool external = false;
    std::string label = "native";
    int rounds = 2000;
    double moveSeconds = 2.0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--external")
            external = true;
        else if (arg == "--label" && i + 1 < argc)
            label = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--move-seconds" && i + 1 < argc)
            moveSeconds = std::atof(argv[++i]);
        else
            return 2;
    }
    std::vector<std::unique_ptr<LoopbackTv>> own;
    if (!external) {
        own.push_back(JudgingTv(CommandTv, 0));
        own.push_back(JudgingTv(CurlTv, 0));
        for (const MoveTv& tv : MoveTvs) own.push_back(JudgingTv(tv.Address, tv.DelayMs));
        for (auto& tv : own) {
            if (!tv->Listening()) {
                std::fprintf(stderr, "udap_bench: cannot listen on %s:8080\n", tv->Address().c_str());
                return 1;
            }
            tv->Start();
        }
    }
    KeyInputFigures(label, rounds);
    PairingFigure(label, std::max(20, rounds / 40));
    TouchMoveFigures(label, moveSeconds);
    return 0;
}

} // namespace
} // namespace brisvane::bench

int main(int argc, char** argv)
{
    brisvane::test::net::NetSession session;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") return brisvane::bench::Serve(argc, argv);
    if (mode == "run") return brisvane::bench::Run(argc, argv);
    std::fprintf(stderr, "usage: udap_bench serve ADDRESS:DELAY_MS... | run [--external] [--label L] "
                         "[--rounds N] [--move-seconds S]\n");
    return 2;
}
