// The window layer on real windows under Wine: keys reach one handler once
// without any wiring of the form's handler into its controls, clicks and double
// clicks go through one tracker, only our own windows are taken for ours, and
// a control lets go of its window at the window's last message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/window/WindowHarness.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace brisvane::test {
namespace {

using namespace std::chrono_literals;

// A key nobody in these tests uses: once it has arrived, every key sent before
// it has been handled, so a late second delivery would already show.
constexpr WORD Sentinel = VK_F9;

void Pump()
{
    ui::Application::Instance().ProcessMessages();
}

// Pumps this thread's messages until `condition` holds; false after `bound`.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        Pump();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

ui::FormOptions TestFormOptions()
{
    ui::FormOptions options;
    options.className = "BrisvaneTestLayerForm";
    options.caption = "Layer";
    options.style = WS_POPUP | WS_CAPTION;
    options.left = 100;
    options.top = 100;
    options.clientWidth = 240;
    options.clientHeight = 160;
    return options;
}

// What the handlers of a test form's message map saw, kept by the test so that
// it outlives the form.
struct MapRecord {
    std::vector<std::string> Ran; // the handlers that ran, in order
    int Presses = 0;              // left presses the form took for itself
    int Releases = 0;
    int DoubleClicks = 0;
    // Refuses a left press at a client point: the press is then no press. Unset: none.
    std::function<bool(int x, int y)> RefusesPress;
    bool TakesHitTest = false;
};

// A form with a button, an edit field and a label, as the program's dialogs
// have them; the form's key handler records every key it is handed, and its
// message map what it handled.
class LayerForm : public ui::Form {
public:
    explicit LayerForm(MapRecord& record) : ui::Form(TestFormOptions()), record_(record)
    {
        button = &Make<ui::Button>("Button", ui::ControlPlace{10, 10, 80, 25});
        edit = &Make<ui::Edit>(ui::ControlPlace{10, 50, 120, 21}, false);
        label = &Make<ui::Label>("Label", ui::ControlPlace{10, 90, 120, 30}, false);
        button->OnClick = [this] { ++buttonClicks; };
        OnKeyDown = [this](WORD& key) { formKeys.push_back(key); };

        Map(WM_LBUTTONDOWN, &LayerForm::LeftPress);
        Map(WM_LBUTTONUP, &LayerForm::LeftRelease);
        Map(WM_LBUTTONDBLCLK, &LayerForm::DoubleClick);
        Map(WM_NCHITTEST, &LayerForm::HitTest);
        Map(WM_DESTROY, &LayerForm::Destroyed);
        Map(WM_SHOWWINDOW, &LayerForm::ShownOrHidden);
        Map(WM_ACTIVATE, &LayerForm::Activated);
        Map(WM_WINDOWPOSCHANGED, &LayerForm::Moved);
    }

    ui::Button* button = nullptr;
    ui::Edit* edit = nullptr;
    ui::Label* label = nullptr;
    std::vector<WORD> formKeys;
    int buttonClicks = 0;

private:
    bool LeftPress(const ui::FormMessage& m)
    {
        if (record_.RefusesPress && record_.RefusesPress(m.X(), m.Y())) return true;
        ++record_.Presses;
        return false;
    }
    void LeftRelease() { ++record_.Releases; }
    void DoubleClick() { ++record_.DoubleClicks; }
    bool HitTest()
    {
        record_.Ran.emplace_back("hit test");
        return record_.TakesHitTest;
    }
    void Destroyed() { record_.Ran.emplace_back("destroy"); }
    void ShownOrHidden(const ui::FormMessage& m) { record_.Ran.emplace_back(m.WParam ? "show" : "hide"); }
    void Activated(const ui::FormMessage& m)
    {
        record_.Ran.emplace_back(LOWORD(m.WParam) == WA_INACTIVE ? "deactivate" : "activate");
    }
    void Moved() { record_.Ran.emplace_back("position"); }

