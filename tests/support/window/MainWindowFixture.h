// The main window on the test's own thread, for the tests of the window itself:
// the window tests' one main window (MainWindowRig: in-memory settings, a fake
// NumLock, the real socket connector, counted) with helpers that post real
// messages, aim real input at the window and read the colours shown.
// The requests a television receives are read with Describe (support/faketv/Requests.h).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/SettingsStore.h"
#include "support/net/CountingNetwork.h"
#include "support/window/RemoteHarness.h"
#include "support/window/WindowHarness.h"
#include "ui/Application.h"

namespace brisvane::test {

class MainWindowTest : public ::testing::Test, protected MainWindowRig {
protected:
    static constexpr const char* PairingKey1 = "4711";
    static constexpr const char* PairingKey2 = "808";

    void SetUp() override
    {
        ASSERT_EQ(FindWindowA("TFormBrisvane", nullptr), nullptr) << "a main window survived an earlier test";
    }

    void TearDown() override
    {
        CloseMainWindow();
        // Whatever a test left queued (the quit of a close included) must not
        // reach the next one.
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(FindWindowA("TFormBrisvane", nullptr), nullptr);
    }

    // Creates the window as start-up does, shows it and lets it settle.
    void Open()
    {
        OpenMainWindow();
        ASSERT_NE(form_->Handle(), nullptr);
        Pump();
    }

    static void Pump() { ui::Application::Instance().ProcessMessages(); }

    [[nodiscard]] HWND ButtonHandle(ButtonId id) const { return form_->Button(id).Handle(); }

    // A click as the system makes it, through the button's own message.
    void Click(ButtonId id) const { SendMessageA(ButtonHandle(id), BM_CLICK, 0, 0); }

    void FocusButton(ButtonId id) const
    {
        SetFocus(ButtonHandle(id));
        ASSERT_EQ(GetFocus(), ButtonHandle(id));
    }

    // Counts every run of the close handler, keeping what it does.
    void CountCloses()
    {
        auto original = form_->OnClose;
        form_->OnClose = [this, original] {
            ++closes_;
            closedAt_ = RealClock::now();
            if (original) original();
        };
    }

    // The colour shown at a client point of the main window, read from the window
    // that shows there (the form, or the child over that point) as it was last
    // painted: nothing is repainted first.
    [[nodiscard]] COLORREF PixelAt(POINT client) const
    {
        const HWND form = form_->Handle();
        HWND shown = ChildWindowFromPointEx(form, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (shown == nullptr) shown = form;
        POINT at = client;
        MapWindowPoints(form, shown, &at, 1);
        HDC dc = GetDC(shown);
        const COLORREF colour = GetPixel(dc, at.x, at.y);
        ReleaseDC(shown, dc);
        return colour;
    }

    // Where the window's own colour shows: the free strip left of the volume
    // buttons, gaps between buttons, and both ends of the label strip at the foot.
    static constexpr std::array<POINT, 6> ColourPoints{
        {{2, 338}, {66, 100}, {100, 233}, {130, 300}, {3, 664}, {195, 664}}};

    // The window's colour when every point above shows it; CLR_INVALID otherwise.
    [[nodiscard]] COLORREF ShownColour() const
    {
        const COLORREF first = PixelAt(ColourPoints[0]);
        for (const POINT p : ColourPoints) {
            if (PixelAt(p) != first) return CLR_INVALID;
        }
        return first;
    }
    [[nodiscard]] std::string DescribeShownColours() const
    {
        std::string out;
        for (const POINT p : ColourPoints) {
            char line[64];
            std::snprintf(line, sizeof line, "(%ld,%ld)=%06lX ", static_cast<long>(p.x), static_cast<long>(p.y),
                          static_cast<unsigned long>(PixelAt(p)));
            out += line;
        }
        return out;
    }

    // ---- real input (see WindowHarness), at client points of the main window ----

    [[nodiscard]] POINT OnScreen(POINT client) const
    {
        ClientToScreen(form_->Handle(), &client);
        return client;
    }
    // A move of the pointer onto a client point, in the input stream itself, so
    // that the presses after it land there.
    [[nodiscard]] INPUT MoveTo(POINT client) const { return PointerTo(OnScreen(client)); }
    // The pointer at rest on a client point, over the window that shows it.
    void RestPointerOn(POINT client) const
    {
        HWND expected = ChildWindowFromPointEx(form_->Handle(), client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        if (expected == nullptr) expected = form_->Handle();
        ASSERT_TRUE(test::RestPointerOn(OnScreen(client), expected))
            << "the pointer does not rest on (" << client.x << "," << client.y << ")";
    }
    [[nodiscard]] POINT CentreOf(ButtonId id) const
    {
        const RECT r = form_->Button(id).Place();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Brings the remote to the front with the focus on a button, as after a click.
    void BringToFront(ButtonId focus) const
    {
        SetForegroundWindow(form_->Handle());
        SetFocus(ButtonHandle(focus));
        Pump();
        ASSERT_EQ(GetForegroundWindow(), form_->Handle());
        ASSERT_EQ(GetFocus(), ButtonHandle(focus));
    }

    [[nodiscard]] bool Terminated() const { return ui::Application::Instance().Terminated(); }

    int closes_ = 0;
    RealClock::time_point closedAt_{};
};

// Watches from another thread for a popup menu of this process and closes it, so
// that the GUI thread comes back from the menu's own loop.
class MenuCloser {
public:
    explicit MenuCloser(HWND owner) : owner_(owner), thread_([this] { Run(); }) {}
    ~MenuCloser() { Stop(); }
    MenuCloser(const MenuCloser&) = delete;
    MenuCloser& operator=(const MenuCloser&) = delete;

    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] bool Opened() const { return opened_; }

private:
    static HWND VisibleMenu()
    {
        HWND menu = FindWindowA("#32768", nullptr);
        return (menu != nullptr && IsWindowVisible(menu)) ? menu : nullptr;
    }

    void Run()
    {
        using namespace std::chrono_literals;
        while (!stop_) {
            if (HWND menu = VisibleMenu()) {
                opened_ = true;
                // Posted, never sent: the owner's thread is inside the menu loop.
                PostMessageA(owner_, WM_CANCELMODE, 0, 0);
                for (int i = 0; i < 100 && VisibleMenu() != nullptr; ++i) std::this_thread::sleep_for(10ms);
                if (VisibleMenu() != nullptr) PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    HWND owner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

} // namespace brisvane::test
