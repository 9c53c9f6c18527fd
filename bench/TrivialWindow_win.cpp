// The reference for idle cost and start-up: one plain window of the remote's
// size with a message loop and nothing else. With "timer" it also runs a 3 ms
// message timer that does nothing, with "cursor" one that reads the pointer at
// each tick: the parts of the touch pad's idle cost, measured apart. With
// "buttons" it holds plain system buttons, as many as the remote has (the
// program's own count), laid out as a grid over the same client area. With
// "floor ADDRESS" it also does, before its window shows, what the remote's
// start must do by design: one exchange with the television at ADDRESS:8080
// (the pairing hello with the key 111111, its answer read to the end). Built
// with the program's manifest (startup_floor.exe), that is the floor of the
// start-up: what is left above it is the program's own.
//
// With "latency ADDRESS X Y [select|check|poll]" it is the floor of the input-to-wire latency: the
// window sits at X Y with one plain button where the remote has Vol+, and on a
// click of that button, a key press of "1", a wheel step, a middle press and
// every pointer move over it, it sends the request the remote sends on the
// same event (precomputed bytes; a move is the benchmark's step, 8 pixels to
// the right) on a new blocking socket to ADDRESS:8080 and
// reads the answer. The last word makes it connect with a 500 ms limit instead,
// waiting in select(), in a select() that has first looked without waiting, or
// in WSAPoll.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "keypad/Buttons.h"
#include "keypad/KeyCodes.h"
#include "udap/Envelopes.h"

namespace {

constexpr UINT_PTR TimerId = 1;
constexpr int VolUpControlId = 100;
HWND mainWindow = nullptr;
bool readCursor = false;

// The requests of the latency mode, made once before the window shows.
struct Requests {
    sockaddr_in Tv{};
    std::string Click;  // Vol+
    std::string Key;    // "1"
    std::string Wheel;  // a step up: Vol+
    std::string Middle; // Mute
    std::string Move;   // a touch move of the benchmark's step
};

// The benchmark moves the pointer this far right at each timed move.
constexpr int MoveStepPixels = 8;
Requests* requests = nullptr;

// After 200 ticks the title tells the mean period Wine gave the 3 ms timer.
void ShowTimerPeriod(HWND window)
{
    static LARGE_INTEGER first{};
    static int ticks = 0;
    constexpr int Counted = 200;
    if (ticks > Counted) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (ticks++ == 0) first = now;
    if (ticks <= Counted) return;
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const double periodUs =
        static_cast<double>(now.QuadPart - first.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart) / Counted;
    char title[96];
    std::snprintf(title, sizeof title, "Bench Trivial Window - timer period %.0f us", periodUs);
    SetWindowTextA(window, title);
}

// How the connection is made: the floor's blocking connect, or one of the ways
// a connect with a time limit can wait (to compare them on the same events).
enum class ConnectWay { Blocking, Select, CheckThenSelect, Poll };
ConnectWay connectWay = ConnectWay::Blocking;

bool ConnectWithin500Ms(SOCKET socket)
{
    const auto* tv = reinterpret_cast<const sockaddr*>(&requests->Tv);
    if (connectWay == ConnectWay::Blocking) return ::connect(socket, tv, sizeof requests->Tv) == 0;
    u_long nonBlocking = 1;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    bool connected = ::connect(socket, tv, sizeof requests->Tv) == 0;
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        if (connectWay == ConnectWay::Poll) {
            WSAPOLLFD poll{socket, POLLWRNORM, 0};
            connected = ::WSAPoll(&poll, 1, 500) == 1 && (poll.revents & POLLWRNORM) != 0;
        } else {
            fd_set ready;
            fd_set failed;
            timeval zero{};
            timeval limit{0, 500000};
            const auto wait = [&](timeval* time) {
                FD_ZERO(&ready);
                FD_ZERO(&failed);
                FD_SET(socket, &ready);
                FD_SET(socket, &failed);
                return ::select(0, nullptr, &ready, &failed, time) == 1 && FD_ISSET(socket, &ready);
            };
            connected = (connectWay == ConnectWay::CheckThenSelect && wait(&zero)) || wait(&limit);
        }
    }
    nonBlocking = 0;
    ::ioctlsocket(socket, FIONBIO, &nonBlocking);
    return connected;
}

// The floor: connect, send, read the answer to its end, close.
void SendRaw(const std::string& bytes)
{
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return;
    if (ConnectWithin500Ms(socket) &&
        ::send(socket, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size())) {
        char buffer[512];
        while (::recv(socket, buffer, sizeof buffer, 0) > 0) {}
    }
    ::closesocket(socket);
}