    MapRecord& record_;
};

class WindowLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<LayerForm>(record_);
        form_->Show();
        Pump();
    }
    void TearDown() override
    {
        form_.reset();
        Pump();
    }

    // The form in front with the focus on `control`, as after a click on it.
    void FocusOn(HWND control)
    {
        SetForegroundWindow(form_->Handle());
        SetFocus(control);
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form_->Handle() && GetFocus() == control; }))
            << "the form does not come to the front with the focus on its control";
    }

    // Real key strokes through the system's input queue, to the focused window,
    // then the sentinel; returns once one more sentinel has reached `handled`.
    void Type(std::initializer_list<WORD> keys, const std::vector<WORD>& handled)
    {
        const auto sentinels = [&handled] { return std::count(handled.begin(), handled.end(), Sentinel); };
        const auto before = sentinels();
        std::vector<INPUT> inputs = Strokes(keys);
        inputs.push_back(KeyEvent(Sentinel, false));
        inputs.push_back(KeyEvent(Sentinel, true));
        ASSERT_TRUE(Inject(inputs));
        ASSERT_TRUE(PumpUntil([&] { return sentinels() > before; })) << "the keys did not arrive";
    }

    ui::Application application_; // made first, gone last: it outlives the window
    MapRecord record_;            // outlives the form too
    std::unique_ptr<LayerForm> form_;
};

std::vector<WORD> Keys(std::initializer_list<WORD> keys)
{
    return std::vector<WORD>(keys);
}

TEST_F(WindowLayerTest, KeysOnControlsWithoutTheirOwnHandlerReachTheFormsHandlerOnce)
{
    LayerForm& f = *form_;
    ASSERT_FALSE(f.button->OnKeyDown);
    ASSERT_FALSE(f.edit->OnKeyDown);

    FocusOn(f.button->Handle());
    Type({'A', VK_UP}, f.formKeys);
    EXPECT_EQ(f.formKeys, Keys({'A', VK_UP, Sentinel})) << "on the button";

    f.formKeys.clear();
    FocusOn(f.edit->Handle());
    Type({'B', VK_DOWN}, f.formKeys);
    EXPECT_EQ(f.formKeys, Keys({'B', VK_DOWN, Sentinel})) << "on the edit field";
    EXPECT_EQ(f.edit->Text(), "b") << "the field still types what it gets";
    EXPECT_EQ(f.buttonClicks, 0);
}

TEST_F(WindowLayerTest, TabMovesTheFocusAndReachesNoHandler)
{
    LayerForm& f = *form_;
    FocusOn(f.button->Handle());
    Type({VK_TAB}, f.formKeys);
    EXPECT_EQ(GetFocus(), f.edit->Handle());
    Type({VK_TAB}, f.formKeys);
    EXPECT_EQ(GetFocus(), f.button->Handle()) << "the label is no tab stop; the focus wraps";
    EXPECT_EQ(f.formKeys, Keys({Sentinel, Sentinel}));
}

TEST_F(WindowLayerTest, SpaceAndEnterPressTheFocusedButtonOnceAndReachTheHandlerOnce)
{
    LayerForm& f = *form_;
    FocusOn(f.button->Handle());
    Type({VK_SPACE}, f.formKeys);
    EXPECT_EQ(f.buttonClicks, 1);
    EXPECT_EQ(f.formKeys, Keys({VK_SPACE, Sentinel}));

    f.formKeys.clear();
    Type({VK_RETURN}, f.formKeys);
    EXPECT_EQ(f.buttonClicks, 2);
    EXPECT_EQ(f.formKeys, Keys({VK_RETURN, Sentinel}));

    f.formKeys.clear();
    FocusOn(f.edit->Handle());
    Type({VK_SPACE, VK_RETURN}, f.formKeys);
    EXPECT_EQ(f.buttonClicks, 2) << "keys on the field press no button";
    EXPECT_EQ(f.formKeys, Keys({VK_SPACE, VK_RETURN, Sentinel}));
}

