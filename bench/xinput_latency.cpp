// Input-to-wire latency: sends real X input events through XTest and measures
// the time from the event to the first and to the last byte of the request that
// it causes, at loopback televisions in this same process. Both ends read the
// steady clock (CLOCK_MONOTONIC), the driver just before it sends the event.
// The request must be the one the press must cause, byte for byte, at the
// television of the window that was pressed: a wrong key, another window's
// request or a request cut short is not a sample.
//
//   xinput_latency ADDRESS...   (one television on each ADDRESS:8080)
//
// Commands on stdin, one per line. TV is the address the request must reach,
// BUTTON the keypad button whose key input it must carry (VolUp, VolDown,
// Mute, B1); a move must carry the pointer's travel from where it was just
// before the motion, in pixels (96 DPI, where a pixel is a unit of the pad's moves).
//   click X Y TV BUTTON    left press over X Y, then (timed) the release
//   key KEYSYM TV BUTTON   (timed) press of the key, then its release
//   wheel X Y TV BUTTON    pointer to X Y, then (timed) one wheel step up
//   middle X Y TV BUTTON   pointer to X Y, then (timed) the middle press, then its release
//   move X Y TV            (timed) the pointer moves to X Y
//   lpress X Y             left press and release over X Y, not timed
//   rpress X Y             right press and release over X Y, not timed
//   goto X Y               the pointer moves to X Y, not timed
//   where                  prints where the pointer is: "X Y"
// A timed command prints the microseconds to the request's first and last
// bytes ("1520 1544"), "lost" when no request came within two seconds, or
// "wrong ..." with what came instead; the others print "ok".
// The televisions answer every request 200 at once, so that a program paired
// with one stays paired. BRISVANE_BENCH_TV_DROP_EVERY=N makes them reset every
// N-th connection unread (a planted fault: the benchmark must report it).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackTv.h"
#include "keypad/KeyCodes.h"
#include "udap/Envelopes.h"

namespace brisvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The requests of the televisions, in arrival order.
class Arrivals {
public:
    void Add(const ArrivedRequest& request)
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        arrived_.notify_all();
    }
    void Clear()
    {
        const std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // The first request whose first byte came at or after `since`, waiting up
    // to `limit` for it.
    std::optional<ArrivedRequest> NextAfter(Clock::time_point since, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            while (!requests_.empty()) {
                ArrivedRequest request = std::move(requests_.front());
                requests_.pop_front();
                if (request.FirstByte >= since) return request;
            }
            if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && requests_.empty())
                return std::nullopt;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ArrivedRequest> requests_;
};

// The keypad buttons a timed command may name.
std::optional<ButtonId> ButtonNamed(const std::string& name)
{
    struct Named {
        const char* Name;
        ButtonId Button;
    };
    static constexpr Named Buttons[] = {
        {"VolUp", ButtonId::VolUp}, {"VolDown", ButtonId::VolDown}, {"Mute", ButtonId::Mute}, {"B1", ButtonId::B1}};
    for (const Named& named : Buttons) {
        if (name == named.Name) return named.Button;
    }
    return std::nullopt;
}

// Bytes made readable on one line: CR and LF as \r and \n, others as \xNN.
std::string Printable(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c < ' ' || c > '~') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

// The body of a request: what follows its head.
std::string BodyOf(const std::string& request)
{
    const std::size_t head = request.find("\r\n\r\n");
    return head == std::string::npos ? std::string() : request.substr(head + 4);
}

