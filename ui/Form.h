// Top-level windows of the program: a form with fixed borders, a colour, a font,
// child controls, message timers, and a modal run with a modal result.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/ClickTracker.h"
#include "ui/Dpi.h"
#include "ui/Fonts.h"
#include "ui/Handles.h"
#include "ui/Window.h"

namespace brisvane::ui {

class Control;
class Timer;

// A message as a handler of a form's message map gets it.
struct FormMessage {
    UINT Id = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    // The client point of a mouse message.
    [[nodiscard]] int X() const { return GET_X_LPARAM(LParam); }
    [[nodiscard]] int Y() const { return GET_Y_LPARAM(LParam); }
};

inline constexpr int ModalResultNone = 0;
inline constexpr int ModalResultOk = 1;
inline constexpr int ModalResultCancel = 2;

inline constexpr COLORREF ColourSilver = RGB(192, 192, 192);
inline constexpr COLORREF ColourRed = RGB(255, 0, 0);

// Places and sizes in 96-DPI units: the form scales them, and those of its
// controls, by the DPI of its window.
struct FormOptions {
    const char* className = nullptr; // registered once per class name
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    int left = 0, top = 0;
    int clientWidth = 0, clientHeight = 0;
    COLORREF colour = ColourSilver;
};

class Form : public Window {
public:
    explicit Form(const FormOptions& options);
    ~Form() override;

    // The form of one of our windows; null for any other window.
    static Form* FromHandle(HWND hwnd);
    [[nodiscard]] HFONT Font() const { return font_; }
    // The DPI the form is laid out at, and a length of the 96-DPI tables at it.
    // The window's own DPI unless the form chose another (LayOut).
    [[nodiscard]] int Dpi() const { return dpi_; }
    [[nodiscard]] int Scaled(int units) const { return ScaleToDpi(units, dpi_); }
    // The DPI of the window's monitor, which its frame and the system's metrics take.
    [[nodiscard]] int WindowDpi() const { return windowDpi_; }
    // The frame's size (outer size less the client area's) at the window's DPI.
    [[nodiscard]] SIZE FrameSize() const;
    // Lays the form out at `dpi` (every place, size and font of it and its
    // controls), its frame at the window's own DPI, its outer top-left at
    // (left, top), screen pixels. Until the window's DPI changes.
    void LayOut(int dpi, int left, int top);

    void SetColour(COLORREF colour);
    // Invalidates the form with every child, to be drawn at the next paint.
    void RepaintAll();
    [[nodiscard]] COLORREF Colour() const { return colour_; }
    [[nodiscard]] RECT Bounds() const;                        // outer bounds, screen pixels
    void SetBounds(int left, int top, int width, int height); // screen pixels
    void SetTop(int top);                                     // screen pixels

    void Show();
    // Closes the form: a modal form ends its modal run with Cancel unless a
    // result is already set; the main form runs OnClose and ends the program.
    // The window itself is destroyed later, never inside a handler.
    void Close();
    int ShowModal();
    void SetModalResult(int result) { modalResult_ = result; }
    [[nodiscard]] int ModalResult() const { return modalResult_; }
    void SetMainForm(bool isMain) { isMain_ = isMain; }

    // The events every form may have. Each runs inside the application's
    // guard; every other message a form handles is in its message map.
    std::function<void()> OnClose;
    std::function<void()> OnShow;
    std::function<void()> OnClick;
    // OnKeyDown (of Window) takes the form's keys and those of its controls
    // that have no handler of their own (the key's path: Window.h);
    // TakesSystemKey is true for a system key that is the form's own (step 4
    // there). Unset: none is.
    std::function<bool(WORD key)> TakesSystemKey;

    // Step 4 for a system key, for the form and its controls.
    void RouteSystemKey(WORD key, const std::function<void(WORD& key)>& onKeyDown);
    // True once for the system character that follows a key the form took.
    bool TakeSystemChar() { return std::exchange(dropSystemChar_, false); }

    // Makes a control or a timer of this form, which owns it: the form tears
    // down, in this order, its timers (stopped), its window (the controls see
    // their WM_NCDESTROY), then the objects. Derived forms keep the reference.
    template <typename Part, typename... Args>
    Part& Make(Args&&... args)
    {
        auto part = std::make_unique<Part>(*this, std::forward<Args>(args)...);
        Part& made = *part;
        if constexpr (std::is_base_of_v<Timer, Part>) {
            ownedTimers_.push_back(std::move(part));
        } else {
            ownedControls_.push_back(std::move(part));
        }
        return made;
    }

