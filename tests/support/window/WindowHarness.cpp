/*
 * Lets a helper thread work with windows that belong to the GUI thread, and feeds them posted keys
 * or system input. Work crosses over as a message to a hidden window, so it runs only while the
 * GUI thread pumps messages, a modal loop included. DriveModal builds on that: the modal call
 * blocks its own thread while a helper waits for the window, runs the script and sees that the
 * window closes. The pointer functions instead run on the thread that owns the windows and repeat
 * until several readings in a row agree.
 */
#include "support/window/WindowHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

#include "ui/Application.h"

namespace brisvane::test {
namespace {

constexpr UINT RunTaskMessage = WM_APP + 17;
constexpr const char* GuiThreadClass = "BrisvaneTestGuiThread";

struct Task {
    std::function<void()> Work;
    std::promise<void> Done;
};

} // namespace

// ---- GuiThread ----

GuiThread::GuiThread()
{
    // A window class can be registered only once under its name in a process, so the static keeps
    // later GuiThread objects from trying again.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &GuiThread::WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = GuiThreadClass;
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    // The window belongs to the thread that creates it, and its messages are handled there. That
    // is what makes the constructing thread the one that runs the tasks.
    hwnd_ = CreateWindowExA(0, GuiThreadClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                            nullptr);
}

GuiThread::~GuiThread()
{
    // Windows lets only the creating thread destroy a window, so the object must be destroyed on
    // the thread that made it.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool GuiThread::Run(std::function<void()> work, std::chrono::milliseconds bound)
{
    // On the GUI thread itself the work runs at once: a posted task could not be handled while
    // this thread waits for it. An exception from the work reaches the caller here, unlike on the
    // posted path.
    if (GetWindowThreadProcessId(hwnd_, nullptr) == GetCurrentThreadId()) {
        work();
        return true;
    }
    // Shared: a task that runs after the wait gave up must not touch freed memory
    // of this call (the work itself may still refer to the caller's frame, so a
    // time-out here is reported as a failure by every caller).
    auto task = std::make_shared<Task>();
    task->Work = std::move(work);
    std::future<void> done = task->Done.get_future();
    // The message carries a heap copy of the shared pointer, which WindowProc takes over and
    // frees. When posting fails nobody will receive it, so it is deleted here.
    auto* message = new std::shared_ptr<Task>(task);
    if (!PostMessageA(hwnd_, RunTaskMessage, 0, reinterpret_cast<LPARAM>(message))) {
        delete message;
        return false;
    }
    return done.wait_for(bound) == std::future_status::ready;
}

LRESULT CALLBACK GuiThread::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != RunTaskMessage) return DefWindowProcA(hwnd, message, wParam, lParam);
    std::unique_ptr<std::shared_ptr<Task>> task(reinterpret_cast<std::shared_ptr<Task>*>(lParam));
    // An exception must not leave a window procedure. It becomes a test failure instead, and Done
    // is still set below, so the waiting thread is released and Run returns true.
    try {
        (*task)->Work();
    } catch (...) {
        ADD_FAILURE() << "a task on the GUI thread threw";
    }
    (*task)->Done.set_value();
    return 0;
}

// ---- waiting ----

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the deadline, so it is tried at least once even with a bound
    // of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HWND WaitForWindow(const char* className, std::chrono::milliseconds bound)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FindWindowA(className, nullptr);
            return found != nullptr && IsWindowVisible(found);
        },
        bound);
    // After a time-out `found` may still hold a window that exists but is hidden, so visibility is
    // asked again.
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