// A form that still hands its own handler to a control (as the program's forms
// did before) sees each key once, not once from the control and once more.
TEST_F(WindowLayerTest, AControlsOwnHandlerTakesItsKeysAlone)
{
    LayerForm& f = *form_;
    std::vector<WORD> buttonKeys;
    f.button->OnKeyDown = [&buttonKeys](WORD& key) { buttonKeys.push_back(key); };

    struct Case {
        const char* name;
        HWND target;
        std::vector<WORD> expectedButton, expectedForm;
    };
    const std::vector<Case> cases{
        {"button with its own handler", f.button->Handle(), Keys({'C', Sentinel}), Keys({})},
        {"field without one", f.edit->Handle(), Keys({}), Keys({'C', Sentinel})},
    };
    for (const Case& c : cases) {
        buttonKeys.clear();
        f.formKeys.clear();
        PostKeyPress(c.target, 'C');
        PostKeyPress(c.target, Sentinel);
        ASSERT_TRUE(PumpUntil([&] {
            return (!buttonKeys.empty() && buttonKeys.back() == Sentinel) ||
                   (!f.formKeys.empty() && f.formKeys.back() == Sentinel);
        })) << c.name;
        EXPECT_EQ(buttonKeys, c.expectedButton) << c.name;
        EXPECT_EQ(f.formKeys, c.expectedForm) << c.name;
    }

    // The form's handler, wired into the button as well: still once.
    f.button->OnKeyDown = f.OnKeyDown;
    f.formKeys.clear();
    PostKeyPress(f.button->Handle(), 'D');
    PostKeyPress(f.button->Handle(), Sentinel);
    ASSERT_TRUE(PumpUntil([&] { return !f.formKeys.empty() && f.formKeys.back() == Sentinel; }));
    EXPECT_EQ(f.formKeys, Keys({'D', Sentinel}));
}

// Keys pressed with Alt reach the handler as plain keys, from a control without
// its own handler too; the character after a key the form takes is dropped
// there, whichever window had the key. Sent, not posted: a posted key would be
// translated into its character before the test could look between the two.
TEST_F(WindowLayerTest, SystemKeysOnAControlReachTheFormsHandlerAsPlainKeys)
{
    LayerForm& f = *form_;
    f.TakesSystemKey = [](WORD key) { return key == '1'; };
    const auto sendAlt = [](HWND target, UINT message, WORD key) {
        const UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
        SendMessageA(target, message, key, 1 | (static_cast<LPARAM>(scan) << 16) | (LPARAM{1} << 29));
    };
    struct Case {
        WORD key;
        bool taken;
    };
    for (const Case c : {Case{'1', true}, Case{'2', false}}) {
        for (HWND target : {f.edit->Handle(), f.button->Handle(), f.Handle()}) {
            f.formKeys.clear();
            sendAlt(target, WM_SYSKEYDOWN, c.key);
            EXPECT_EQ(f.formKeys, Keys({c.key})) << static_cast<char>(c.key);
            // The character that follows is to be dropped for a key the form takes.
            EXPECT_EQ(f.TakeSystemChar(), c.taken) << static_cast<char>(c.key);
            EXPECT_FALSE(f.TakeSystemChar()) << "once";
            if (!c.taken) continue; // its character goes on to the system's menu keys
            sendAlt(target, WM_SYSKEYDOWN, c.key);
            sendAlt(target, WM_SYSCHAR, c.key);
            EXPECT_FALSE(f.TakeSystemChar()) << "the character took the mark down";
            EXPECT_EQ(f.formKeys, Keys({c.key, c.key})) << "the character reaches no handler";
        }
    }
}

// ---- clicks ----

// One left-button message to a window, at a client point.
struct Press {
    UINT message;
    POINT at;
};

