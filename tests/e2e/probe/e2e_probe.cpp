// e2e_probe: lets the whole-program test scripts see what X cannot tell them
// about Win32 windows under Wine: which top-level windows exist, where their
// client areas are, the texts of their controls and which one is in front.
//
//   e2e_probe list                  one line per visible top-level window
//   e2e_probe texts CLASS|TITLE     the texts of that window's child controls
//   e2e_probe controls CLASS|TITLE  its child controls with their places
//   e2e_probe foreground            the window in front
//   e2e_probe clip                  the rectangle the pointer is confined to
//                                   (GetClipCursor): "left,top,right,bottom"
//   e2e_probe close CLASS|TITLE     posts WM_CLOSE to that window, as the
//                                   system's own close would
//   e2e_probe items CLASS|TITLE     the lines of that window's lists, in UTF-8
//   e2e_probe wtexts CLASS|TITLE    the texts as the W functions give them, in UTF-8
//   e2e_probe codepage CLASS|TITLE  the ANSI code page of the process that owns it
//   e2e_probe regsz KEY NAME HEX    stores a REG_SZ under HKCU\KEY whose text is the
//                                   UTF-8 bytes HEX (through the W function)
//   e2e_probe regraw KEY NAME       "TYPE HEX": a value's type and its bytes as stored
//   e2e_probe type HEX              types the UTF-8 text HEX as Unicode key input
//                                   (KEYEVENTF_UNICODE) into the window in front; Wine
//                                   does not see keys that xdotool maps in on the fly
//   e2e_probe workarea CLASS|TITLE  the work area of that window's monitor (less the
//                                   taskbar): "left,top,right,bottom"
//   e2e_probe keyhook               watches the keyboard input of the whole session
//                                   through a low-level hook: "ready", then a line
//                                   "VK down|up injected|device" per key event, until
//                                   it is ended; a program's synthesised keys come
//                                   out "injected", X's own and Wine's lock state
//                                   updates "device"
//
// The probe runs in the system's own code page (no manifest), so every text of
// another script goes through the W functions and UTF-8 here, never through A.
//
// Another process's window may be busy (a request, a modal loop), so texts are
// asked for with SendMessageTimeout, never with a plain SendMessage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT AnswerTimeoutMs = 2000;

std::string ClassOf(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window)
{
    char text[512] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             AnswerTimeoutMs, &copied))
        return "<no answer>";
    return text;
}

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::wstring WideFromUtf8(const std::string& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::wstring WideFromAscii(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

// A window's text through the W message, as UTF-8.
std::string WideTextOf(HWND window)
{
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, AnswerTimeoutMs, &copied))
        return "<no answer>";
    return Utf8(text);
}

std::vector<HWND> VisibleTopLevel()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// "class|title|outer left,top,width,height|client left,top,width,height"
void PrintWindow(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("%s|%s|%ld,%ld,%ld,%ld|%ld,%ld,%ld,%ld\n", ClassOf(window).c_str(), TextOf(window).c_str(), outer.left,
                outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x, origin.y, client.right,
                client.bottom);
}

int List()
{
    for (HWND window : VisibleTopLevel()) PrintWindow(window);
    return 0;
}

HWND FindVisible(const char* wanted)
{
    for (HWND window : VisibleTopLevel()) {
        if (ClassOf(window) == wanted || TextOf(window) == wanted) return window;
    }
    std::fprintf(stderr, "e2e_probe: no visible window '%s'\n", wanted);
    return nullptr;
}

std::vector<HWND> ChildrenOf(HWND window)
{
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// "class|text" per child control
int Texts(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    for (HWND child : ChildrenOf(window)) std::printf("%s|%s\n", ClassOf(child).c_str(), TextOf(child).c_str());
    return 0;
}

// "class|text|left,top,width,height" per child control, in the client
// coordinates of the window, so that scripts find a control by its caption
// instead of keeping a copy of the layout.
int Controls(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    for (HWND child : ChildrenOf(window)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
        std::printf("%s|%s|%ld,%ld,%ld,%ld\n", ClassOf(child).c_str(), TextOf(child).c_str(), place.left, place.top,
                    place.right - place.left, place.bottom - place.top);
    }
    return 0;
}

// "class|text" per child control, the text read as UTF-16 and printed as UTF-8
int WideTexts(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    for (HWND child : ChildrenOf(window)) std::printf("%s|%s\n", ClassOf(child).c_str(), WideTextOf(child).c_str());
    return 0;
}

// GetACP run inside the window's process, by a thread started there at
// kernel32's GetACP (the same address in every process of the probe's width).
int CodePage(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, processId);
    if (process == nullptr) {
        std::fprintf(stderr, "e2e_probe: cannot open process %lu\n", processId);
        return 1;
    }
    BOOL otherWidth = FALSE;
    IsWow64Process(process, &otherWidth);
    if (otherWidth) {
        CloseHandle(process);
        std::printf("other-width\n");
        return 3;
    }
    const auto getAcp = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetACP")));
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, getAcp, nullptr, 0, nullptr);
    DWORD codePage = 0;
    const bool done = thread != nullptr && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 &&
                      GetExitCodeThread(thread, &codePage);
    if (thread != nullptr) CloseHandle(thread);
    CloseHandle(process);
    if (!done) {
        std::fprintf(stderr, "e2e_probe: no answer from process %lu\n", processId);
        return 1;
    }
    std::printf("%lu\n", codePage);
    return 0;
}