    void AddTimer(Timer* timer) { timers_.push_back(timer); }
    void RemoveTimer(Timer* timer);
    UINT NextTimerId() { return ++lastTimerId_; }
    [[nodiscard]] HBRUSH BackgroundBrush() const { return brush_.get(); }

protected:
    // The form's message map: one handler of the derived form per message,
    // declared in its constructor with Map (a second one for a message replaces
    // the first), emptied before the form is torn down. A handler is a member
    // function `H()` or `H(const FormMessage&)`; one that returns bool takes
    // the message when it returns true: the system's default handling of it
    // does not run. Each runs inside the application's guard, where the base
    // puts it:
    // - a press (any button's down or double click): before the form takes
    //   the left button's down as the start of a click, so that taking a press
    //   makes it no press at all;
    // - the left button's release: after the form's click (OnClick);
    // - WM_DPICHANGED: after the form and its controls are laid out anew;
    // - WM_ACTIVATE: after the focus is back on the form's control, or, when
    //   the form is left, after the default handling (taking it changes nothing);
    // - WM_MOUSELEAVE: the pointer left the client area; with this entry the form
    //   asks for that notice at every move over its client area not yet watched;
    // - WM_SYSKEYDOWN goes the key's path (Window.h) and never to the map;
    // - the form's own messages (close, background, colours, its controls'
    //   notices and drawing, its timers) are the base's alone;
    // - any other message: before the default handling.
    template <typename Derived, typename Member>
    void Map(UINT message, Member Derived::*handler)
    {
        static_assert(std::is_base_of_v<Form, Derived>, "a handler of the form itself");
        auto& form = static_cast<Derived&>(*this);
        using Handler = Member Derived::*;
        MessageHandler run;
        if constexpr (std::is_invocable_v<Handler, Derived&, const FormMessage&>) {
            run = [&form, handler](const FormMessage& m) {
                if constexpr (std::is_same_v<std::invoke_result_t<Handler, Derived&, const FormMessage&>, bool>) {
                    return std::invoke(handler, form, m);
                } else {
                    std::invoke(handler, form, m);
                    return false;
                }
            };
        } else {
            static_assert(std::is_invocable_v<Handler, Derived&>, "a handler the map can call");
            run = [&form, handler](const FormMessage&) {
                if constexpr (std::is_same_v<std::invoke_result_t<Handler, Derived&>, bool>) {
                    return std::invoke(handler, form);
                } else {
                    std::invoke(handler, form);
                    return false;
                }
            };
        }
        MapHandler(message, std::move(run));
    }

    // Every message of the form's window: the base's own handling, the map, the default.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) final;

private:
    // The window at the size and place of the options for the DPI, the
    // position given or taken from the options.
    void PlaceForDpi();
    // WM_DPICHANGED: the system's suggested rectangle, then every control and font.
    void ChangeDpi(int dpi, const RECT& suggested);
    // Every control and font at the layout DPI, and a repaint.
    void FollowLayoutDpi();
    void FocusFirstControl();
    bool HandleTimer(UINT_PTR id);
    LRESULT HandleActivate(WPARAM wParam, LPARAM lParam);
    void WatchForLeave();
    using MessageHandler = std::function<bool(const FormMessage&)>;
    void MapHandler(UINT message, MessageHandler handler);
    [[nodiscard]] bool Maps(UINT message) const;
    // Runs the map's handler of the message, if any: true when it took the message.
    bool RunMapped(UINT message, WPARAM wParam, LPARAM lParam);
    // No handler of a derived form runs once the derived object is gone: the
    // map is emptied and the events unset.
    void DropEvents();

    HFONT font_ = nullptr; // shared, see SharedSansSerifFont
    int dpi_ = BaseDpi;
    int windowDpi_ = BaseDpi;
    // The options' geometry, in 96-DPI units.
    DWORD style_ = 0;
    DWORD exStyle_ = 0;
    int left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;
    UniqueBrush brush_;
    COLORREF colour_ = ColourSilver;
    int modalResult_ = ModalResultNone;
    bool modal_ = false;
    bool isMain_ = false;
    bool closing_ = false;
    ClickTracker clicks_;
    bool leaveWatched_ = false;
    bool dropSystemChar_ = false;
    HWND savedFocus_ = nullptr;
    struct MapEntry {
        UINT Message;
        MessageHandler Handler;
    };
    std::vector<MapEntry> messageMap_;
    void DestroyHandle();

    std::vector<Timer*> timers_; // every live timer, owned here or not; outlives the owned ones
    UINT lastTimerId_ = 0;
    std::vector<std::unique_ptr<Timer>> ownedTimers_;
    std::vector<std::unique_ptr<Control>> ownedControls_;
};

} // namespace brisvane::ui