struct ClickCase {
    const char* name;
    std::vector<Press> presses;
    int clicks, doubleClicks;
};

std::vector<ClickCase> ClickCases(SIZE size)
{
    const POINT inside{size.cx / 2, size.cy / 2};
    const POINT outside{size.cx + 20, size.cy / 2};
    return {
        {"press and release inside", {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}}, 1, 0},
        {"release outside", {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, outside}}, 0, 0},
        {"release without a press", {{WM_LBUTTONUP, inside}}, 0, 0},
        {"double click",
         {{WM_LBUTTONDOWN, inside}, {WM_LBUTTONUP, inside}, {WM_LBUTTONDBLCLK, inside}, {WM_LBUTTONUP, inside}},
         1,
         1},
        {"double click, then a press",
         {{WM_LBUTTONDOWN, inside},
          {WM_LBUTTONUP, inside},
          {WM_LBUTTONDBLCLK, inside},
          {WM_LBUTTONUP, inside},
          {WM_LBUTTONDOWN, inside},
          {WM_LBUTTONUP, inside}},
         2,
         1},
    };
}

SIZE ClientSize(HWND window)
{
    RECT r{};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Sends each case's presses to `window` and checks the counts of the clicks
// and double clicks its handlers report.
void CheckClicks(HWND window, const char* what, int& clicks, const int& doubleClicks)
{
    for (const ClickCase& c : ClickCases(ClientSize(window))) {
        clicks = 0;
        const int doubleClicksBefore = doubleClicks;
        for (const Press& press : c.presses) SendMessageA(window, press.message, MK_LBUTTON, At(press.at));
        EXPECT_EQ(clicks, c.clicks) << what << ": " << c.name;
        EXPECT_EQ(doubleClicks - doubleClicksBefore, c.doubleClicks) << what << ": " << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << what << ": " << c.name << " leaves the mouse free";
    }
}

TEST_F(WindowLayerTest, ALabelAndAFormClickAndDoubleClickAlike)
{
    int clicks = 0;
    int doubleClicks = 0;
    ui::Label& label = *form_->label;
    label.OnClick = [&clicks] { ++clicks; };
    label.OnDblClick = [&doubleClicks] { ++doubleClicks; };
    CheckClicks(label.Handle(), "label", clicks, doubleClicks);
    label.OnClick = nullptr;
    label.OnDblClick = nullptr;

    form_->OnClick = [&clicks] { ++clicks; };
    CheckClicks(form_->Handle(), "form", clicks, record_.DoubleClicks);
    form_->OnClick = nullptr;
}

// Real presses on the label: the system turns the second into a double click
// (the label's class reports them), and the label reports one click and one
// double click, not two clicks.
TEST_F(WindowLayerTest, ARealDoubleClickOnTheLabelIsOneClickAndOneDoubleClick)
{
    ui::Label& label = *form_->label;
    int clicks = 0;
    int doubleClicks = 0;
    label.OnClick = [&clicks] { ++clicks; };
    label.OnDblClick = [&doubleClicks] { ++doubleClicks; };
    SetForegroundWindow(form_->Handle());
    const RECT place = label.Place();
    POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ClientToScreen(form_->Handle(), &centre);
    ASSERT_TRUE(RestPointerOn(centre, label.Handle())) << "the pointer does not rest on the label";
    const INPUT down = MouseEvent(MOUSEEVENTF_LEFTDOWN);
    const INPUT up = MouseEvent(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(Inject({down, up, down, up}));
    ASSERT_TRUE(PumpUntil([&] { return doubleClicks == 1 && GetCapture() == nullptr; }));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 1);
}

// A client point of `window` on the screen.
POINT OnScreen(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    return client;
}

// Real presses on the free area of the form: its handler of the press refuses
// those on its right half, which then are no press (no click, and the mouse
// is not taken) while the release still reaches the form.
TEST_F(WindowLayerTest, APressTheFormsHandlerTakesIsNoPressAndNoClick)
{
    ui::Form& form = *form_;
    const SIZE size = ClientSize(form.Handle());
    int clicks = 0;
    record_.RefusesPress = [&size](int x, int) { return x >= size.cx / 2; };
    form.OnClick = [&clicks] { ++clicks; };
    SetForegroundWindow(form.Handle());
    const std::vector<INPUT> click{MouseEvent(MOUSEEVENTF_LEFTDOWN), MouseEvent(MOUSEEVENTF_LEFTUP)};

    ASSERT_TRUE(RestPointerOn(OnScreen(form.Handle(), {size.cx - 10, size.cy - 10}), form.Handle()));
    ASSERT_TRUE(Inject(click));
    ASSERT_TRUE(PumpUntil([&] { return record_.Releases == 1 && GetCapture() == nullptr; }));
    EXPECT_EQ(record_.Presses, 0) << "a refused press";
    EXPECT_EQ(clicks, 0) << "a refused press";

    ASSERT_TRUE(RestPointerOn(OnScreen(form.Handle(), {10, size.cy - 10}), form.Handle()));
    ASSERT_TRUE(Inject(click));
    ASSERT_TRUE(PumpUntil([&] { return record_.Releases == 2 && GetCapture() == nullptr; }));
    EXPECT_EQ(record_.Presses, 1) << "an accepted press";
    EXPECT_EQ(clicks, 1) << "an accepted press";
}

// The form's message map: the handler declared for a message runs for it, and
// takes it from the default handling when it says so; a message the map does
// not name goes to the default handling and to no handler.
TEST_F(WindowLayerTest, AMappedMessageRunsItsHandlerAndAnyOtherGoesToTheDefault)
{
    const HWND form = form_->Handle();
    RECT client{};
    GetClientRect(form, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(form, &centre);
    const LPARAM at = MAKELPARAM(centre.x, centre.y);

    struct Case {
        const char* name;
        UINT message;
        LPARAM lParam;
        bool takes;
        LRESULT expected;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"mapped, left to the default", WM_NCHITTEST, at, false, HTCLIENT, {"hit test"}},
        {"mapped and taken", WM_NCHITTEST, at, true, 0, {"hit test"}},
        {"not mapped", WM_GETTEXTLENGTH, 0, true, static_cast<LRESULT>(std::string("Layer").size()), {}},
        {"not mapped, the program's own range", WM_APP + 7, 0, true, 0, {}},
    };
    for (const Case& c : cases) {
        record_.Ran.clear();
        record_.TakesHitTest = c.takes;
        EXPECT_EQ(SendMessageA(form, c.message, 0, c.lParam), c.expected) << c.name;
        EXPECT_EQ(record_.Ran, c.ran) << c.name;
    }
}

// A form's map holds handlers of the derived form; while the form is torn
// down, the derived form is gone, so none may run: the base drops the map
// first. A window destroyed under a living form still runs its handlers.
TEST_F(WindowLayerTest, AFormBeingTornDownRunsNoneOfItsHandlers)
{
    SetForegroundWindow(form_->Handle());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form_->Handle(); }));
    record_.Ran.clear();
    form_.reset();
    Pump();
    EXPECT_EQ(record_.Ran, std::vector<std::string>{}) << "handlers ran on a form being torn down";

    form_ = std::make_unique<LayerForm>(record_);
    form_->Show();
    Pump();
    SetForegroundWindow(form_->Handle());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form_->Handle(); }));
    record_.Ran.clear();
    DestroyWindow(form_->Handle());
    const auto ran = [&](const char* name) { return std::count(record_.Ran.begin(), record_.Ran.end(), name); };
    EXPECT_EQ(ran("destroy"), 1) << "the window went while its form lives";
    EXPECT_GE(ran("position"), 1) << "it was hidden on the way";
}

