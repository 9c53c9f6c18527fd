// The touch pad on its own: no main window, no socket, a host that records
// the commands the pad asks for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mousearea/MouseAreaForm.h"
#include "support/window/WindowHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

constexpr POINT FreeArea = PadFreeArea;

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

// Stands in for the remote: whether its link is paired, and a list of the
// commands the pad posted ("kind code x,y"), read on the GUI thread.
class FakePadHost final : public PadHost {
public:
    [[nodiscard]] bool PadPaired() const override { return Paired; }
    void PostPadCommand(const TvCommand& command) override
    {
        Commands.push_back(std::string(NameOf(command.Kind)) + " " + std::to_string(command.Code) + " " +
                           std::to_string(command.X) + "," + std::to_string(command.Y));
    }

    bool Paired = false;
    Strings Commands;
};

class PadFormTest : public ::testing::Test {
protected:
    void SetUp() override { host_.Paired = true; }

    // Makes a pad of `colour`, puts it at a known place and runs it modally while
    // `script` drives it.
    void Run(COLORREF colour, const std::function<void(HWND)>& script)
    {
        pad_ = std::make_unique<TFormMouseArea>(nullptr, colour, host_);
        pad_->SetBounds(Place.left, Place.top, Place.right - Place.left, Place.bottom - Place.top);
        DriveModal(
            gui_, [this] { result_ = pad_->ShowModal(); }, "TFormMouseArea", script);
    }

    Strings Commands()
    {
        return gui_.Get([this] { return host_.Commands; }).value_or(Strings{"(no answer)"});
    }

    // Puts the pointer from the GUI thread and holds that thread until the
    // warp has settled (see Remote::MovePointer).
    bool MovePointer(int x, int y)
    {
        return gui_.Get([x, y] { return SettlePointerAt({x, y}); }).value_or(false);
    }

    // Moves the pointer; true once the pad has read it there.
    bool MoveMouseAndWait(POINT to)
    {
        if (!MovePointer(to.x, to.y)) return false;
        return WaitUntil([&] {
            return gui_.Get([this] { return pad_->Controller().LastCursorPos; }) == ScreenPoint{to.x, to.y};
        });
    }

    static constexpr RECT Place{200, 150, 600, 550};
    ui::Application application_; // made first, gone last: it outlives the window
    GuiThread gui_;
    FakePadHost host_;
    std::unique_ptr<TFormMouseArea> pad_;
    int result_ = -1;
};

TEST_F(PadFormTest, TakesTheColourItIsGivenAndHasNoOwnerWithoutAMainWindow)
{
    for (COLORREF colour : {ui::ColourSilver, ui::ColourRed}) {
        struct Seen {
            COLORREF Colour = 0;
            HWND Owner = nullptr;
            COLORREF Pixel = 0;
        };
        std::optional<Seen> seen;
        Run(colour, [&](HWND window) {
            seen = gui_.Get([window] {
                Seen s;
                s.Colour = ui::Form::FromHandle(window)->Colour();
                s.Owner = GetWindow(window, GW_OWNER);
                RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
                HDC dc = GetDC(window);
                s.Pixel = GetPixel(dc, FreeArea.x, FreeArea.y);
                ReleaseDC(window, dc);
                return s;
            });
            PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
        });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->Colour, colour);
        EXPECT_EQ(seen->Pixel, colour) << "the pad's free area on screen";
        EXPECT_EQ(seen->Owner, nullptr);
        EXPECT_EQ(result_, ui::ModalResultCancel) << "a right press closes the pad";
        EXPECT_EQ(Commands(), Strings{});
    }
}

TEST_F(PadFormTest, ClicksAndDoubleClicksReachTheHostAsCommands)
{
    std::optional<bool> clickPending;
    Run(ui::ColourSilver, [&](HWND window) {
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, At(FreeArea));
        PostMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
        EXPECT_TRUE(WaitUntil([&] { return Commands().size() >= 1; }));
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, At(FreeArea));
        PostMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
        PostMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, At(FreeArea));
        PostMessageA(window, WM_LBUTTONUP, 0, At(FreeArea));
        EXPECT_TRUE(WaitUntil([&] { return Commands().size() >= 2; }));
        // With the click timer off no click can follow.
        clickPending = gui_.Get([this] { return pad_->ClickTimer().Enabled(); });
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(clickPending, std::optional<bool>(false));
    // Only moves may come from the pointer settling; clicks are exact.
    Strings gestures;
    for (const std::string& command : host_.Commands) {
        if (command.rfind("move ", 0) != 0) gestures.push_back(command);
    }
    EXPECT_EQ(gestures, Strings({"click 0 0,0", "drag 1 0,0"}));
}

TEST_F(PadFormTest, TracksThePointerFromWhereItWasAtShowOnlyWhileTheLinkIsPaired)
{
    const POINT centre{(Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2};
    ASSERT_TRUE(MovePointer(centre.x, centre.y));
    std::optional<ScreenPoint> atShow;
    Strings pairedMoves;
    Strings unpairedMoves;
    Run(ui::ColourSilver, [&](HWND window) {
        atShow = gui_.Get([this] { return pad_->Controller().LastCursorPos; });
        // Settle, then one known step while paired, one while not; the pad has
        // read a step once its last position is there.
        EXPECT_TRUE(MoveMouseAndWait({centre.x + 1, centre.y}));
        gui_.Run([this] { host_.Commands.clear(); });
        EXPECT_TRUE(MoveMouseAndWait({centre.x + 11, centre.y - 3}));
        pairedMoves = Commands();
        gui_.Run([this] {
            host_.Paired = false;
            host_.Commands.clear();
        });
        EXPECT_TRUE(MoveMouseAndWait({centre.x - 4, centre.y + 8}));
        unpairedMoves = Commands();
        PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, At(FreeArea));
    });
    ASSERT_TRUE(atShow.has_value());
    EXPECT_EQ(*atShow, (ScreenPoint{centre.x, centre.y})) << "the pad reads the pointer when it is shown";
    ASSERT_FALSE(pairedMoves.empty());
    EXPECT_EQ(pairedMoves, Strings{"move 0 10,-3"});
    EXPECT_EQ(unpairedMoves, Strings{}) << "an unpaired link sends no movement";
}

// A tick can run before the pad is shown (inside a failing cursor request, when
// pending messages run): it must measure from where the pointer was when the
// pad was made, not from the screen's corner.
TEST_F(PadFormTest, ATickBeforeThePadIsShownMeasuresFromWhereThePointerWasWhenItWasMade)
{
    const POINT centre{(Place.left + Place.right) / 2, (Place.top + Place.bottom) / 2};
    ASSERT_TRUE(MovePointer(centre.x, centre.y));
    struct Seen {
        ScreenPoint Last;
        Strings Commands;
    };
    const std::optional<Seen> seen = gui_.Get([this] {
        TFormMouseArea pad(nullptr, ui::ColourSilver, host_);
        pad.SetBounds(Place.left, Place.top, Place.right - Place.left, Place.bottom - Place.top);
        Seen s;
        s.Last = pad.Controller().LastCursorPos;
        pad.tmrCheckMousePosTimer(); // the pointer has not moved since
        s.Commands = host_.Commands;
        return s;
    });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->Last, (ScreenPoint{centre.x, centre.y}));
    EXPECT_EQ(seen->Commands, Strings{}) << "no move from (0,0) to where the pointer rests";
}

} // namespace
} // namespace brisvane::test
