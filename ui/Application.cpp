#include "ui/Application.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ui/Form.h"

namespace brisvane::ui {
namespace {

// Every character after the first in lower case. The text is converted as a
// whole: a character may take several bytes (UTF-8, or a double-byte code page).
std::string LowerAfterFirstCharacter(const std::string& text)
{
    if (text.empty()) return text;
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    if (wideLength <= 0) return text;
    wide.resize(static_cast<std::size_t>(wideLength));
    const std::size_t first = IS_HIGH_SURROGATE(wide[0]) && wide.size() > 1 ? 2 : 1;
    if (wide.size() > first) CharLowerBuffW(wide.data() + first, static_cast<DWORD>(wide.size() - first));
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return text;
    std::string lowered(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, lowered.data(), length, nullptr, nullptr);
    return lowered;
}

// Every application that lives, in the order they were made. The program's
// windows live on one thread, the GUI thread.
std::vector<Application*>& LiveApplications()
{
    static auto* live = new std::vector<Application*>; // never freed: no order of static ends matters
    return *live;
}

} // namespace

Application::Application()
{
    LiveApplications().push_back(this);
}

// In any order: a test may make the next application before the last one goes.
Application::~Application()
{
    auto& live = LiveApplications();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

Application& Application::Instance()
{
    auto& live = LiveApplications();
    if (live.empty()) std::abort(); // a form without an application: nothing it does could be shown
    return *live.back();
}

void Application::Run(Form& mainForm)
{
    mainForm.Show();
    MSG msg{};
    while (!terminated_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            terminated_ = true;
            break;
        }
        Dispatch(msg);
    }
}

void Application::ProcessMessages()
{
    MSG msg{};
    while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            break;
        }
        Dispatch(msg);
    }
}

void Application::Terminate()
{
    terminated_ = true;
    PostQuitMessage(0); // wakes a loop that waits in GetMessage
}

void Application::RunModalLoop(const std::function<bool()>& done)
{
    MSG msg{};
    while (!terminated_ && !done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            terminated_ = true;
            PostQuitMessage(0); // the outer loops must see the quit as well
            break;
        }
        Dispatch(msg);
    }
}

// Messages are taken and dispatched through the W functions: a character typed
// in any script reaches a Unicode control (the edit field) whole, and the
// system converts it for the 8-bit windows, as it would anyway.
void Application::Dispatch(MSG& msg)
{
    bool handled = false;
    if (hook_) Guard([&] { handled = hook_(msg); });
    if (handled) return;
    if (HandleTabKey(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Step 2 of the key's path (Window.h).
bool Application::HandleTabKey(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || msg.hwnd == nullptr) return false;
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    if (top == nullptr || Form::FromHandle(top) == nullptr) return false;
    const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    HWND focus = GetFocus();
    HWND from = (focus != nullptr && IsChild(top, focus)) ? focus : nullptr;
    HWND next = GetNextDlgTabItem(top, from, backwards ? TRUE : FALSE);
    if (next != nullptr) SetFocus(next);
    return true;
}

std::string Application::TitleFromModulePath(const std::string& path)
{
    const auto slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return LowerAfterFirstCharacter(name);
}

std::string Application::Title() const
{
    char path[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(sizeof path));
    return TitleFromModulePath(std::string(path, length));
}

std::string Application::ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
        return message + ".";
    }
    return message;
}

void Application::ShowError(const std::string& message)
{
    const std::string text = ErrorBoxText(message);
    const std::string caption = Title();
    if (errorSink_) {
        errorSink_(caption, text);
        return;
    }
    HWND owner = GetActiveWindow();
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

void Application::ShowErrorNoThrow(const char* message) noexcept
{
    try {
        ShowError(message);
    } catch (...) {
        // Nothing more can be shown; the program goes on.
    }
}

} // namespace brisvane::ui