// ---- which windows are ours ----

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window of another module's class that happens to carry our class's name.
HWND MakeForeignWindow(const char* className, HWND parent)
{
    static HINSTANCE other = GetModuleHandleA("kernel32.dll");
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ForeignProc;
    wc.hInstance = other;
    wc.lpszClassName = className;
    RegisterClassExA(&wc); // once per name; a second time fails harmlessly
    return CreateWindowExA(0, className, "", WS_CHILD, 0, 0, 10, 10, parent, nullptr, other, nullptr);
}

TEST_F(WindowLayerTest, OurWindowsAreKnownByTheirProcedureWhateverTheirClassIsCalled)
{
    LayerForm& f = *form_;
    EXPECT_EQ(ui::Form::FromHandle(f.Handle()), &f);
    EXPECT_EQ(ui::Control::FromHandle(f.button->Handle()), f.button);
    EXPECT_EQ(ui::Control::FromHandle(f.edit->Handle()), f.edit);
    EXPECT_EQ(ui::Control::FromHandle(f.label->Handle()), f.label);
    EXPECT_EQ(ui::Control::FromHandle(f.Handle()), nullptr) << "a form is no control";
    EXPECT_EQ(ui::Form::FromHandle(f.button->Handle()), nullptr) << "a control is no form";

    char name[64] = {};
    GetClassNameA(f.button->Handle(), name, sizeof name);
    const HWND foreignButton = MakeForeignWindow(name, f.Handle());
    ASSERT_NE(foreignButton, nullptr) << "a class of the same name from another module";
    GetClassNameA(f.edit->Handle(), name, sizeof name);
    const HWND foreignEdit = MakeForeignWindow(name, f.Handle());
    ASSERT_NE(foreignEdit, nullptr);
    const HWND systemEdit =
        CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, f.Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(systemEdit, nullptr);
    const HWND systemButton = CreateWindowExA(0, "BUTTON", "", WS_CHILD, 0, 0, 10, 10, f.Handle(), nullptr,
                                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(systemButton, nullptr);

    for (const HWND foreign : {foreignButton, foreignEdit, systemEdit, systemButton}) {
        // Even carrying a pointer to one of our objects, it is not ours.
        SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f.button));
        EXPECT_EQ(ui::Control::FromHandle(foreign), nullptr);
        EXPECT_EQ(ui::Window::FromHandle(foreign), nullptr);
        // Its notification clicks nothing of ours.
        SendMessageA(f.Handle(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(foreign));
        EXPECT_EQ(f.buttonClicks, 0);
        DestroyWindow(foreign);
    }
    SendMessageA(f.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(f.button->Handle()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(f.button->Handle()));
    EXPECT_EQ(f.buttonClicks, 1) << "our own button's notification clicks it";
}

// ---- the tie between object and window ----

// Records, at the window's WM_DESTROY, whether the object is still its window's.
template <typename Base>
class Watched : public Base {
public:
    using Base::Base;
    bool linkedAtDestroy = false;

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DESTROY) linkedAtDestroy = ui::Control::FromHandle(this->Handle()) == this;
        return Base::HandleMessage(message, wParam, lParam);
    }
};