// Why a request that came is not the expected one, in one line: where it
// arrived, its size, the first difference and both bodies (the envelope is
// where a wrong key or move shows).
std::string Mismatch(const ArrivedRequest& got, const std::string& expectedTv, const std::string& expected)
{
    std::size_t at = 0;
    while (at < got.Bytes.size() && at < expected.size() && got.Bytes[at] == expected[at]) ++at;
    const std::size_t from = at < 24 ? 0 : at - 24;
    return "wrong: at " + got.Tv + " (expected " + expectedTv + "), " + std::to_string(got.Bytes.size()) + " bytes" +
           (got.Complete ? "" : " (cut short)") + " against " + std::to_string(expected.size()) +
           ", first difference at byte " + std::to_string(at) + ": got \"" + Printable(got.Bytes.substr(from, 48)) +
           "\" expected \"" + Printable(expected.substr(from, 48)) + "\"; body got \"" + Printable(BodyOf(got.Bytes)) +
           "\" expected \"" + Printable(BodyOf(expected)) + "\"";
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Driver {
public:
    Driver(Display* display, Arrivals& arrivals) : display_(display), arrivals_(arrivals) {}

    // Runs one command line; returns what to print.
    std::string Run(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "key") {
            std::string name, tv, button;
            words >> name >> tv >> button;
            const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
            if (code == 0) return "bad key";
            const std::optional<std::string> expected = KeyInput(tv, button);
            if (!expected) return "bad button";
            const std::string result =
                Timed(tv, *expected, [&] { XTestFakeKeyEvent(display_, code, True, CurrentTime); });
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            XSync(display_, False);
            return result;
        }
        int x = 0;
        int y = 0;
        std::string tv, button;
        words >> x >> y >> tv >> button;
        if (command == "goto") {
            MoveTo(x, y);
            return "ok";
        }
        if (command == "lpress" || command == "rpress") {
            const unsigned pressed = command == "lpress" ? 1 : 3;
            MoveTo(x, y);
            Pause(30);
            Button(pressed, true);
            Button(pressed, false);
            return "ok";
        }
        if (command == "move") {
            // The pad sends the pointer's travel since its last reading, from
            // wherever the pointer was, even if the program itself had put it there.
            const auto [fromX, fromY] = PointerAt();
            return Timed(tv, WireRequest(tv, MakeTouchMove(x - fromX, y - fromY)),
                         [&] { XTestFakeMotionEvent(display_, -1, x, y, CurrentTime); });
        }
        if (command == "where") {
            const auto [atX, atY] = PointerAt();
            return std::to_string(atX) + " " + std::to_string(atY);
        }
        const std::optional<std::string> expected = KeyInput(tv, button);
        if (!expected) return "bad button";
        MoveTo(x, y);
        Pause(30); // the program has seen the pointer arrive before the timed event
        if (command == "click") {
            Button(1, true);
            Pause(30);
            return Timed(tv, *expected, [&] { XTestFakeButtonEvent(display_, 1, False, CurrentTime); });
        }
        if (command == "wheel") {
            return Timed(tv, *expected, [&] {
                XTestFakeButtonEvent(display_, 4, True, CurrentTime);
                XTestFakeButtonEvent(display_, 4, False, CurrentTime);
            });
        }
        if (command == "middle") {
            const std::string result =
                Timed(tv, *expected, [&] { XTestFakeButtonEvent(display_, 2, True, CurrentTime); });
            Button(2, false);
            return result;
        }
        return "bad command";
    }

private:
    // The exact request of a key input of `button` posted to `tv`.
    static std::optional<std::string> KeyInput(const std::string& tv, const std::string& button)
    {
        const std::optional<ButtonId> id = ButtonNamed(button);
        if (!id || tv.empty()) return std::nullopt;
        return WireRequest(tv, MakeKeyInput(CodeOf(*id)));
    }
    // Where the pointer is on the screen now.
    std::pair<int, int> PointerAt()
    {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int inWindowX = 0;
        int inWindowY = 0;
        unsigned buttons = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &inWindowX, &inWindowY, &buttons);
        return {x, y};
    }
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    void Button(unsigned button, bool press)
    {
        XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
        XSync(display_, False);
    }
    template <typename Send>
    std::string Timed(const std::string& tv, const std::string& expected, Send send)
    {
        arrivals_.Clear();
        const Clock::time_point sent = Clock::now();
        send();
        XFlush(display_);
        const std::optional<ArrivedRequest> got = arrivals_.NextAfter(sent, std::chrono::milliseconds(2000));
        XSync(display_, False);
        if (!got) return "lost";
        if (got->Tv != tv || got->Bytes != expected || !got->Complete) return Mismatch(*got, tv, expected);
        const auto micros = [sent](Clock::time_point at) {
            return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(at - sent).count());
        };
        return micros(got->FirstByte) + " " + micros(got->LastByte);
    }

    Display* display_;
    Arrivals& arrivals_;
};

} // namespace
} // namespace brisvane::bench

int main(int argc, char** argv)
{
    using namespace brisvane::bench;
    if (argc < 2) {
        std::fprintf(stderr, "usage: xinput_latency ADDRESS...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xinput_latency: no X display\n");
        return 1;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "xinput_latency: the X server has no XTest\n");
        return 1;
    }
    const char* drop = std::getenv("BRISVANE_BENCH_TV_DROP_EVERY");
    Arrivals arrivals;
    std::vector<std::unique_ptr<LoopbackTv>> tvs;
    for (int i = 1; i < argc; ++i) {
        tvs.push_back(std::make_unique<LoopbackTv>(argv[i], 0));
        LoopbackTv& tv = *tvs.back();
        if (!tv.Listening()) {
            std::fprintf(stderr, "xinput_latency: cannot listen on %s:8080\n", argv[i]);
            return 1;
        }
        tv.OnRequest = [&arrivals](const ArrivedRequest& request) { arrivals.Add(request); };
        if (drop != nullptr) tv.DropEvery(static_cast<unsigned>(std::atoi(drop)));
        tv.Start();
    }
    std::puts("ready");
    std::fflush(stdout);

    Driver driver(display, arrivals);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::puts(driver.Run(line).c_str());
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
