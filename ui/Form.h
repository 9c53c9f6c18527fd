// Top-level windows of the program: a form with fixed borders, a colour, a font,
// child controls, message timers, and a modal run with a modal result.
#pragma once

#include <windows.h>

#include "ui/ClickTracker.h"
#include "ui/Dpi.h"
#include "ui/Fonts.h"
#include "ui/Handles.h"
#include "ui/Window.h"

#include <windowsx.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisvane::ui {

class Control;
class Timer;

enum class MouseButton { Left, Right, Middle };
// Where over a form the pointer moved: its client area or its frame and title bar.
enum class MouseArea { Client, Frame };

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

    // Events. Each runs inside the application's guard; a new one is dropped
    // with the others in DropEvents.
    std::function<void()> OnClose;
    std::function<void()> OnShow;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // After the form and its controls have been laid out and lettered anew
    // for the DPI of another monitor.
    std::function<void()> OnDpiChanged;
    // OnKeyDown (of Window) takes the form's keys and those of its controls
    // that have no handler of their own (the key's path: Window.h).
    std::function<void(MouseButton button, int x, int y)> OnMouseDown;
    // A press of any button over the form, before anything else sees it:
    // false drops it (no OnMouseDown, no click). Unset: every press counts.
    std::function<bool(int x, int y)> AcceptsPress;
    // The left button's release, after OnClick.
    std::function<void(MouseButton button, int x, int y)> OnMouseUp;
    std::function<void(MouseArea area)> OnMouseMove;
    // The pointer left the client area. Set, the form asks the system for this
    // notice at every move over its client area that is not already watched.
    std::function<void()> OnMouseLeave;
    // After the form's own handling: the focus is back on its control.
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnHide;
    // The window's place, size or place in the stacking order changed.
    std::function<void()> OnPositionChanged;
    // The system's settings, the display or the theme changed: metrics read
    // before may have changed with them.
    std::function<void()> OnMetricsChanged;
    // The work area of a monitor changed (the taskbar moved or changed its size).
    std::function<void()> OnWorkAreaChanged;
    // The window is being destroyed while the form still lives (with its owner,
    // say). A form being torn down runs none of its events.
    std::function<void()> OnDestroy;
    // Returns true when the system command is refused.
    std::function<bool(WPARAM commandType)> OnSysCommand;
    // True for a system key that is the form's own (step 4 of the key's path,
    // Window.h). Unset: none is.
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
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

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
    // No handler of a derived form runs once the derived object is gone.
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
    void DestroyHandle();

    std::vector<Timer*> timers_; // every live timer, owned here or not; outlives the owned ones
    UINT lastTimerId_ = 0;
    std::vector<std::unique_ptr<Timer>> ownedTimers_;
    std::vector<std::unique_ptr<Control>> ownedControls_;
};

} // namespace brisvane::ui
