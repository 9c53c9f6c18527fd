// Shared set-up of every Win32 window test: a way to run code on the GUI thread
// from a helper thread, waits with a deadline, a driver for modal windows, keys
// posted as the keyboard would queue them, and real input through the system's
// input queue with the pointer put where it must be. Nothing here knows the
// program's windows.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace brisvane::test {

// Runs functions on the thread that created it (the GUI thread) through a
// message-only window, so helper threads can look at window objects safely.
class GuiThread {
public:
    GuiThread();
    ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // From any other thread: false when the GUI thread did not run it in time.
    bool Run(std::function<void()> task, std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // Run with a result; empty when it did not run in time.
    template <typename F>
    auto Get(F&& task, std::chrono::milliseconds bound = std::chrono::milliseconds(3000))
        -> std::optional<decltype(task())>
    {
        std::optional<decltype(task())> result;
        auto* out = &result;
        if (!Run([out, &task] { *out = task(); }, bound)) return std::nullopt;
        return result;
    }

    // From any other thread: true once everything posted to the GUI thread's
    // windows before the call has been handled, and what that posted in turn.
    // Posted messages are taken in order, so two empty tasks in a row are the
    // barrier; a test waits on this instead of sleeping.
    bool Settle(std::chrono::milliseconds bound = std::chrono::milliseconds(3000))
    {
        return Run([] {}, bound) && Run([] {}, bound);
    }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};

// Polls `condition` every few milliseconds; false when it did not hold within `bound`.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

// A visible top-level window of this process with that class, or null after `bound`.
HWND WaitForWindow(const char* className, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

// Runs `modal` (which shows a modal window and returns when it has gone) on
// this thread while `script` runs on a helper thread. When the script leaves
// the window open, the helper closes it and the test fails, so no test hangs.
void DriveModal(GuiThread& gui, const std::function<void()>& modal, const char* windowClass,
                const std::function<void(HWND window)>& script);

// A client point as mouse messages carry it.
inline LPARAM At(POINT p)
{
    return MAKELPARAM(p.x, p.y);
}

// A client point of the touch pad well away from its centred label.
inline constexpr POINT PadFreeArea{20, 60};

// Posts a press or release of a key to a window, with the usual lParam bits.
void PostKey(HWND window, UINT message, WPARAM key);
inline void PostKeyPress(HWND window, WPARAM key)
{
    PostKey(window, WM_KEYDOWN, key);
    PostKey(window, WM_KEYUP, key);
}

// ---- real input through the system's input queue, from any thread ----

// A move of the pointer onto a screen pixel, and button events where it is.
INPUT PointerTo(POINT screen);
INPUT MouseEvent(DWORD flags);
// A press or release of a virtual key, with its scan code.
INPUT KeyEvent(WORD vk, bool up);
// The keys pressed in order, then released in the reverse order (Alt+1: VK_MENU, '1').
std::vector<INPUT> Chord(std::initializer_list<WORD> keys);
// A press and release of each key in turn.
std::vector<INPUT> Strokes(std::initializer_list<WORD> keys);
// Each UTF-16 unit of `text` pressed and released as a character of its own,
// whatever the keyboard layout.
std::vector<INPUT> Typing(const std::wstring& text);
// True when the system took every event.
bool Inject(std::vector<INPUT> inputs);

// On the thread that owns the windows: puts the pointer on a screen point and
// waits, taking no message meanwhile (so no timer of the program reads the
// pointer on the way), until the system reports it there a few readings in a
// row. Under Wine's virtual desktop the X side reports a warp late, and can
// report an earlier position after a later warp: such a report shows up in the
// readings, and the pointer is put back. False when it does not stay there
// within `bound`; keep it below GuiThread::Run's bound when run through it.
bool SettlePointerAt(POINT screen, std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

// On the thread that owns the windows: puts the pointer on a screen point and
// pumps until the system reports it there over `expected`, a few readings in
// a row (under Wine, motion the X server reports late can move it back).
// False when it does not rest there within `bound`.
bool RestPointerOn(POINT screen, HWND expected, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

} // namespace brisvane::test