std::string FromHex(const char* hex)
{
    std::string bytes;
    for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], '\0'};
        bytes.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

int StoreString(const char* keyPath, const char* name, const char* hex)
{
    const std::wstring text = WideFromUtf8(FromHex(hex));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WideFromAscii(keyPath).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return 1;
    const LONG status =
        RegSetValueExW(key, WideFromAscii(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : 1;
}

// The stored bytes themselves (what the W function reads, nothing converted).
int RawValue(const char* keyPath, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WideFromAscii(keyPath).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
    BYTE data[2048] = {};
    DWORD size = sizeof data;
    DWORD type = REG_NONE;
    const LONG status = RegQueryValueExW(key, WideFromAscii(name).c_str(), nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 1;
    std::printf("%lu ", type);
    for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
    std::printf("\n");
    return 0;
}

int TypeText(const char* hex)
{
    std::vector<INPUT> keys;
    for (const wchar_t c : WideFromUtf8(FromHex(hex))) {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        key.ki.wScan = c;
        key.ki.dwFlags = KEYEVENTF_UNICODE;
        keys.push_back(key);
        key.ki.dwFlags |= KEYEVENTF_KEYUP;
        keys.push_back(key);
    }
    const UINT sent = SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
    return sent == keys.size() ? 0 : 1;
}

// "line" per line of each list box of the window, top to bottom, in UTF-8; the
// text of a line crosses the process boundary as LB_GETTEXT carries it.
int Items(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    for (HWND child : ChildrenOf(window)) {
        if (ClassOf(child).find("ListBox") == std::string::npos) continue;
        DWORD_PTR count = 0;
        if (!SendMessageTimeoutA(child, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, AnswerTimeoutMs, &count)) return 1;
        for (DWORD_PTR i = 0; i < count && i < 1000; ++i) {
            // Asked for in UTF-16: Wine hands list text across processes as wide text.
            wchar_t text[512] = {};
            DWORD_PTR length = 0;
            if (!SendMessageTimeoutW(child, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, AnswerTimeoutMs, &length) ||
                length >= 512)
                return 1;
            DWORD_PTR copied = 0;
            if (!SendMessageTimeoutW(child, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                     AnswerTimeoutMs, &copied))
                return 1;
            std::printf("%s\n", Utf8(text).c_str());
        }
    }
    return 0;
}

LRESULT CALLBACK ReportKey(int code, WPARAM message, LPARAM info)
{
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(info);
        const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
        std::printf("%lu %s %s\n", static_cast<unsigned long>(key->vkCode), up ? "up" : "down",
                    (key->flags & LLKHF_INJECTED) != 0 ? "injected" : "device");
        std::fflush(stdout);
    }
    return CallNextHookEx(nullptr, code, message, info);
}

int KeyHook()
{
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, &ReportKey, GetModuleHandleA(nullptr), 0);
    if (hook == nullptr) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    // The hook is called on this thread, from its message loop.
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    UnhookWindowsHookEx(hook);
    return 0;
}

int Clip()
{
    RECT clip{};
    if (!GetClipCursor(&clip)) return 1;
    std::printf("%ld,%ld,%ld,%ld\n", clip.left, clip.top, clip.right, clip.bottom);
    return 0;
}

int WorkArea(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return 1;
    std::printf("%ld,%ld,%ld,%ld\n", info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
    return 0;
}

int PostClose(const char* wanted)
{
    HWND window = FindVisible(wanted);
    if (window == nullptr) return 1;
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
}

int Foreground()
{
    HWND window = GetForegroundWindow();
    if (window == nullptr) {
        std::printf("none\n");
        return 0;
    }
    PrintWindow(window);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Places in the pixels of the screen, as X input uses them, at any display
    // scale: a program that is not DPI aware may be handed scaled-down ones.
    SetProcessDPIAware();
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return List();
    if (argc == 3 && std::strcmp(argv[1], "texts") == 0) return Texts(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "controls") == 0) return Controls(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "foreground") == 0) return Foreground();
    if (argc == 2 && std::strcmp(argv[1], "clip") == 0) return Clip();
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) return PostClose(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "items") == 0) return Items(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "wtexts") == 0) return WideTexts(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "codepage") == 0) return CodePage(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "regsz") == 0) return StoreString(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "regraw") == 0) return RawValue(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "type") == 0) return TypeText(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "keyhook") == 0) return KeyHook();
    if (argc == 3 && std::strcmp(argv[1], "workarea") == 0) return WorkArea(argv[2]);
    std::fprintf(
        stderr, "usage: e2e_probe list | texts CLASS|TITLE | controls CLASS|TITLE | foreground | items CLASS|TITLE |\n"
                "       wtexts CLASS|TITLE | codepage CLASS|TITLE | regsz KEY NAME HEX | regraw KEY NAME | type HEX |\n"
                "       keyhook | clip | close CLASS|TITLE | workarea CLASS|TITLE\n");
    return 2;
}
