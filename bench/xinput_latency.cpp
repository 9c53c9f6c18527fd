// Input-to-wire latency: sends real X input events through XTest and measures
// the time from the event to the first byte of the request that it causes, at
// a loopback television in this same process. Both ends read the steady clock
// (CLOCK_MONOTONIC), the driver just before it sends the event.
//
//   xinput_latency ADDRESS     (the television listens on ADDRESS:8080)
//
// Commands on stdin, one per line; each measured one prints the latency in
// microseconds, or "none" when no connection came within two seconds:
//   click X Y     left press over X Y, then (timed) the release
//   key KEYSYM    (timed) press of the key, then its release
//   wheel X Y     pointer to X Y, then (timed) one wheel step up
//   middle X Y    pointer to X Y, then (timed) the middle press, then its release
//   move X Y      (timed) the pointer moves to X Y
//   rpress X Y    right press and release over X Y, not timed
//   goto X Y      the pointer moves to X Y, not timed
// The television answers every request 200 at once, so that a program paired
// with it stays paired.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "LoopbackTv.h"

namespace brisvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The first-byte times of the television's connections, in arrival order.
class FirstBytes {
public:
    void Add(Clock::time_point at)
    {
        const std::lock_guard lock(mutex_);
        times_.push_back(at);
        arrived_.notify_all();
    }
    void Clear()
    {
        const std::lock_guard lock(mutex_);
        times_.clear();
    }
    // The first time at or after `since`, waiting up to `limit` for it.
    std::optional<Clock::time_point> NextAfter(Clock::time_point since, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        const Clock::time_point deadline = Clock::now() + limit;
        for (;;) {
            while (!times_.empty()) {
                const Clock::time_point at = times_.front();
                times_.pop_front();
                if (at >= since) return at;
            }
            if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && times_.empty()) return std::nullopt;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Clock::time_point> times_;
};

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Driver {
public:
    Driver(Display* display, FirstBytes& firstBytes) : display_(display), firstBytes_(firstBytes) {}

    // Runs one command line; returns what to print, empty for untimed commands.
    std::string Run(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "key") {
            std::string name;
            words >> name;
            const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
            if (code == 0) return "bad key";
            const std::string result = Timed([&] { XTestFakeKeyEvent(display_, code, True, CurrentTime); });
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            XSync(display_, False);
            return result;
        }
        int x = 0;
        int y = 0;
        words >> x >> y;
        if (command == "goto") {
            MoveTo(x, y);
            return {};
        }
        if (command == "move") return Timed([&] { XTestFakeMotionEvent(display_, -1, x, y, CurrentTime); });
        MoveTo(x, y);
        Pause(30); // the program has seen the pointer arrive before the timed event
        if (command == "click") {
            Button(1, true);
            Pause(30);
            return Timed([&] { XTestFakeButtonEvent(display_, 1, False, CurrentTime); });
        }
        if (command == "wheel") {
            return Timed([&] {
                XTestFakeButtonEvent(display_, 4, True, CurrentTime);
                XTestFakeButtonEvent(display_, 4, False, CurrentTime);
            });
        }
        if (command == "middle") {
            const std::string result = Timed([&] { XTestFakeButtonEvent(display_, 2, True, CurrentTime); });
            Button(2, false);
            return result;
        }
        if (command == "rpress") {
            Button(3, true);
            Button(3, false);
            return {};
        }
        return "bad command";
    }

private:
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
    std::string Timed(Send send)
    {
        firstBytes_.Clear();
        const Clock::time_point sent = Clock::now();
        send();
        XFlush(display_);
        const std::optional<Clock::time_point> first = firstBytes_.NextAfter(sent, std::chrono::milliseconds(2000));
        XSync(display_, False);
        if (!first) return "none";
        return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(*first - sent).count());
    }

    Display* display_;
    FirstBytes& firstBytes_;
};

} // namespace
} // namespace brisvane::bench

int main(int argc, char** argv)
{
    using namespace brisvane::bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: xinput_latency ADDRESS\n");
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
    FirstBytes firstBytes;
    LoopbackTv tv(argv[1], 0);
    if (!tv.Listening()) {
        std::fprintf(stderr, "xinput_latency: cannot listen on %s:8080\n", argv[1]);
        return 1;
    }
    tv.OnFirstByte = [&firstBytes](Clock::time_point at) { firstBytes.Add(at); };
    tv.Start();
    std::puts("ready");
    std::fflush(stdout);

    Driver driver(display, firstBytes);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string result = driver.Run(line);
        std::puts(result.empty() ? "ok" : result.c_str());
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
