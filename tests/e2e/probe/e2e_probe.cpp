// e2e_probe: lets the whole-program test scripts see what X cannot tell them
// about Win32 windows under Wine: which top-level windows exist, where their
// client areas are, the texts of their controls and which one is in front.
//
//   e2e_probe list                  one line per visible top-level window
//   e2e_probe texts CLASS|TITLE     the texts of that window's child controls
//   e2e_probe controls CLASS|TITLE  its child controls with their places
//   e2e_probe foreground            the window in front
//   e2e_probe items CLASS|TITLE     the lines of that window's lists
//
// Another process's window may be busy (a request, a modal loop), so texts are
// asked for with SendMessageTimeout, never with a plain SendMessage.
#include <windows.h>

#include <cstdio>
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
            char utf8[2048] = {};
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
            std::printf("%s\n", utf8);
        }
    }
    return 0;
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
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return List();
    if (argc == 3 && std::strcmp(argv[1], "texts") == 0) return Texts(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "controls") == 0) return Controls(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "foreground") == 0) return Foreground();
    if (argc == 3 && std::strcmp(argv[1], "items") == 0) return Items(argv[2]);
    std::fprintf(stderr, "usage: e2e_probe list | texts CLASS|TITLE | controls CLASS|TITLE | foreground | items "
                         "CLASS|TITLE\n");
    return 2;
}
