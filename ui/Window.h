// The base of every window of the program, forms and controls alike: one
// window procedure for all of them, the tie between a window and its object
// from WM_NCCREATE to WM_NCDESTROY, the window classes, and the routing of keys.
//
// The path of a key, in order (the one description; the code points here):
// 1. The application's message hook (Application::SetMessageHook) sees every
//    message taken from the queue first; when it says the message is handled,
//    the message goes nowhere else.
// 2. Tab and Shift+Tab on a window of one of our forms move the focus to the
//    next or previous control in the form's tab order (the order in which the
//    controls were made) and go no further: no handler and no window sees them.
// 3. Any other key is translated (a character message follows its key-down)
//    and dispatched to the window that has the focus: the one procedure.
// 4. There, before the window's own handling, a key-down goes to the window's
//    OnKeyDown when it is set, otherwise to its form's: one handler, once. A
//    system key-down (pressed with Alt, or F10) goes the same way as a plain
//    key; when the form's TakesSystemKey says the key is the form's own, the
//    system character that follows it is dropped (no menu mnemonic, no beep),
//    otherwise the key keeps its system meaning (Alt+F4, Alt+Space).
// 5. The window's own handling still sees every key afterwards: the system
//    button presses itself at the space bar, and our button clicks itself at
//    Enter once the system has had the key-down; an edit field types nothing
//    for Enter and Escape.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace brisvane::ui {

class Form;

using KeyHandler = std::function<void(WORD& key)>;

// What CreateWindowEx needs besides the object, the class's procedure and the instance.
struct WindowPlan {
    DWORD exStyle = 0;
    const char* className = nullptr;
    std::string text;
    DWORD style = 0;
    int left = 0, top = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr; // a child's id
};

class Window {
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The object of one of our windows, known by its window procedure; null for
    // any other window, whatever its class is called, and once the tie is cut.
    static Window* FromHandle(HWND hwnd);
    [[nodiscard]] HWND Handle() const { return hwnd_; }

    // The key-downs that reach this window, when set (step 4 of the key's path).
    KeyHandler OnKeyDown;

    // Registers a class of our own whose procedure is the one procedure. Once
    // per name; `wc` brings everything else.
    static void RegisterOwnClass(WNDCLASSEXA wc);
    // The character set a superclass's windows take their messages in.
    enum class Text {
        Ansi,
        // For a control that takes typed text: a character typed in any script
        // reaches the system class whole (an 8-bit window gets it as a question
        // mark). Texts set and read through the A functions are converted by
        // the system.
        Utf16,
    };
    // Registers `className` over the system class `systemClass`, with the one
    // procedure and without the styles in `dropStyles`. Once per name.
    static void RegisterSuperclass(const char* systemClass, const char* className, UINT dropStyles,
                                   Text text = Text::Ansi);

protected:
    // `form` is the window's form (the object itself for a form); a window
    // whose own key handler is unset hands its keys to the form's.
    explicit Window(Form& form) : form_(form) {}

    // Makes this object's window; the tie is made at its WM_NCCREATE. Null
    // when the system refused it (GetLastError says why).
    HWND Create(const WindowPlan& plan);

    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The class's own handling: the system class's procedure under a
    // superclass, DefWindowProc for a class of our own.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Cuts the tie to the window (at its WM_NCDESTROY, or before destroying it).
    void Unlink() noexcept;

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void LinkAtCreation(HWND hwnd, void* createParams);
    // True when the key message is used up here.
    bool RouteKey(UINT message, WPARAM wParam);

    Form& form_;
    WNDPROC baseProc_ = nullptr; // the system class's procedure under a superclass
    bool unicode_ = false;       // baseProc_ takes UTF-16 messages
};

} // namespace brisvane::ui
