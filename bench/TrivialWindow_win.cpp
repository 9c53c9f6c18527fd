// The reference for idle cost and start-up: one plain window of the remote's
// size with a message loop and nothing else. With "timer" it also runs a 3 ms
// message timer that does nothing, with "cursor" one that reads the pointer at
// each tick: the parts of the touch pad's idle cost, measured apart.
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT_PTR TimerId = 1;
bool readCursor = false;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && readCursor) {
        POINT p{};
        GetCursorPos(&p);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show)
{
    const bool withTimer =
        std::strstr(commandLine, "timer") != nullptr || std::strstr(commandLine, "cursor") != nullptr;
    readCursor = std::strstr(commandLine, "cursor") != nullptr;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BenchTrivialWindow";
    if (RegisterClassA(&windowClass) == 0) return 1;

    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Bench Trivial Window",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 205, 720, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    if (withTimer) SetTimer(window, TimerId, 3, nullptr);
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