// Reads which object one window leads to just before its WM_NCDESTROY reaches
// the window procedure and just after it has returned, through hooks of this
// thread: the tie as the rest of the program sees it, from outside the object.
class LastMessageWatch {
public:
    explicit LastMessageWatch(HWND window)
        : window_(window), before_(SetWindowsHookExA(WH_CALLWNDPROC, &BeforeProc, nullptr, GetCurrentThreadId())),
          after_(SetWindowsHookExA(WH_CALLWNDPROCRET, &AfterProc, nullptr, GetCurrentThreadId()))
    {
        current = this;
    }
    ~LastMessageWatch()
    {
        current = nullptr;
        if (before_ != nullptr) UnhookWindowsHookEx(before_);
        if (after_ != nullptr) UnhookWindowsHookEx(after_);
    }
    LastMessageWatch(const LastMessageWatch&) = delete;
    LastMessageWatch& operator=(const LastMessageWatch&) = delete;

    [[nodiscard]] bool Hooked() const { return before_ != nullptr && after_ != nullptr; }
    std::optional<ui::Control*> Before;
    std::optional<ui::Control*> After;

private:
    static LRESULT CALLBACK BeforeProc(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && current != nullptr && sent->hwnd == current->window_ && sent->message == WM_NCDESTROY)
            current->Before = ui::Control::FromHandle(sent->hwnd);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK AfterProc(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && current != nullptr && sent->hwnd == current->window_ && sent->message == WM_NCDESTROY)
            current->After = ui::Control::FromHandle(sent->hwnd);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline LastMessageWatch* current = nullptr;
    HWND window_;
    HHOOK before_;
    HHOOK after_;
};