void DriveModal(GuiThread& gui, const std::function<void()>& modal, const char* windowClass,
                const std::function<void(HWND window)>& script)
{
    std::atomic<bool> modalEnded{false};
    // Must be called on the GUI thread: the modal call below runs here, and this id is where the
    // helper sends the last-resort WM_QUIT.
    const DWORD guiThreadId = GetCurrentThreadId();
    std::thread helper([&] {
        HWND window = WaitForWindow(windowClass);
        if (window == nullptr) {
            ADD_FAILURE() << "no visible " << windowClass << " window appeared";
        } else if (!gui.Run([] {})) {
            ADD_FAILURE() << "the GUI thread does not answer while " << windowClass << " is open";
        } else {
            // Under Wine, keys posted before the modal loop has taken its first
            // message can be lost; the round trip above waits for that loop.
            script(window);
        }
        // Reached on the failure paths too, so a window that never answered still gets the wait,
        // then WM_CLOSE, then WM_QUIT, each tried only when the step before did not end the modal
        // call.
        if (WaitUntil([&] { return modalEnded.load(); })) return;
        ADD_FAILURE() << "the " << windowClass << " window was left open; the test closes it";
        if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitUntil([&] { return modalEnded.load(); })) return;
        PostThreadMessageA(guiThreadId, WM_QUIT, 0, 0); // ends every modal loop
    });
    modal();
    // Set before the join, or the helper would wait out its bounds and report a window that has
    // already gone.
    modalEnded = true;
    helper.join();
    // A fallback WM_QUIT must not end the next test's loops.
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
}

void PostKey(HWND window, UINT message, WPARAM key)
{
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    // Bit 0 is a repeat count of one and bits 16 to 23 hold the scan code. Enter, scan code 0x1C,
    // gives 0x001C0001 when pressed; its release adds bits 30 and 31 for 0xC01C0001.
    LPARAM bits = 1 | (static_cast<LPARAM>(scan) << 16);
    if (message == WM_KEYUP || message == WM_SYSKEYUP) bits |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) bits |= LPARAM{1} << 29; // Alt is down
    PostMessageA(window, message, key, bits);
}

INPUT MouseEvent(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

INPUT PointerTo(POINT screen)
{
    const LONG width = GetSystemMetrics(SM_CXSCREEN);
    const LONG height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = MouseEvent(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    // Normalised to 0..65535, rounded up so that the pixel comes out exact.
    input.mi.dx = (screen.x * 65536 + width - 1) / width;
    // With a height of 1080, row 100 gives (6553600 + 1079) / 1080 = 6069, and 6069 * 1080 / 65536
    // is 100 again. Rounded down it would be 6068, which lands on row 99.
    input.mi.dy = (screen.y * 65536 + height - 1) / height;
    return input;
}

INPUT KeyEvent(WORD vk, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

std::vector<INPUT> Chord(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (const WORD vk : keys) inputs.push_back(KeyEvent(vk, false));
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) inputs.push_back(KeyEvent(*it, true));
    return inputs;
}

std::vector<INPUT> Strokes(std::initializer_list<WORD> keys)
{
    std::vector<INPUT> inputs;
    for (const WORD vk : keys) {
        inputs.push_back(KeyEvent(vk, false));
        inputs.push_back(KeyEvent(vk, true));
    }
    return inputs;
}

std::vector<INPUT> Typing(const std::wstring& text)
{
    std::vector<INPUT> inputs;
    for (const wchar_t unit : text) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        // With KEYEVENTF_UNICODE the scan field carries the UTF-16 unit and the virtual key stays
        // 0. A character outside the basic plane is two units and so makes four events.
        input.ki.wScan = unit;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    return inputs;
}

bool Inject(std::vector<INPUT> inputs)
{
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool SettlePointerAt(POINT screen, std::chrono::milliseconds bound)
{
    constexpr int Readings = 4;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    SetCursorPos(screen.x, screen.y);
    int steady = 0;
    while (steady < Readings) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        POINT now{};
        GetCursorPos(&now);
        if (now.x == screen.x && now.y == screen.y) {
            ++steady;
        } else {
            // One wrong reading starts the count again, so success takes four matching readings in
            // a row, at least 40 ms in all.
            steady = 0;
            SetCursorPos(screen.x, screen.y);
        }
    }
    return true;
}

bool RestPointerOn(POINT screen, HWND expected, std::chrono::milliseconds bound)
{
    constexpr int Readings = 3;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int steady = 0;
    while (steady < Readings) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The position is set again in each round, since messages handled by the pump may move the
        // pointer or change which window lies under it. The wait then lasts up to 10 ms, less when
        // input arrives.
        SetCursorPos(screen.x, screen.y);
        ui::Application::Instance().ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        POINT now{};
        GetCursorPos(&now);
        const bool there = now.x == screen.x && now.y == screen.y && WindowFromPoint(now) == expected;
        steady = there ? steady + 1 : 0;
    }
    return true;
}

} // namespace brisvane::test