// The events the remote's message hook takes, taken here in the loop too.
bool SendsOnMessage(const MSG& message)
{
    if (requests == nullptr) return false;
    switch (message.message) {
    case WM_KEYDOWN:
        if (message.wParam != '1') return false;
        SendRaw(requests->Key);
        return true;
    case WM_MOUSEWHEEL:
        SendRaw(requests->Wheel);
        return true;
    case WM_MBUTTONDOWN:
        SendRaw(requests->Middle);
        return true;
    case WM_MOUSEMOVE: // over the window itself: the touch pad's part
        if (message.hwnd != mainWindow) return false;
        SendRaw(requests->Move);
        return false;
    default:
        return false;
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == VolUpControlId && HIWORD(wParam) == BN_CLICKED &&
        requests != nullptr) {
        SendRaw(requests->Click);
        return 0;
    }
    if (message == WM_TIMER) ShowTimerPeriod(window);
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

// The start-up floor's keypad: as many plain buttons as the remote has, 4 to a
// row, over the client area of the remote's size.
void AddKeypadButtons(HWND window, HINSTANCE instance)
{
    constexpr int Buttons = static_cast<int>(brisvane::ButtonCount);
    constexpr int Columns = 4;
    constexpr int Width = 45;
    constexpr int Height = 40;
    constexpr int Gap = 4;
    for (int i = 0; i < Buttons; ++i) {
        char caption[8];
        std::snprintf(caption, sizeof caption, "%d", i + 1);
        const int x = Gap + (i % Columns) * (Width + Gap);
        const int y = Gap + (i / Columns) * (Height + Gap);
        CreateWindowExA(0, "BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, y, Width, Height, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(VolUpControlId + 1 + i)), instance, nullptr);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show)
{
    const bool withTimer =
        std::strstr(commandLine, "timer") != nullptr || std::strstr(commandLine, "cursor") != nullptr;
    readCursor = std::strstr(commandLine, "cursor") != nullptr;
    Requests latency;
    int left = CW_USEDEFAULT;
    int top = CW_USEDEFAULT;
    char address[64] = {};
    std::string floorHello; // the floor's one exchange before the window shows
    const char* floorArguments = std::strstr(commandLine, "floor ");
    if (floorArguments != nullptr && std::sscanf(floorArguments, "floor %63s", address) == 1) {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
        latency.Tv.sin_family = AF_INET;
        latency.Tv.sin_port = htons(8080);
        latency.Tv.sin_addr.s_addr = inet_addr(address);
        floorHello = brisvane::WireRequest(address, brisvane::MakePairingHello("111111"));
    }
    const char* latencyArguments = std::strstr(commandLine, "latency ");
    if (latencyArguments != nullptr && std::sscanf(latencyArguments, "latency %63s %d %d", address, &left, &top) == 3) {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
        latency.Tv.sin_family = AF_INET;
        latency.Tv.sin_port = htons(8080);
        latency.Tv.sin_addr.s_addr = inet_addr(address);
        using brisvane::ButtonId;
        using brisvane::CodeOf;
        latency.Click = brisvane::WireRequest(address, brisvane::MakeKeyInput(CodeOf(ButtonId::VolUp)));
        latency.Key = brisvane::WireRequest(address, brisvane::MakeKeyInput(CodeOf(ButtonId::B1)));
        latency.Wheel = latency.Click;
        latency.Middle = brisvane::WireRequest(address, brisvane::MakeKeyInput(CodeOf(ButtonId::Mute)));
        latency.Move = brisvane::WireRequest(address, brisvane::MakeTouchMove(MoveStepPixels, 0));
        requests = &latency;
        if (std::strstr(latencyArguments, " select") != nullptr) connectWay = ConnectWay::Select;
        if (std::strstr(latencyArguments, " check") != nullptr) connectWay = ConnectWay::CheckThenSelect;
        if (std::strstr(latencyArguments, " poll") != nullptr) connectWay = ConnectWay::Poll;
    }
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BenchTrivialWindow";
    if (RegisterClassA(&windowClass) == 0) return 1;

    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Bench Trivial Window",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, left, top, 205, 720,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    mainWindow = window;
    if (requests != nullptr) { // where the remote has Vol+
        CreateWindowExA(0, "BUTTON", "Vol+", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 6, 238, 57, 45, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(VolUpControlId)), instance, nullptr);
    }
    if (std::strstr(commandLine, "buttons") != nullptr || !floorHello.empty()) AddKeypadButtons(window, instance);
    if (!floorHello.empty()) {
        requests = &latency; // only for the exchange: the floor sends nothing on input
        SendRaw(floorHello);
        requests = nullptr;
    }
    if (withTimer) SetTimer(window, TimerId, 3, nullptr);
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (SendsOnMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