template <typename Control>
void CheckUnlinkedAtItsLastMessage(Control& control, const char* what)
{
    const HWND window = control.Handle();
    ASSERT_NE(window, nullptr) << what;
    ASSERT_EQ(ui::Control::FromHandle(window), &control) << what << " is tied from its creation on";
    LastMessageWatch watch(window);
    ASSERT_TRUE(watch.Hooked());
    DestroyWindow(window);
    EXPECT_TRUE(control.linkedAtDestroy) << what;
    ASSERT_TRUE(watch.Before.has_value() && watch.After.has_value()) << what << ": no WM_NCDESTROY was seen";
    EXPECT_EQ(*watch.Before, &control) << what << " is no longer tied when its last message comes";
    EXPECT_EQ(*watch.After, nullptr) << what << " is still tied after its last message";
    EXPECT_EQ(control.Handle(), nullptr) << what << " let go of its window";
    EXPECT_FALSE(IsWindow(window)) << what;
}

TEST_F(WindowLayerTest, AControlLetsGoOfItsWindowAtItsLastMessage)
{
    LayerForm& f = *form_;
    auto& button = f.Make<Watched<ui::Button>>("Watched", ui::ControlPlace{100, 10, 60, 25});
    auto& edit = f.Make<Watched<ui::Edit>>(ui::ControlPlace{140, 50, 60, 21}, true);
    auto& label = f.Make<Watched<ui::Label>>("Watched", ui::ControlPlace{140, 90, 60, 20}, false);
    CheckUnlinkedAtItsLastMessage(button, "button");
    CheckUnlinkedAtItsLastMessage(edit, "edit field");
    CheckUnlinkedAtItsLastMessage(label, "label");

    // The form goes on; its own controls still answer.
    FocusOn(f.edit->Handle());
    Type({'E'}, f.formKeys);
    EXPECT_EQ(f.formKeys, Keys({'E', Sentinel}));
}

// ---- the list box ----

int HorizontalExtent(const ui::ListBox& list)
{
    return static_cast<int>(SendMessageA(list.Handle(), LB_GETHORIZONTALEXTENT, 0, 0));
}

