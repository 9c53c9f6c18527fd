// The main window as a user meets it: its face, its first pairing, the choice of
// television and a broken stored setting.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "support/window/MainWindowFixture.h"

namespace brisvane::test {
namespace {

// Expected font of a caption, turned into numbers in the first test below: Regular is 11 pixels
// and not bold, Bold is 11 pixels and bold, Power is 13 pixels, bold and red.
enum class Face { Regular, Bold, Power };

// One button as the window must show it at 96 DPI, in pixels of the client area. The numbers are
// written out here and not read from MainButtons, so a deliberate change to the layout has to be
// made in this table too.
struct ExpectedButton {
    ButtonId Id;
    const char* Name;
    const char* Caption; // nullptr: the TV's name
    int Left, Top, Width, Height;
    // Used as an index into the `byTab` array of the first test, so the values must be the numbers
    // 0 to 52 without a gap or a repeat. They need not follow the rows: in the arrow block Ok is
    // 29, Left 30 and Up 31.
    int TabOrder;
    Face Font;
};

// The remote's face, row by row as a user reads it.
constexpr std::array<ExpectedButton, 53> ExpectedButtons{{
    {ButtonId::Pow, "btPow", "Pow", 6, 4, 57, 41, 0, Face::Power},
    {ButtonId::TV1, "btTV1", nullptr, 70, 4, 57, 41, 1, Face::Bold},
    {ButtonId::TV2, "btTV2", nullptr, 134, 4, 57, 41, 2, Face::Regular},
    {ButtonId::Hlp, "btHlp", "Help", 6, 51, 42, 25, 3, Face::Regular},
    {ButtonId::Ratio, "btRatio", "Ratio", 54, 51, 41, 25, 4, Face::Regular},
    {ButtonId::Input, "btInput", "Input", 101, 51, 41, 25, 5, Face::Regular},
    {ButtonId::TvRad, "btTvRad", "Tv/Rad", 148, 51, 43, 25, 6, Face::Regular},
    {ButtonId::B1, "bt1", "1", 6, 82, 57, 33, 7, Face::Regular},
    {ButtonId::B2, "bt2", "2", 70, 82, 57, 33, 8, Face::Regular},
    {ButtonId::B3, "bt3", "3", 134, 82, 57, 33, 9, Face::Regular},
    {ButtonId::B4, "bt4", "4", 6, 119, 57, 33, 10, Face::Regular},
    {ButtonId::B5, "bt5", "5", 70, 119, 57, 33, 11, Face::Regular},
    {ButtonId::B6, "bt6", "6", 134, 119, 57, 33, 12, Face::Regular},
    {ButtonId::B7, "bt7", "7", 6, 157, 57, 33, 13, Face::Regular},
    {ButtonId::B8, "bt8", "8", 70, 157, 57, 33, 14, Face::Regular},
    {ButtonId::B9, "bt9", "9", 134, 157, 57, 33, 15, Face::Regular},
    {ButtonId::List, "btList", "List", 6, 195, 57, 33, 16, Face::Regular},
    {ButtonId::B0, "bt0", "0", 70, 196, 57, 33, 17, Face::Regular},
    {ButtonId::Qview, "btQview", "Qview", 134, 196, 57, 33, 18, Face::Regular},
    {ButtonId::VolUp, "btVolUp", "Vol+", 6, 238, 57, 45, 19, Face::Bold},
    {ButtonId::VolDown, "btVolDown", "Vol-", 6, 288, 57, 45, 20, Face::Bold},
    {ButtonId::FAV, "btFAV", "FAV", 70, 238, 57, 26, 21, Face::Regular},
    {ButtonId::B3D, "bt3D", "3D", 70, 272, 57, 27, 22, Face::Regular},
    {ButtonId::Mute, "btMute", "Mute", 70, 306, 57, 27, 23, Face::Bold},
    {ButtonId::ChUp, "btChUp", "Ch+", 134, 238, 57, 45, 24, Face::Bold},
    {ButtonId::ChDown, "btChDown", "Ch-", 134, 288, 57, 45, 25, Face::Bold},
    {ButtonId::Settings, "btSettings", "Settings", 6, 343, 57, 30, 26, Face::Regular},
    {ButtonId::Home, "btHome", "Home", 70, 343, 57, 30, 27, Face::Regular},
    {ButtonId::Myapps, "btMyapps", "My apps", 134, 343, 57, 30, 28, Face::Regular},
    {ButtonId::Up, "btUp", "^", 70, 378, 57, 30, 31, Face::Regular},
    {ButtonId::Left, "btLeft", "<", 6, 416, 57, 30, 30, Face::Regular},
    {ButtonId::Ok, "btOk", "Ok", 70, 412, 57, 36, 29, Face::Regular},
    {ButtonId::Right, "btRight", ">", 134, 416, 57, 30, 32, Face::Regular},
    {ButtonId::Down, "btDown", "\\/", 70, 452, 57, 30, 33, Face::Regular},
    {ButtonId::Back, "btBack", "Back", 6, 488, 57, 28, 34, Face::Bold},
    {ButtonId::Guide, "btGuide", "Guide", 70, 488, 57, 28, 35, Face::Regular},
    {ButtonId::Exit, "btExit", "Exit", 134, 488, 57, 28, 36, Face::Bold},
    {ButtonId::Red, "btRed", "Red", 6, 522, 41, 24, 37, Face::Regular},
    {ButtonId::Green, "btGreen", "Green", 52, 522, 43, 24, 38, Face::Regular},
    {ButtonId::Yellow, "btYellow", "Yellow", 101, 522, 43, 24, 39, Face::Regular},
    {ButtonId::Blue, "btBlue", "Blue", 150, 522, 41, 24, 40, Face::Regular},
    {ButtonId::Text, "btText", "Text", 6, 550, 57, 23, 41, Face::Regular},
    {ButtonId::Topt, "btTopt", "Topt", 70, 550, 57, 23, 42, Face::Regular},
    {ButtonId::Qmenu, "btQmenu", "Qmenu", 134, 550, 57, 23, 43, Face::Regular},
    {ButtonId::Stop, "btStop", "[]", 6, 578, 57, 29, 44, Face::Bold},
    {ButtonId::Play, "btPlay", "|>", 70, 577, 57, 29, 45, Face::Bold},
    {ButtonId::Pause, "btPause", "| |", 134, 577, 57, 29, 46, Face::Bold},
    {ButtonId::Rewind, "btRewind", "<<", 6, 611, 57, 21, 47, Face::Regular},
    {ButtonId::Forward, "btForward", ">>", 70, 611, 57, 21, 48, Face::Regular},
    {ButtonId::Rec, "btRec", "Rec", 134, 611, 57, 21, 49, Face::Regular},
    {ButtonId::Info, "btInfo", "Info", 6, 637, 57, 21, 50, Face::Regular},
    {ButtonId::AD, "btAD", "AD", 70, 637, 57, 21, 51, Face::Regular},
    {ButtonId::App, "btApp", "App", 134, 637, 57, 21, 52, Face::Regular},
}};

// Text of any window, button captions included. The buffer holds 255 characters and the final
// zero, so a longer text comes back cut. A failed call gives a length of 0 and so an empty string.
std::string WindowText(HWND hwnd)
{
    char text[256] = {};
    const int length = GetWindowTextA(hwnd, text, static_cast<int>(sizeof text));
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

// The rectangle of a child in client coordinates of its parent, the same coordinates the layout
// tables use.
RECT PlaceInParent(HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    // A RECT has the memory layout of two POINTs, so a count of 2 converts both corners in one
    // call. GetWindowRect gives screen coordinates, which would change with the place of the main
    // window.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The exact header bytes of the pairing request, ending with the blank line so that the body can
// be appended directly. `length` is the size of that body in bytes. Order, spelling and spacing of
// the headers all count, because the caller compares the whole raw request with this text.
const std::string PairingHead(const std::string& ip, std::size_t length)
{
    return "POST /udap/api/pairing HTTP/1.1\r\n"
           "Connection: close\r\n"
           "Content-Type: text/xml\r\n"
           "Content-Length: " +
           std::to_string(length) +
           "\r\n"
           "Host: " +
           ip +
           ":8080\r\n"
           "Accept: */*\r\n"
           "User-Agent: UDAP/2.0\r\n"
           "\r\n";
}

// Shown after a request that succeeded, but also before any request was made: the test with the
// broken stored setting finds this colour with no connection attempted.
constexpr COLORREF Silver = RGB(192, 192, 192);
// Shown after a request that failed, and also the colour of the Pow caption.
constexpr COLORREF Red = RGB(255, 0, 0);

// ---- the face ----

TEST_F(MainWindowTest, EveryControlStandsWhereTheLayoutPutsItWithItsCaptionFontAndTabOrder)
{
    FakeTv tv("127.0.61.1");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    // No FakeTv is started on this address. TV 2 lends only its name here, because opening the
    // window contacts TV 1 alone.
    StoreProfile(registry_, 2, {"Den", "127.0.61.250", PairingKey2});
    Open();

    // Filled by tab order while the table is walked in row order. Slots start as null, so a tab
    // number missing from the table would show up as a mismatch in the focus walk below.
    std::array<HWND, 53> byTab{};
    for (const ExpectedButton& expected : ExpectedButtons) {
        SCOPED_TRACE(expected.Name);
        ui::Button& button = form_->Button(expected.Id);
        const HWND hwnd = button.Handle();
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetParent(hwnd), form_->Handle());
        EXPECT_TRUE(IsWindowVisible(hwnd));

        const RECT place = PlaceInParent(hwnd);
        EXPECT_EQ(place.left, expected.Left);
        EXPECT_EQ(place.top, expected.Top);
        EXPECT_EQ(place.right - place.left, expected.Width);
        EXPECT_EQ(place.bottom - place.top, expected.Height);

        std::string caption = expected.Caption != nullptr ? expected.Caption : "";
        // The two TV buttons take their captions from the names in the profiles stored above,
        // which is why the table holds nullptr for them.
        if (expected.Id == ButtonId::TV1) caption = "Lounge";
        if (expected.Id == ButtonId::TV2) caption = "Den";
        EXPECT_EQ(WindowText(hwnd), caption);

        const ui::ButtonFont& font = button.FontStyle();
        // Power counts as bold as well, so the comparison is with Regular and not with Bold.
        EXPECT_EQ(font.bold, expected.Font != Face::Regular);
        EXPECT_EQ(font.pixelHeight, expected.Font == Face::Power ? 13 : 11);
        // Pow is red; every other caption takes the system's window-text colour.
        if (expected.Font == Face::Power) {
            EXPECT_EQ(font.colour, std::optional<COLORREF>(Red));
        } else {
            // An empty colour means that the button has none of its own.
            // CaptionsAreDrawnInTheSystemsWindowTextColour checks what is then drawn.
            EXPECT_EQ(font.colour, std::nullopt);
        }

        EXPECT_NE(GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP, 0);
        // `at` throws on an index beyond 52, so a wrong tab number in the table fails the test and
        // does not write past the array.
        byTab.at(static_cast<std::size_t>(expected.TabOrder)) = hwnd;
    }

    // The focus walks the buttons in tab order and comes back round to the first.
    HWND at = GetNextDlgTabItem(form_->Handle(), nullptr, FALSE);
    for (std::size_t i = 0; i < byTab.size(); ++i) {
        // Stops at the first mismatch, because each later stop is looked up from this one and
        // would only repeat the same error.
        ASSERT_EQ(at, byTab[i]) << "tab stop " << i << " is '" << WindowText(at) << "'";
        at = GetNextDlgTabItem(form_->Handle(), at, FALSE);
    }
    // After 53 steps the walk is back at the start, which shows that there is no 54th tab stop in
    // the window.
    EXPECT_EQ(at, byTab[0]);

    const HWND label = form_->MouseAreaLabel().Handle();
    const RECT place = PlaceInParent(label);
    // The label sticks out of the 197 pixel wide client area by one pixel on both sides: it runs
    // from -1 to 198.
    EXPECT_EQ(place.left, -1);
    EXPECT_EQ(place.top, 658);
    EXPECT_EQ(place.right - place.left, 199);
    EXPECT_EQ(place.bottom - place.top, 13);
    EXPECT_EQ(WindowText(label), "Click for mouse control");
    // The label is reached with the mouse only; as a tab stop it would also break the walk above.
    EXPECT_EQ(GetWindowLongA(label, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_TRUE(IsWindowVisible(label));
}

// The place of a control of the tables at `dpi`, each edge rounded on its own.
RECT ScaledPlace(int left, int top, int width, int height, int dpi)
{
    // Scaling the edges and not the width and height keeps neighbours aligned, at the price of
    // sizes that vary by a pixel. The Help button has top 51 and height 25: at 144 DPI its edges
    // 76.5 and 114 become 77 and 114, so it is 37 high, while 25 scaled alone would give 38.
    const ui::ScaledEdges e = ui::ScaleRect(left, top, width, height, dpi);
    return {e.Left, e.Top, e.Right, e.Bottom};
}

// The height as the font was created with, sign included. A negative height in LOGFONT is the
// height of the characters without the internal leading, so callers compare with a negated pixel
// size. If the font cannot be read the result is 0, which matches none of the expected heights.
LONG FontHeight(HFONT font)
{
    LOGFONTA logFont{};
    GetObjectA(font, sizeof logFont, &logFont);
    return logFont.lfHeight;
}

TEST(LayoutScale, EachLengthIsRoundedToTheNearestPixel)
{
    struct Case {
        int Units, Dpi, Pixels;
    };
    // The exact value is Units * Dpi / 96, and halves go away from zero. 11 at 144 is 16.5 and
    // gives 17, -1 at 144 is -1.5 and gives -2, 11 at 120 is 13.75 and gives 14, 5 at 120 is 6.25
    // and gives 6. At 96 DPI a length stays as it is.
    constexpr Case cases[] = {
        {0, 144, 0},  {1, 144, 2},    {2, 144, 3},     {-1, 144, -2},    {11, 144, 17},   {11, 120, 14},
        {8, 144, 12}, {87, 144, 131}, {197, 144, 296}, {672, 144, 1008}, {224, 192, 448}, {13, 168, 23},
        {57, 96, 57}, {-1, 96, -1},   {11, 240, 28},   {5, 120, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ScaleToDpi(c.Units, c.Dpi), c.Pixels) << c.Units << " at " << c.Dpi;
}

TEST(LayoutScale, ButtonsThatTouchStillTouchAndNoneOverlapAtAnyScale)
{
    // Right and bottom edges lie just outside a rectangle, so the comparisons are strict: two
    // buttons that share an edge do not overlap.
    const auto overlap = [](const RECT& a, const RECT& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    // 110 is in the list because it is not one of the usual steps of 25 %, so its edges fall on
    // less regular fractions.
    for (const int dpi : {96, 110, 120, 144, 168, 192, 240, 288}) {
        for (const ButtonLayout& a : MainButtons) {
            const RECT at = ScaledPlace(a.Left, a.Top, a.Width, a.Height, dpi);
            for (const ButtonLayout& b : MainButtons) {
                // Compared by address, since a button overlaps itself. Every other pair is visited
                // twice, once in each order, which lets the edge checks below look only to the
                // right and downwards.
                if (&a == &b) continue;
                const RECT bt = ScaledPlace(b.Left, b.Top, b.Width, b.Height, dpi);
                EXPECT_FALSE(overlap(at, bt)) << a.Name << " and " << b.Name << " at " << dpi;
                // A shared edge stays shared.
                if (a.Left + a.Width == b.Left) {
                    EXPECT_EQ(at.right, bt.left) << a.Name << " " << b.Name << " " << dpi;
                }
                if (a.Top + a.Height == b.Top) {
                    EXPECT_EQ(at.bottom, bt.top) << a.Name << " " << b.Name << " " << dpi;
                }
            }
        }
    }
}

// Moved onto a monitor of another scale, the window takes the largest scale,
// up to that monitor's, at which it fits the work area whole (the desktop here
// is 1024 lines high: 150 % and 200 % do not fit), where the system put it;
// one scale for every place and font. Ending where it began: at 96 DPI every
// pixel is back at the table's place.
TEST_F(MainWindowTest, OnAMonitorOfAnotherScaleTheWholeWindowFitsAtOneScaleAndComesBack)
{
    FakeTv tv("127.0.61.11");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    Open();
    // The test compares with table places at 96 DPI and ends there, so another starting scale
    // would make the last pass meaningless.
    ASSERT_EQ(form_->Dpi(), 96) << "run at 96 DPI";
    const HWND hwnd = form_->Handle();
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
    const RECT work = info.rcWork;
    // The same window goes through all the scales, so each pass starts from what the one before
    // left behind. 96 must stay last: it proves that no rounding has piled up on the way.
    for (const int dpi : {144, 192, 120, 110, 96}) {
        SCOPED_TRACE(dpi);
        // The rectangle the system suggests: the client area scaled, at a place of its choosing.
        RECT suggested{0, 0, ui::ScaleToDpi(197, dpi), ui::ScaleToDpi(672, dpi)};
        // Grows the client rectangle by the caption and borders, which moves its left and top
        // below zero. The next line then puts the outer corner at 300,20.
        ui::AdjustWindowRectForDpi(suggested, style, exStyle, dpi);
        OffsetRect(&suggested, 300 - suggested.left, 20 - suggested.top);
        // The message carries the DPI twice, for x in the low word and for y in the high word, and
        // a pointer to the suggested rectangle. It is sent and not posted because `suggested` is a
        // local variable that must still exist when the window reads it.
        SendMessageA(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        Pump();

        RECT frame{0, 0, 0, 0};
        // Starting from an empty rectangle, what comes out is the frame alone: its width and
        // height are what the caption and borders add to a client area.
        ui::AdjustWindowRectForDpi(frame, style, exStyle, dpi);
        const MonitorSpace monitor{
            {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom},
            {work.left, work.top, work.right, work.bottom},
            dpi};
        // The expected scale and place come from the placement function itself, called with the
        // same monitor and corner, so this part shows that the window applies that rule. The work
        // area checks further down do not depend on the function.
        const MainPlacement expected = PlaceMainWindow(monitor, {frame.right - frame.left, frame.bottom - frame.top},
                                                       PixelPoint{suggested.left, suggested.top}, false);
        // Two different values: WindowDpi() is the DPI of the monitor as the message gave it,
        // Dpi() is the scale chosen for the layout, which may be smaller.
        EXPECT_EQ(form_->WindowDpi(), dpi);
        EXPECT_EQ(form_->Dpi(), expected.Dpi) << "the layout's scale";
        // The client area is 672 high. At 144 DPI that is 1008, which leaves 16 of the 1024 lines
        // for caption and borders, too few. At 120 DPI it is 840 and there is room.
        if (dpi > 120) {
            EXPECT_LT(form_->Dpi(), dpi) << "the window at " << dpi << " DPI is taller than the desktop";
        }
        RECT window{};
        GetWindowRect(hwnd, &window);
        EXPECT_EQ(window.left, expected.At.X);
        EXPECT_EQ(window.top, expected.At.Y);
        EXPECT_GE(window.top, work.top);
        EXPECT_LE(window.bottom, work.bottom) << "the whole window inside the work area";
        EXPECT_LE(window.right, work.right);
        // The client area at the layout's scale in the frame of the monitor's
        // DPI. (Wine draws the frame at its own DPI, which the message does
        // not change: only the outer size is the program's.)
        const PixelSize outer = MainOuterSize(form_->Dpi(), {frame.right - frame.left, frame.bottom - frame.top});
        EXPECT_EQ(window.right - window.left, outer.Width);
        EXPECT_EQ(window.bottom - window.top, outer.Height);
        for (const ButtonLayout& layout : MainButtons) {
            // Read back from the real windows, so a button whose stored layout changed but which
            // was not moved is noticed.
            const RECT place = PlaceInParent(ButtonHandle(layout.Id));
            const RECT at = ScaledPlace(layout.Left, layout.Top, layout.Width, layout.Height, form_->Dpi());
            EXPECT_TRUE(EqualRect(&place, &at))
                << layout.Name << " at " << place.left << "," << place.top << " " << place.right << "," << place.bottom;
            const ui::Button& button = form_->Button(layout.Id);
            // The font must follow the layout's scale and not the monitor's, or captions would
            // outgrow their buttons where the layout had to stay smaller.
            EXPECT_EQ(FontHeight(button.CaptionFont()), -ui::ScaleToDpi(button.FontStyle().pixelHeight, form_->Dpi()))
                << layout.Name;
        }
        const RECT label = PlaceInParent(form_->MouseAreaLabel().Handle());
        const RECT labelAt = ScaledPlace(MouseAreaLabelLayout.Left, MouseAreaLabelLayout.Top,
                                         MouseAreaLabelLayout.Width, MouseAreaLabelLayout.Height, form_->Dpi());
        EXPECT_TRUE(EqualRect(&label, &labelAt)) << "the label";
        EXPECT_EQ(FontHeight(form_->Font()), -ui::ScaleToDpi(11, form_->Dpi()));
    }
    // The last pass was at 96 DPI, so the font of Pow is back at its unscaled 13 pixels.
    EXPECT_EQ(FontHeight(form_->Button(ButtonId::Pow).CaptionFont()), -13);
}

// A change of the work area (the taskbar moved or grew) chooses again: at a
// scale above 96 DPI a window that sticks out of the work area is moved in;
// other setting changes leave it where it stands.
TEST_F(MainWindowTest, AChangeOfTheWorkAreaFitsTheWindowAgain)
{
    FakeTv tv("127.0.61.12");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    Open();
    const HWND hwnd = form_->Handle();
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    // 120 DPI is above 96 and still fits the desktop in height, so the window has a scaled layout
    // and room to be moved about.
    RECT suggested{0, 0, ui::ScaleToDpi(197, 120), ui::ScaleToDpi(672, 120)};
    ui::AdjustWindowRectForDpi(suggested, style, exStyle, 120);
    OffsetRect(&suggested, 300 - suggested.left, 20 - suggested.top);
    SendMessageA(hwnd, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    Pump();
    // Remembered and not assumed to be 120, since the scale is the program's choice; what counts
    // is that it is the same at the end.
    const int scale = form_->Dpi();
    RECT before{};
    GetWindowRect(hwnd, &before);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
    // Pushed down past the work area's bottom (by anything but the program).
    const int height = before.bottom - before.top;
    // Puts the top half a window height above the bottom of the work area, so about half the
    // window hangs below it. SWP_NOSIZE makes the two zero sizes ignored.
    SetWindowPos(hwnd, nullptr, 300, info.rcWork.bottom - height / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The first parameter names the setting that changed. The wallpaper has no effect on the work
    // area, so the window must stay where it was pushed, even though it sticks out.
    SendMessageA(hwnd, WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
    Pump();
    RECT after{};
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.top, info.rcWork.bottom - height / 2) << "another setting moved the window";

    SendMessageA(hwnd, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    Pump();
    GetWindowRect(hwnd, &after);
    // The move is upwards only: the left edge was inside the work area already, and height and
    // scale stay the same.
    EXPECT_EQ(after.left, 300);
    EXPECT_EQ(after.bottom, info.rcWork.bottom) << "moved up just inside the work area";
    EXPECT_EQ(after.bottom - after.top, height);
    EXPECT_EQ(form_->Dpi(), scale);
}

TEST_F(MainWindowTest, TheWindowHasItsSizePlaceCaptionAndFixedFrame)
{
    // The expected top depends on the height of the screen; the tests for 800 and 801 lines at the
    // end of the file show where it changes.
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024) << "run under scripts/with-wine (1280x1024 desktop)";
    FakeTv tv("127.0.61.2");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    Open();

    const HWND hwnd = form_->Handle();
    char className[64] = {};
    GetClassNameA(hwnd, className, static_cast<int>(sizeof className));
    EXPECT_STREQ(className, "TFormBrisvane");
    EXPECT_EQ(GetParent(hwnd), nullptr);
    EXPECT_EQ(WindowText(hwnd), "Brisvane");
    EXPECT_TRUE(IsWindowVisible(hwnd));

    RECT client{};
    GetClientRect(hwnd, &client);
    // These are sizes of the client area, without caption and borders, whereas the 224 and 87
    // below are the corner of the outer window.
    EXPECT_EQ(client.right - client.left, 197);
    EXPECT_EQ(client.bottom - client.top, 672);

    RECT window{};
    GetWindowRect(hwnd, &window);
    EXPECT_EQ(window.left, 224);
    EXPECT_EQ(window.top, 87);

    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    EXPECT_NE(style & WS_CAPTION, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "the user must not be able to resize the remote";
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_CONTEXTHELP, 0);
    // Searches by class alone and returns one window, so a second copy running on the same desktop
    // could be found in its place.
    EXPECT_EQ(FindWindowA("TFormBrisvane", nullptr), hwnd) << "the single-instance key";
}

// ---- the first pairing ----

TEST_F(MainWindowTest, CreationSendsExactlyThePairingHelloToTv1AndPaintsSilver)
{
    FakeTv tv1("127.0.61.3");
    FakeTv tv2("127.0.61.4");
    ASSERT_TRUE(tv1.Listening());
    ASSERT_TRUE(tv2.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv1.Address(), PairingKey1});
    StoreProfile(registry_, 2, {"Den", tv2.Address(), PairingKey2});
    Open();

    const auto requests = tv1.Finish();
    // An ASSERT, because the next lines read the first request and there must be one.
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = PairingHelloBody(PairingKey1);
    // Head and body are compared as one string, so an additional header, a different order or a
    // wrong Content-Length all fail here.
    EXPECT_EQ(requests[0].Raw, PairingHead(tv1.Address(), body.size()) + body);
    EXPECT_TRUE(tv2.Finish().empty());
    // Attempts are counted at the connector, where failed ones appear too. Together with the empty
    // list of TV 2 this shows that opening the window tries one connection and no more.
    EXPECT_EQ(connector_.Attempts().size(), 1u);

    EXPECT_EQ(form_->Colour(), Silver);
    // Colour() is the value the form holds. The colour on show is checked separately, since a form
    // could change its value without repainting.
    EXPECT_EQ(ShownColour(), Silver) << DescribeShownColours();
    EXPECT_TRUE(form_->Controller().Paired());
    EXPECT_EQ(form_->Controller().ActiveTv(), 1);
    EXPECT_TRUE(form_->Button(ButtonId::TV1).FontStyle().bold);
    EXPECT_FALSE(form_->Button(ButtonId::TV2).FontStyle().bold);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MainWindowTest, CreationWithNoTelevisionListeningPaintsRed)
{
    StoreProfile(registry_, 1, {"Lounge", "127.0.61.5", PairingKey1}); // nobody listens here
    Open();

    EXPECT_EQ(form_->Colour(), Red);
    EXPECT_EQ(ShownColour(), Red) << DescribeShownColours();
    EXPECT_FALSE(form_->Controller().Paired());
    // The failed pairing does not undo the choice: TV 1 stays active and bold, and only Paired()
    // and the colour tell of the failure.
    EXPECT_EQ(form_->Controller().ActiveTv(), 1);
    EXPECT_TRUE(form_->Button(ButtonId::TV1).FontStyle().bold);
    ASSERT_EQ(connector_.Attempts().size(), 1u);
    EXPECT_EQ(connector_.Attempts()[0].Host, "127.0.61.5");
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(Errors().empty()) << "a failed request is never reported in words";
}

// Every part of the window that shows its colour (the label strip and the gaps
// between buttons included) changes with the link state, both ways, with no
// repaint but the program's own.
TEST_F(MainWindowTest, TheWholeWindowShowsTheLinkStateBothWays)
{
    // Kept apart from the FakeTv because the profile needs the address before the television
    // exists.
    const std::string address = "127.0.61.40";
    StoreProfile(registry_, 1, {"Lounge", address, PairingKey1});
    Open(); // nobody listens yet
    ASSERT_EQ(form_->Colour(), Red);
    EXPECT_EQ(ShownColour(), Red) << DescribeShownColours();

    // On the heap so that the television can appear after the window has opened and go away before
    // the test ends.
    auto tv = std::make_unique<FakeTv>(address);
    ASSERT_TRUE(tv->Listening());
    // Any button that sends a request would do. The window has to send something before its colour
    // can follow the new state of the set.
    Click(ButtonId::VolUp);
    Pump();
    ASSERT_EQ(form_->Colour(), Silver);
    EXPECT_EQ(ShownColour(), Silver) << "after success: " << DescribeShownColours();

    // Destroying the FakeTv leaves nobody on the address, so the next click cannot get through.
    tv.reset(); // the set goes off
    Click(ButtonId::VolUp);
    Pump();
    ASSERT_EQ(form_->Colour(), Red);
    EXPECT_EQ(ShownColour(), Red) << "after failure: " << DescribeShownColours();
}

// Captions follow the system's window-text colour (a custom or high-contrast
// scheme), at once when the scheme changes; Pow keeps its red.
TEST_F(MainWindowTest, CaptionsAreDrawnInTheSystemsWindowTextColour)
{
    FakeTv tv("127.0.61.41");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    Open();

    // Whether a colour shows somewhere inside a button's face, clear of its frame.
    const auto faceShows = [this](ButtonId id, COLORREF colour) {
        const HWND button = ButtonHandle(id);
        RECT face{};
        GetClientRect(button, &face);
        HDC dc = GetDC(button);
        bool found = false;
        // A margin of 6 pixels on each side keeps the frame out. Vol+ is 57 by 45, so columns 6 to
        // 50 and rows 6 to 38 are searched. The colour must match exactly; a pixel blended at the
        // edge of a letter does not count.
        for (LONG y = face.top + 6; y < face.bottom - 6 && !found; ++y) {
            for (LONG x = face.left + 6; x < face.right - 6 && !found; ++x) found = GetPixel(dc, x, y) == colour;
        }
        ReleaseDC(button, dc);
        return found;
    };

    const int element = COLOR_WINDOWTEXT;
    // SetSysColors changes the colour for the whole session and not just for this program, so the
    // old value is kept and put back at the end.
    const COLORREF original = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF blue = RGB(0, 0, 255);
    // The last ASSERT of this test. The checks after it are EXPECTs, so a failing one does not
    // leave the test before the colour is restored.
    ASSERT_TRUE(SetSysColors(1, &element, &blue));
    Pump();
    EXPECT_TRUE(faceShows(ButtonId::VolUp, blue)) << "Vol+";
    EXPECT_TRUE(faceShows(ButtonId::B5, blue)) << "5";
    EXPECT_TRUE(faceShows(ButtonId::TV1, blue)) << "the TV button";
    // Finding blue is not enough: some letters could be repainted and others left in the old
    // colour.
    EXPECT_FALSE(faceShows(ButtonId::VolUp, RGB(0, 0, 0))) << "Vol+ still has black";
    EXPECT_TRUE(faceShows(ButtonId::Pow, Red));
    EXPECT_FALSE(faceShows(ButtonId::Pow, blue));
    SetSysColors(1, &element, &original);
    Pump();
}

// ---- choosing a television ----

class ChoosingTvTest : public MainWindowTest {
protected:
    // The order matters: both televisions listen before the window opens, because opening it
    // already sends the pairing hello to TV 1. If an ASSERT fails here, the test body is not run.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(tv1_.Listening());
        ASSERT_TRUE(tv2_.Listening());
        StoreProfile(registry_, 1, {"Lounge", tv1_.Address(), PairingKey1});
        StoreProfile(registry_, 2, {"Den", tv2_.Address(), PairingKey2});
        Open();
        // Waits until the hello of the opening has arrived, so that it is counted before the
        // clicks of the test. Each test below therefore starts with one request at TV 1 and none
        // at TV 2.
        ASSERT_TRUE(tv1_.WaitForRequests(1));
    }

    // A right click on a button, as the system reports it, with a watcher that
    // closes whatever menu it opens.
    bool RightClick(ButtonId id, bool byMouse = false)
    {
        // Screen coordinates, which WM_CONTEXTMENU expects. The mouse messages below take
        // coordinates inside the button, hence the plain 5,5 there.
        RECT r{};
        GetWindowRect(ButtonHandle(id), &r);
        // Must exist before the messages are handled: an open menu runs a message loop of its own,
        // and Pump() would not return until something closes it.
        MenuCloser closer(form_->Handle());
        if (byMouse) {
            // The press and release; the system makes the context message of the release.
            PostMessageA(ButtonHandle(id), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
            PostMessageA(ButtonHandle(id), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
        } else {
            PostMessageA(ButtonHandle(id), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ButtonHandle(id)),
                         MAKELPARAM(r.left + 5, r.top + 5));
        }
        Pump();
        closer.Stop();
        // Asked after Stop(), when the watcher has finished and its answer can no longer change.
        return closer.Opened();
    }

    // Call this last: it finishes both televisions to read their requests. TV 1 must have just the
    // hello from the opening and TV 2 just the one from the click, so a second pairing or a stray
    // command fails here.
    void ExpectTv2Active()
    {
        EXPECT_EQ(form_->Controller().ActiveTv(), 2);
        EXPECT_TRUE(form_->Controller().Paired());
        EXPECT_FALSE(form_->Button(ButtonId::TV1).FontStyle().bold);
        EXPECT_TRUE(form_->Button(ButtonId::TV2).FontStyle().bold);
        EXPECT_EQ(Describe(tv1_.Finish()), std::vector<std::string>{"hello " + std::string(PairingKey1)});
        EXPECT_EQ(Describe(tv2_.Finish()), std::vector<std::string>{"hello " + std::string(PairingKey2)});
    }

    // Members are built before SetUp() runs, so SetUp() can check that they listen and write their
    // addresses into the profiles.
    FakeTv tv1_{"127.0.61.6"};
    FakeTv tv2_{"127.0.61.7"};
};

TEST_F(ChoosingTvTest, ClickOnTv2MakesItActiveAndPairsWithIt)
{
    Click(ButtonId::TV2);
    ExpectTv2Active();
}

TEST_F(ChoosingTvTest, ClickOnTheActiveTvPairsAgainAndKeepsTheFonts)
{
    Click(ButtonId::TV1);
    EXPECT_EQ(form_->Controller().ActiveTv(), 1);
    EXPECT_TRUE(form_->Button(ButtonId::TV1).FontStyle().bold);
    EXPECT_FALSE(form_->Button(ButtonId::TV2).FontStyle().bold);
    const std::string hello = "hello " + std::string(PairingKey1);
    // Two hellos: one from the opening and one from the click. The outer parentheses keep the
    // macro from taking the comma in the list as a separator between its arguments.
    EXPECT_EQ(Describe(tv1_.Finish()), (std::vector<std::string>{hello, hello}));
    EXPECT_TRUE(tv2_.Finish().empty());
}

TEST_F(ChoosingTvTest, RightClickOnTv2MakesItActivePairsAndOpensTheMenu)
{
    EXPECT_TRUE(RightClick(ButtonId::TV2));
    ExpectTv2Active(); // closing the menu without a choice leaves TV 2 active
    EXPECT_FALSE(Terminated());
}

TEST_F(ChoosingTvTest, RightButtonPressAndReleaseOnTv2DoTheSame)
{
    EXPECT_TRUE(RightClick(ButtonId::TV2, true));
    ExpectTv2Active();
}

TEST_F(ChoosingTvTest, RightClickOnPowerOpensTheMenuAndChangesNothing)
{
    EXPECT_TRUE(RightClick(ButtonId::Pow));
    EXPECT_EQ(form_->Controller().ActiveTv(), 1);
    EXPECT_TRUE(form_->Button(ButtonId::TV1).FontStyle().bold);
    EXPECT_FALSE(form_->Button(ButtonId::TV2).FontStyle().bold);
    // The one request is the hello from the opening, so the right click sent neither a power
    // command nor another pairing.
    EXPECT_EQ(tv1_.Finish().size(), 1u);
    EXPECT_TRUE(tv2_.Finish().empty());
    EXPECT_FALSE(Terminated());
}

TEST_F(ChoosingTvTest, RightClickOnOtherKeypadButtonsOpensNoMenuAndSendsNothing)
{
    // With a left click these buttons belong to the keypad or the menus of the set. The requests
    // are counted once after the loop, so a button that sent something would be noticed but not
    // named.
    for (const ButtonId id : {ButtonId::B5, ButtonId::VolUp, ButtonId::Settings, ButtonId::App}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_FALSE(RightClick(id));
    }
    EXPECT_EQ(form_->Controller().ActiveTv(), 1);
    EXPECT_EQ(tv1_.Finish().size(), 1u);
    EXPECT_TRUE(tv2_.Finish().empty());
}

// ---- a broken stored setting ----

TEST_F(MainWindowTest, AStoredValueOfAWrongTypeShowsTheErrorAndTheWindowComesUpAsDesigned)
{
    FakeTv tv("127.0.61.8");
    ASSERT_TRUE(tv.Listening());
    StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
    StoreProfile(registry_, 2, {"Den", tv.Address(), PairingKey2});
    // Has to come after StoreProfile(), which writes the profile this value is then put into. The
    // rest of both profiles stays usable and the television listens, so a pairing attempted in
    // spite of the error would be seen.
    registry_.SetValue(SettingsKeyPath, "TV1_IP", {RegistryType::Dword, {0x7F, 0, 0, 1}});
    Open();

    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].Text, "Invalid data type for 'TV1_IP'");
    EXPECT_EQ(Errors()[0].Caption, "app_window_test"); // this test program's file name

    ASSERT_NE(form_->Handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    // The designed captions, not "Lounge" and "Den": one bad value keeps the names of both
    // profiles off the buttons, though the names themselves are in order.
    EXPECT_EQ(WindowText(ButtonHandle(ButtonId::TV1)), "TV1-47");
    EXPECT_EQ(WindowText(ButtonHandle(ButtonId::TV2)), "TV2-27");
    EXPECT_FALSE(form_->Button(ButtonId::TV1).FontStyle().bold);
    EXPECT_FALSE(form_->Button(ButtonId::TV2).FontStyle().bold);
    // 0 stands for no television chosen, so neither TV button is bold.
    EXPECT_EQ(form_->Controller().ActiveTv(), 0);
    EXPECT_FALSE(form_->Controller().Paired());
    EXPECT_EQ(form_->Colour(), Silver);
    RECT window{};
    GetWindowRect(form_->Handle(), &window);
    EXPECT_EQ(window.left, 224);
    EXPECT_EQ(window.top, 87);
    EXPECT_TRUE(connector_.Attempts().empty());
    EXPECT_TRUE(tv.Finish().empty());

    // The hook was installed before the settings failed: the wheel is taken.
    // With no TV chosen it goes out to no address and fails.
    PostMessageA(GetFocus(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    Pump();
    // Red is the proof that the wheel was taken: the window was silver just before, and a message
    // nobody handled would have left it so.
    EXPECT_EQ(form_->Colour(), Red);
    EXPECT_TRUE(tv.Finish().empty());
}

// ---- the error box's words ----

TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt)
{
    // What counts is the last character against the full stop, 0x2E. The quote (0x27), "!" (0x21),
    // ")" (0x29) and "," (0x2C) come before it and add nothing; "/" (0x2F), digits and letters
    // come after it and get one. The byte 0xE9 must count as 233: as a signed char it would be -23
    // and sort before the full stop. An empty message has no last character and stays empty.
    const struct {
        const char* Message;
        const char* Shown;
    } cases[] = {
        {"Invalid data type for 'TV1_IP'", "Invalid data type for 'TV1_IP'"},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"abc", "abc."},
        {"Failed to set data for 'TV2_PASS'", "Failed to set data for 'TV2_PASS'"},
        {"value 7", "value 7."},
        {"path/", "path/."},
        {"a,", "a,"},
        {"", ""},
        {"caf\xE9", "caf\xE9."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::Application::ErrorBoxText(c.Message), c.Shown) << c.Message;
    }
}

TEST(ErrorBoxCaption, IsTheFileNameCutAtItsFirstDotWithEveryCharacterAfterTheFirstInLowerCase)
{
    // The directory goes first and the cut at the dot second, so the dot in "C:\\x.y" does no
    // harm. "brisVane.v2.exe" is cut to "brisVane" and then becomes "brisvane". A name without a
    // dot is taken whole.
    const struct {
        const char* Path;
        const char* Title;
    } cases[] = {
        {"C:\\x\\BRISVANE.EXE", "Brisvane"},        {"C:\\Program Files\\Tamrock\\Brisvane.exe", "Brisvane"},
        {"D:\\tools\\brisVane.v2.exe", "brisvane"}, // the first character keeps its case
        {"Z:\\build\\MyRemote", "Myremote"},        {"remote.exe", "remote"},
        {"C:\\x.y\\BRISVANE.EXE", "Brisvane"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::Application::TitleFromModulePath(c.Path), c.Title) << c.Path;
    }
}

} // namespace
} // namespace brisvane::test

namespace brisvane::test {
namespace {

// The monitor rule needs desktops of other heights: CTest runs each height's
// tests (MonitorOf<height>Pixels) in a session of its own (see CMakeLists.txt),
// which names its height in BRISVANE_DESKTOP_HEIGHT, and leaves them out of the
// other runs. There a desktop of another height is a failure of the session;
// run by hand outside such a session, they are skipped.
class SmallMonitorTest : public MainWindowTest {
protected:
    // False when the test is to be skipped; fails the test in a session made
    // for `screenHeight` whose desktop has another height.
    static bool OnDesktopOfHeight(int screenHeight)
    {
        // Null when the variable is not set, as in a run by hand, so it is tested before atoi
        // reads it. Text that is not a number gives 0, which matches no height asked for.
        const char* session = std::getenv("BRISVANE_DESKTOP_HEIGHT");
        const bool madeForIt = session != nullptr && std::atoi(session) == screenHeight;
        const int actual = GetSystemMetrics(SM_CYSCREEN);
        if (madeForIt) {
            // Records the failure and goes on, so that the function can still return false.
            // Callers tell this case from a plain skip by HasFailure().
            EXPECT_EQ(actual, screenHeight)
                << "the session was made for a desktop " << screenHeight << " pixels high and has one of " << actual;
            return actual == screenHeight;
        }
        return false;
    }

    // Opens the window with a valid profile and checks its top edge. The skip and the ASSERT leave
    // only this function and not the test that called it, so a test should do nothing after this
    // call.
    void OpenAndExpectTop(int screenHeight, int expectedTop)
    {
        if (!OnDesktopOfHeight(screenHeight)) {
            // Skipping is for the case without a failure; in a session whose desktop has the wrong
            // height the test must end as failed.
            if (!HasFailure()) GTEST_SKIP() << "needs a session with a desktop " << screenHeight << " pixels high";
            return;
        }
        FakeTv tv("127.0.61.9");
        ASSERT_TRUE(tv.Listening());
        StoreProfile(registry_, 1, {"Lounge", tv.Address(), PairingKey1});
        Open();
        RECT window{};
        GetWindowRect(form_->Handle(), &window);
        EXPECT_EQ(window.top, expectedTop);
        EXPECT_EQ(window.left, 224) << "the left edge never moves";
        RECT client{};
        GetClientRect(form_->Handle(), &client);
        // On a low screen the window is moved and not made smaller.
        EXPECT_EQ(client.bottom - client.top, 672);
    }
};

// A class for each height, because CTest picks the tests of a session by this name. A new height
// needs its own class and its own session.
class MonitorOf800Pixels : public SmallMonitorTest {};
class MonitorOf801Pixels : public SmallMonitorTest {};

TEST_F(MonitorOf800Pixels, TheWindowOpensAtTop8)
{
    // With the test for 801 lines this fixes the limit to the pixel: at 800 lines the window opens
    // at 8, and one line more leaves it at 87.
    OpenAndExpectTop(800, 8);
}

TEST_F(MonitorOf801Pixels, TheWindowKeepsTop87)
{
    OpenAndExpectTop(801, 87);
}

TEST_F(MonitorOf800Pixels, WithAWrongStoredTypeTheDesignedTopIsKept)
{
    // The check is repeated here because this test opens the window itself: OpenAndExpectTop()
    // would store a valid profile.
    if (!OnDesktopOfHeight(800)) {
        if (!HasFailure()) GTEST_SKIP() << "needs a session with a desktop 800 pixels high";
        return;
    }
    registry_.SetValue(SettingsKeyPath, "TV1_IP", {RegistryType::Dword, {1, 0, 0, 0}});
    Open();
    ASSERT_EQ(Errors().size(), 1u);
    RECT window{};
    GetWindowRect(form_->Handle(), &window);
    // With sound settings this same desktop gives 8. When reading the settings fails, the window
    // is not moved up and stays at its designed place.
    EXPECT_EQ(window.top, 87);
}

} // namespace
} // namespace brisvane::test
