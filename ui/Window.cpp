#include "ui/Window.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/SystemError.h"

namespace brisvane::ui {
namespace {

HINSTANCE Instance()
{
    return GetModuleHandleA(nullptr);
}

// Every class registered with the one procedure; `base` is the system class's
// procedure for a superclass, null for a class of our own.
struct OwnClass {
    std::string name;
    ATOM atom = 0;
    WNDPROC base = nullptr;
    bool unicode = false; // its windows take their messages in UTF-16
};

// Never freed: the one procedure may still run for a window that outlives the
// program's static objects (a window the system destroys as the thread or the
// process ends), and it looks its class up here.
std::vector<OwnClass>& OwnClasses()
{
    static auto* classes = new std::vector<OwnClass>; // a handful, registered on the GUI thread
    return *classes;
}

const OwnClass* ClassNamed(const char* name)
{
    const auto& classes = OwnClasses();
    const auto found =
        std::find_if(classes.begin(), classes.end(), [name](const OwnClass& c) { return c.name == name; });
    return found == classes.end() ? nullptr : &*found;
}

// For a window without an object (before the tie, after it is cut).
const OwnClass* ClassOf(HWND hwnd)
{
    const auto atom = static_cast<ATOM>(GetClassWord(hwnd, GCW_ATOM));
    for (const OwnClass& c : OwnClasses()) {
        if (c.atom == atom) return &c;
    }
    return nullptr;
}

LRESULT CallBase(WNDPROC base, bool unicode, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (base != nullptr) {
        return unicode ? CallWindowProcW(base, hwnd, message, wParam, lParam)
                       : CallWindowProcA(base, hwnd, message, wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CallBaseOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const OwnClass* own = ClassOf(hwnd);
    return own != nullptr ? CallBase(own->base, own->unicode, hwnd, message, wParam, lParam)
                          : DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class functions of one character set: a superclass is registered through
// the set its windows take their messages in.
struct AnsiClassApi {
    using Char = char;
    using Info = WNDCLASSEXA;
    static constexpr bool Unicode = false;
    static BOOL Find(const Char* name, Info* info) { return GetClassInfoExA(nullptr, name, info); }
    static ATOM Register(const Info* info) { return RegisterClassExA(info); }
};

struct WideClassApi {
    using Char = wchar_t;
    using Info = WNDCLASSEXW;
    static constexpr bool Unicode = true;
    static BOOL Find(const Char* name, Info* info) { return GetClassInfoExW(nullptr, name, info); }
    static ATOM Register(const Info* info) { return RegisterClassExW(info); }
};

// `systemClass` under the name `className`, with `procedure` in place of the
// system's and without the styles in `dropStyles`.
template <typename Api>
void RegisterSuperclassThrough(const char* systemClass, const char* className, UINT dropStyles, WNDPROC procedure)
{
    // Class names are ASCII, so each character widens as it is.
    const auto named = [](const char* text) {
        return std::basic_string<typename Api::Char>(text, text + std::char_traits<char>::length(text));
    };
    const auto systemName = named(systemClass);
    const auto ownName = named(className);
    typename Api::Info wc{};
    wc.cbSize = sizeof wc;
    if (!Api::Find(systemName.c_str(), &wc)) {
        const DWORD error = GetLastError(); // read before anything else can change it
        ThrowSystemError(error, std::string("Cannot find the window class ") + systemClass);
    }
    wc.cbSize = sizeof wc;
    wc.style &= ~dropStyles;
    wc.hInstance = Instance();
    wc.lpszClassName = ownName.c_str();
    const WNDPROC base = wc.lpfnWndProc;
    wc.lpfnWndProc = procedure;
    const ATOM atom = Api::Register(&wc);
    if (atom == 0) {
        const DWORD error = GetLastError();
        ThrowSystemError(error, std::string("Cannot register the window class ") + className);
    }
    OwnClasses().push_back({className, atom, base, Api::Unicode});
}

// The procedure and the user data of a Unicode window are read through the W
// function: the A one hands back a converting stand-in for its procedure.
LONG_PTR WindowLong(HWND hwnd, int index)
{
    return IsWindowUnicode(hwnd) ? GetWindowLongPtrW(hwnd, index) : GetWindowLongPtrA(hwnd, index);
}

// The object of a superclassed control while its window is being made: the
// creation parameter belongs to the system class, so the object comes this way.
thread_local Window* superclassedBeingMade = nullptr;

} // namespace

void Window::RegisterOwnClass(WNDCLASSEXA wc)
{
    if (ClassNamed(wc.lpszClassName) != nullptr) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = Instance();
    const ATOM atom = RegisterClassExA(&wc);
    if (atom == 0) {
        const DWORD error = GetLastError(); // read before anything else can change it
        if (error != ERROR_CLASS_ALREADY_EXISTS)
            ThrowSystemError(error, std::string("Cannot register the window class ") + wc.lpszClassName);
    }
    OwnClasses().push_back({wc.lpszClassName, atom, nullptr});
}

void Window::RegisterSuperclass(const char* systemClass, const char* className, UINT dropStyles, Text text)
{
    if (ClassNamed(className) != nullptr) return;
    if (text == Text::Utf16) {
        RegisterSuperclassThrough<WideClassApi>(systemClass, className, dropStyles, &Window::Procedure);
    } else {
        RegisterSuperclassThrough<AnsiClassApi>(systemClass, className, dropStyles, &Window::Procedure);
    }
}

// A window whose object has gone first (a control whose form destroyed it
// before) has nothing left to do; otherwise the object takes its window along.
Window::~Window()
{
    if (hwnd_ == nullptr) return;
    HWND hwnd = hwnd_;
    Unlink();
    DestroyWindow(hwnd);
}

HWND Window::Create(const WindowPlan& plan)
{
    const OwnClass* own = ClassNamed(plan.className);
    const bool superclassed = own != nullptr && own->base != nullptr;
    baseProc_ = superclassed ? own->base : nullptr;
    unicode_ = superclassed && own->unicode;
    Window* const outer = std::exchange(superclassedBeingMade, superclassed ? this : nullptr);
    const HWND hwnd =
        CreateWindowExA(plan.exStyle, plan.className, plan.text.c_str(), plan.style, plan.left, plan.top, plan.width,
                        plan.height, plan.parent, plan.menu, Instance(), superclassed ? nullptr : this);
    const DWORD error = GetLastError();
    superclassedBeingMade = outer;
    SetLastError(error);
    return hwnd;
}

Window* Window::FromHandle(HWND hwnd)
{
    if (hwnd == nullptr) return nullptr;
    // Another process's window is never ours, even one of this program whose
    // procedure sits at the same address: its user data points into that process.
    DWORD process = 0;
    if (GetWindowThreadProcessId(hwnd, &process) == 0 || process != GetCurrentProcessId()) return nullptr;
    if (WindowLong(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Window::Procedure)) return nullptr;
    auto* window = reinterpret_cast<Window*>(WindowLong(hwnd, GWLP_USERDATA));
    return window != nullptr && window->hwnd_ == hwnd ? window : nullptr;
}

void Window::LinkAtCreation(HWND hwnd, void* createParams)
{
    const OwnClass* own = ClassOf(hwnd);
    Window* window = own != nullptr && own->base != nullptr ? std::exchange(superclassedBeingMade, nullptr)
                                                            : static_cast<Window*>(createParams);
    if (window == nullptr) return;
    window->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
}

void Window::Unlink() noexcept
{
    if (hwnd_ != nullptr) SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
}

// Messages before the tie (a top-level window's WM_GETMINMAXINFO comes before
// WM_NCCREATE) and after it is cut go to the class's own handling.
LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lpCreateParams leads CREATESTRUCTA and CREATESTRUCTW alike.
    if (message == WM_NCCREATE) LinkAtCreation(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (window == nullptr || window->hwnd_ != hwnd) return CallBaseOf(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const LRESULT result = window->Default(message, wParam, lParam);
        window->Unlink();
        return result;
    }
    if (window->RouteKey(message, wParam)) return 0;
    return window->HandleMessage(message, wParam, lParam);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallBase(baseProc_, unicode_, hwnd_, message, wParam, lParam);
}

// Step 4 of the key's path (Window.h).
bool Window::RouteKey(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_KEYDOWN: {
        const KeyHandler& handler = OnKeyDown ? OnKeyDown : form_.OnKeyDown;
        if (handler)
            Application::Instance().Guard([&] {
                WORD key = static_cast<WORD>(wParam);
                handler(key);
            });
        return false;
    }
    case WM_SYSKEYDOWN:
        form_.RouteSystemKey(static_cast<WORD>(wParam), OnKeyDown ? OnKeyDown : form_.OnKeyDown);
        return false;
    case WM_SYSCHAR:
        return form_.TakeSystemChar();
    default:
        return false;
    }
}

} // namespace brisvane::ui