// The Find window sets its lines again at every change, a few times a second:
// whatever part changed, the box must hold exactly the lines given, keep the
// selection while its line exists, and scroll across as far as the widest
// line that is there now, in the font it has now.
TEST_F(WindowLayerTest, AListBoxHoldsTheLinesLastGivenWhateverChangedAndScrollsAsFarAsTheWidest)
{
    using Lines = std::vector<std::string>;
    auto& list = form_->Make<ui::ListBox>(ui::ControlPlace{140, 10, 90, 140});
    struct Step {
        const char* Name;
        Lines Items;
        std::optional<std::size_t> SelectBefore;
        std::optional<std::size_t> SelectedAfter;
    };
    const Step steps[] = {
        {"first lines", {"127.0.0.1", "127.0.0.2"}, std::nullopt, std::nullopt},
        {"one added at the end", {"127.0.0.1", "127.0.0.2", "127.0.0.3"}, 1, 1},
        {"a line in the middle read", {"127.0.0.1", "127.0.0.2, Den, X", "127.0.0.3"}, 2, 2},
        {"the selected line itself changes", {"127.0.0.1", "127.0.0.2, Den, X", "127.0.0.3, Hall"}, 2, 2},
        {"the first line changes", {"127.0.0.9", "127.0.0.2, Den, X", "127.0.0.3, Hall"}, 0, 0},
        {"the same lines again", {"127.0.0.9", "127.0.0.2, Den, X", "127.0.0.3, Hall"}, 1, 1},
        {"fewer lines, the selected one gone", {"127.0.0.9"}, 2, std::nullopt},
        {"no lines", {}, std::nullopt, std::nullopt},
        {"lines again", {"127.0.0.4"}, std::nullopt, std::nullopt},
    };
    for (const Step& step : steps) {
        if (step.SelectBefore) list.Select(step.SelectBefore);
        list.SetItems(step.Items);
        EXPECT_EQ(list.Items(), step.Items) << step.Name;
        EXPECT_EQ(list.Selected(), step.SelectedAfter) << step.Name;
    }

    // The extent follows the widest line that is there, not the widest ever shown.
    const Lines narrow{"127.0.0.1", "127.0.0.2"};
    list.SetItems(narrow);
    const int narrowExtent = HorizontalExtent(list);
    EXPECT_GT(narrowExtent, 0);
    const Lines wide{"127.0.0.1", "127.0.0.2", "127.0.0.3, " + std::string(80, 'W')};
    list.SetItems(wide);
    RECT client{};
    GetClientRect(list.Handle(), &client);
    EXPECT_GT(HorizontalExtent(list), client.right) << "a line wider than the box can be scrolled to";
    list.SetItems(narrow);
    EXPECT_EQ(HorizontalExtent(list), narrowExtent) << "the wide line is gone, and so is its extent";
    list.SetItems({});
    EXPECT_EQ(HorizontalExtent(list), 0);

    // A larger font (a new scale) makes every line wider, the ones kept too.
    list.SetItems(narrow);
    const HFONT large = CreateFontA(-40, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    ASSERT_NE(large, nullptr);
    SendMessageA(list.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(large), FALSE);
    list.SetItems({"127.0.0.1", "127.0.0.2", "1"});
    EXPECT_GT(HorizontalExtent(list), 2 * narrowExtent) << "the kept lines were measured in the old font";
    SendMessageA(list.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(form_->Font()), FALSE);
    DeleteObject(large);
}

// ---- the application's run state ----

// A test that closes the main window terminates its application; the next
// test's application must start afresh, and the one it replaced come back.
TEST(Application, EachHasItsOwnRunStateAndTheOneItReplacedComesBack)
{
    ui::Application outer;
    ASSERT_EQ(&ui::Application::Instance(), &outer);
    {
        ui::Application inner;
        EXPECT_EQ(&ui::Application::Instance(), &inner);
        EXPECT_FALSE(inner.Terminated());
        inner.Terminate();
        EXPECT_TRUE(ui::Application::Instance().Terminated());
    }
    EXPECT_EQ(&ui::Application::Instance(), &outer);
    EXPECT_FALSE(outer.Terminated());
    MSG quit{};
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "Terminate wakes a waiting loop";
    ui::Application fresh;
    EXPECT_FALSE(fresh.Terminated());
}

// A test may make its next application before the last one goes (a harness
// replaced in a loop): the one made last that still lives is the application.
TEST(Application, TheOneMadeLastThatStillLivesIsTheApplicationWhateverGoesFirst)
{
    ui::Application outer;
    auto first = std::make_unique<ui::Application>();
    auto second = std::make_unique<ui::Application>();
    first.reset();
    EXPECT_EQ(&ui::Application::Instance(), second.get());
    second.reset();
    EXPECT_EQ(&ui::Application::Instance(), &outer);
}

} // namespace
} // namespace brisvane::test
