// The TV menu's input macro and show-key command, and the settings dialog,
// under Wine against a fake television and an in-memory registry.
#include <gtest/gtest.h>

#include "settings/SettingsForm.h"
#include "settings/SettingsStore.h"
#include "support/window/OpenForms.h"
#include "support/window/RemoteHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

// Checks the TV menu's commands and the settings dialog as the main window opens it, down to the
// requests the television gets and the bytes in the registry. Begin starts the remote and notes
// how many requests and writes there are, so Sent and NewWrites tell only what came later. While
// OpenSettings holds the GUI thread in the dialog, the script on a helper thread looks at controls
// through Gui() and posts its input. Text gives the bytes expected for a stored string: its
// characters and a zero, so an empty name is one zero byte.
ByteString Text(const std::string& text)
{
    ByteString bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

class TvMenuTest : public ::testing::Test {
protected:
    // Has to come first in a test, as remote_ is null until then.
    void Begin(const char* address)
    {
        remote_ = std::make_unique<Remote>(address);
        remote_->Start();
        // Both counts are taken after Start, so the requests and writes of starting up are not put
        // down to the test.
        before_ = remote_->RequestCount();
        writesBefore_ = remote_->Registry().Writes().size();
    }

    // Opens the dialog as the TV menu does (inside the application's guard).
    void OpenSettings(const std::function<void(HWND)>& script)
    {
        // Returns only when the dialog has gone, so a test can check the outcome right after the
        // call.
        remote_->DriveModal([this] { ui::Application::Instance().Guard([this] { remote_->Form().OpenSettings(); }); },
                            "TFormSettings", script);
    }

    // Runs on the GUI thread; the value or a failure.
    template <typename F>
    auto OnGui(F&& f)
    {
        auto result = remote_->Gui().Get(std::forward<F>(f));
        EXPECT_TRUE(result.has_value()) << "the GUI thread did not answer";
        // When there was no answer the test has already failed above; a default value lets it go
        // on instead of reading an empty optional. The task's result type must therefore be
        // default constructible.
        return result.value_or(decltype(f()){});
    }

    // The dialog while the main window has it open, empty otherwise.
    [[nodiscard]] static TFormSettings* Dialog() { return FindOpenForm<TFormSettings>(); }

    std::size_t NewWrites() const { return remote_->Registry().Writes().size() - writesBefore_; }
    Strings Sent() const { return Describe(remote_->RequestsFrom(before_)); }

    std::unique_ptr<Remote> remote_;
    std::size_t before_ = 0;
    std::size_t writesBefore_ = 0;
};

TEST_F(TvMenuTest, TvInputMacroSendsFiveKeysEachAfterItsWait)
{
    Begin("127.0.42.1");
    remote_->Form().pmInputClick(MenuItem::TvInput);
    // The count includes the requests from before the macro, hence before_ plus the five keys.
    EXPECT_TRUE(remote_->Tv().WaitForRequests(before_ + 5));
    const auto sent = remote_->RequestsFrom(before_);
    // An ASSERT, because the lines below index into sent and pair each gap with a wait.
    ASSERT_EQ(Describe(sent), Strings({"key 412", "key 47", "key 27", "key 47", "key 20"}));
    EXPECT_EQ(sent[0].Raw, ExpectedWire("127.0.42.1", "/udap/api/command", KeyInputBody(412)));
    // waits[i - 1] is the pause before key i: 1200 ms before the first "key 47", 2200 ms before
    // "key 27". The first key has none to check.
    constexpr int waits[] = {1200, 2200, 700, 1200};
    // A gap may measure slightly short: for a wait of 1200 ms, 1195 still passes and 1194 fails.
    constexpr int clockSlackMs = 5;
    for (std::size_t i = 1; i < sent.size(); ++i) {
        // Measured from the last piece of the previous answer to the next connection, so the time
        // the television took to answer does not count as waiting.
        const auto gap = std::chrono::duration_cast<milliseconds>(sent[i].Accepted - sent[i - 1].LastAnswerPiece);
        EXPECT_GE(gap.count(), waits[i - 1] - clockSlackMs) << "before key " << i;
        // The upper bound is loose, 4200 ms for a wait of 1200, to leave room for a slow machine.
        EXPECT_LT(gap.count(), waits[i - 1] + 3000) << "before key " << i;
    }
}

TEST_F(TvMenuTest, GetTvPasswordSendsOnlyTheShowKeyRequestAlsoWhenNotPaired)
{
    Begin("127.0.42.2");
    // The paired pass has to come first: the second one unpairs the link and nothing pairs it
    // again.
    for (bool paired : {true, false}) {
        // A fresh start for each pass, so the first pass's request is not counted in the second.
        const std::size_t from = remote_->RequestCount();
        if (!paired) remote_->Form().Controller().Link().Unpair(); // paired since the start
        ASSERT_EQ(remote_->Form().Controller().Paired(), paired);
        remote_->Form().GetTVpassClick();
        EXPECT_TRUE(remote_->Tv().WaitForRequests(from + 1));
        // The click ran here, on the GUI thread; whatever it queued runs now.
        ui::Application::Instance().ProcessMessages();
        const auto sent = remote_->RequestsFrom(from);
        ASSERT_EQ(sent.size(), 1u) << "paired " << paired;
        EXPECT_EQ(sent[0].Raw, ExpectedWire("127.0.42.2", "/udap/api/pairing", ShowKeyBody()));
        // Asking for the key must neither drop a pairing nor make one.
        EXPECT_EQ(remote_->Form().Controller().Paired(), paired);
    }
}

// Holds copies of the texts, so they can be compared after the dialog and its controls have gone.
struct Fields {
    std::string Name1, Name2, Ip1, Ip2, Key1, Key2;
};

// Reads live controls, so it is called on the GUI thread. Without a dialog it gives six empty
// texts, which match none of the stored values.
Fields ReadFields(const TFormSettings* dialog)
{
    if (dialog == nullptr) return {};
    const auto& d = *dialog;
    return {d.edTV1NAME->Text(), d.edTV2NAME->Text(), d.edTV1IP->Text(),
            d.edTV2IP->Text(),   d.edTV1PASS->Text(), d.edTV2PASS->Text()};
}

TEST_F(TvMenuTest, DialogShowsTheStoredValuesWithTheKeysMaskedAndItsLayout)
{
    Begin("127.0.42.3");
    // Everything is gathered while the dialog is open, since the checks run after it has closed
    // and its handles are dead.
    struct Seen {
        Fields Values;
        bool Masked = false;
        RECT Client{}, Outer{};
        LONG_PTR Style = 0, ExStyle = 0;
        std::string Caption;
        std::vector<RECT> Places;
        std::vector<HWND> TabOrder;
        std::vector<HWND> Expected;
        std::string Note;
        RECT NotePlace{};
        bool NoteVisible = false;
        RECT NoteText{}; // the note's text as drawn in its font, wrapped at its width
    };
    Seen seen;
    HWND dialog = nullptr;
    OpenSettings([&](HWND window) {
        dialog = window;
        seen = OnGui([&] {
            Seen s;
            s.Values = ReadFields(Dialog());
            auto& d = *Dialog();
            // Starts true and falls to false if either key field lacks the password style or has
            // no masking character.
            s.Masked = true;
            for (ui::Edit* key : {d.edTV1PASS, d.edTV2PASS}) {
                s.Masked = s.Masked && (GetWindowLongPtrA(key->Handle(), GWL_STYLE) & ES_PASSWORD) != 0 &&
                           SendMessageA(key->Handle(), EM_GETPASSWORDCHAR, 0, 0) != 0;
            }
            GetClientRect(window, &s.Client);
            GetWindowRect(window, &s.Outer);
            s.Style = GetWindowLongPtrA(window, GWL_STYLE);
            s.ExStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
            char text[64] = {};
            GetWindowTextA(window, text, sizeof text);
            s.Caption = text;
            // This order, Ok, Cancel, names, addresses, keys, serves twice: for the places
            // compared below and for the expected tab order.
            s.Expected = {d.btOk->Handle(),    d.btCancel->Handle(), d.edTV1NAME->Handle(), d.edTV2NAME->Handle(),
                          d.edTV1IP->Handle(), d.edTV2IP->Handle(),  d.edTV1PASS->Handle(), d.edTV2PASS->Handle()};
            for (HWND control : s.Expected) s.Places.push_back(ui::Control::FromHandle(control)->Place());
            s.Note = d.lblAddressNote->Caption();
            s.NotePlace = d.lblAddressNote->Place();
            s.NoteVisible = IsWindowVisible(d.lblAddressNote->Handle()) != FALSE;
            const HDC dc = GetDC(d.lblAddressNote->Handle());
            const auto font = reinterpret_cast<HFONT>(SendMessageA(d.lblAddressNote->Handle(), WM_GETFONT, 0, 0));
            // A control that was given no font answers WM_GETFONT with null, so a stock font is
            // measured instead.
            const HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
            // The width is fixed to the note's and the height starts at 0, for DrawTextA to fill
            // in.
            s.NoteText = {0, 0, s.NotePlace.right - s.NotePlace.left, 0};
            // With DT_CALCRECT nothing is drawn. The rectangle's bottom grows to the height of the
            // wrapped text, and its right edge moves out only when a single word is wider than the
            // note.
            DrawTextA(dc, s.Note.c_str(), static_cast<int>(s.Note.size()), &s.NoteText,
                      DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
            // The earlier font goes back into the device context before it is released.
            SelectObject(dc, old);
            ReleaseDC(d.lblAddressNote->Handle(), dc);
            // The first entry is the focus at opening, before any Tab.
            s.TabOrder.push_back(GetFocus());
            return s;
        });
        // Tab walks the fields in their order and comes back to Ok.
        for (int i = 0; i < 8; ++i) {
            // Asked anew in each round, because the key has to go to the control that has the
            // focus now.
            const HWND focus = *remote_->Gui().Get([] { return GetFocus(); });
            PostKeyPress(focus, VK_TAB);
            // One more round trip to the GUI thread before the focus is read, to give it time to
            // handle the posted Tab.
            remote_->Gui().Run([] {});
            seen.TabOrder.push_back(*remote_->Gui().Get([] { return GetFocus(); }));
        }
        PostKeyPress(window, VK_ESCAPE);
    });
    // The modal call has returned, so both the form object and its window must be gone.
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(seen.Values.Name1, "Lounge");
    EXPECT_EQ(seen.Values.Name2, "Kitchen");
    EXPECT_EQ(seen.Values.Ip1, "127.0.42.3");
    EXPECT_EQ(seen.Values.Ip2, "127.0.0.254");
    EXPECT_EQ(seen.Values.Key1, "246810");
    EXPECT_EQ(seen.Values.Key2, "135791");
    EXPECT_TRUE(seen.Masked) << "a pairing key field shows its text";
    EXPECT_EQ(seen.Caption, "Settings");
    // Wider than the fields need, for the note beside the addresses.
    EXPECT_EQ(seen.Client.right, 332);
    EXPECT_EQ(seen.Client.bottom, 221);
    EXPECT_EQ(seen.Outer.left, 232);
    EXPECT_EQ(seen.Outer.top, 230);
    EXPECT_NE(seen.ExStyle & WS_EX_TOOLWINDOW, 0);
    EXPECT_NE(seen.Style & WS_SYSMENU, 0) << "the close box";
    // None of the three bits may be set: the dialog cannot be resized, minimised or maximised.
    EXPECT_EQ(seen.Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // Left, top, right and bottom, in the order of Expected. The first is Ok: 91 - 16 = 75 wide
    // and 209 - 184 = 25 high. Numbers 4 and 5 are the address fields, which the note is measured
    // against below.
    const RECT places[] = {{16, 184, 91, 209}, {112, 184, 187, 209}, {72, 8, 193, 29},    {72, 32, 193, 53},
                           {72, 64, 193, 85},  {72, 88, 193, 109},   {72, 120, 193, 141}, {72, 144, 193, 165}};
    // An ASSERT, so the loop cannot index past the end of either list.
    ASSERT_EQ(seen.Places.size(), std::size(places));
    for (std::size_t i = 0; i < std::size(places); ++i) {
        EXPECT_EQ(seen.Places[i].left, places[i].left) << i;
        EXPECT_EQ(seen.Places[i].top, places[i].top) << i;
        EXPECT_EQ(seen.Places[i].right, places[i].right) << i;
        EXPECT_EQ(seen.Places[i].bottom, places[i].bottom) << i;
    }
    // The note on addresses stands right of both address fields, whole.
    EXPECT_EQ(seen.Note, "A numeric address, such as 192.168.0.40, is the safe choice.");
    EXPECT_TRUE(seen.NoteVisible);
    // In numbers: the note starts at 193 or further right, its top is at 68 or above, and its
    // bottom at 105 or below.
    EXPECT_GE(seen.NotePlace.left, places[5].right);
    EXPECT_LE(seen.NotePlace.right, seen.Client.right);
    EXPECT_LE(seen.NotePlace.top, places[4].top + 4);
    EXPECT_GE(seen.NotePlace.bottom, places[5].bottom - 4);
    EXPECT_LE(seen.NoteText.right, seen.NotePlace.right - seen.NotePlace.left) << "a word wider than the note";
    EXPECT_LE(seen.NoteText.bottom, seen.NotePlace.bottom - seen.NotePlace.top) << "the note's text is cut";
    std::vector<HWND> expectedTabs = seen.Expected;
    // Eight Tabs from Ok pass the other seven controls and end on Ok again, which makes nine
    // entries.
    expectedTabs.push_back(seen.Expected[0]);
    EXPECT_EQ(seen.TabOrder, expectedTabs) << "focus at opening on Ok, then the tab order";
    // Opening, walking through the fields and leaving with Escape must not touch the registry.
    EXPECT_EQ(NewWrites(), 0u);
}

TEST_F(TvMenuTest, OkWritesAllSixValuesAndRenamesTheTvButtons)
{
    Begin("127.0.42.4");
    OpenSettings([&](HWND) {
        remote_->Gui().Run([this] {
            auto& d = *Dialog();
            // Four of the six values change. TV 1's address and TV 2's key stay as they were, yet
            // are expected among the writes below.
            d.edTV1NAME->SetText(""); // an emptied name is kept
            d.edTV2NAME->SetText("Den");
            d.edTV2IP->SetText("127.0.0.253");
            d.edTV1PASS->SetText("111222");
        });
        // Enter in a field neither confirms nor cancels.
        const HWND name = *remote_->Gui().Get([this] { return Dialog()->edTV2NAME->Handle(); });
        PostKeyPress(name, VK_RETURN);
        // The posted Enter has to be dealt with before the next check, or a dialog about to close
        // would still count as open.
        EXPECT_TRUE(remote_->Gui().Settle());
        EXPECT_TRUE(*remote_->Gui().Get([this] { return Dialog() != nullptr; }));
        EXPECT_EQ(NewWrites(), 0u);
        // Enter on the focused Ok confirms.
        const HWND ok = *remote_->Gui().Get([this] { return Dialog()->btOk->Handle(); });
        // SetFocus works only on windows of the calling thread, so the helper has to run it on the
        // GUI thread.
        remote_->Gui().Run([ok] { SetFocus(ok); });
        PostKeyPress(ok, VK_RETURN);
    });
    EXPECT_EQ(Dialog(), nullptr);
    auto value = [&](const char* name) { return remote_->Registry().Value(SettingsKeyPath, name); };
    const std::pair<const char*, std::string> texts[] = {
        {"TV1_NAME", ""}, {"TV2_NAME", "Den"}, {"TV1_IP", "127.0.42.4"}, {"TV2_IP", "127.0.0.253"}};
    for (const auto& [name, text] : texts) {
        // Stops here when the value is missing, because the next two lines look inside the
        // optional.
        ASSERT_TRUE(value(name).has_value()) << name;
        EXPECT_EQ(value(name)->Type, RegistryType::String) << name;
        EXPECT_EQ(value(name)->Bytes, Text(text)) << name;
    }
    // Names and addresses are stored as text, but the pairing keys as binary, in the sealed form
    // that the data protection double gives.
    EXPECT_EQ(value("TV1_PASS")->Type, RegistryType::Binary);
    EXPECT_EQ(value("TV1_PASS")->Bytes, brisvane::test::FakeDataProtection::Sealed("111222"));
    EXPECT_EQ(value("TV2_PASS")->Bytes, brisvane::test::FakeDataProtection::Sealed("135791"));
    // Two names, two addresses and two keys, each written once, whether changed or not.
    EXPECT_EQ(NewWrites(), 6u);
    EXPECT_EQ(remote_->Form().Button(ButtonId::TV1).Caption(), "");
    EXPECT_EQ(remote_->Form().Button(ButtonId::TV2).Caption(), "Den");
    EXPECT_EQ(Sent(), Strings{}) << "Enter in the dialog went to the television";

    // After a restart TV 1 still has the empty name.
    remote_->Restart();
    // The new window reads the same registry, so a stored empty text has to count as a value and
    // not as a missing one.
    EXPECT_EQ(remote_->Form().Button(ButtonId::TV1).Caption(), "");
}

// Every way of leaving without Ok: nothing is taken, nothing is saved.
TEST_F(TvMenuTest, CancelEscapeAndTheCloseBoxSaveNothing)
{
    Begin("127.0.42.5");
    // AltEscape: Escape pressed with Alt comes as a system key.
    enum class Way { Cancel, CloseBox, Escape, AltEscape };
    struct Case {
        Way How;
        // -1 stands for the dialog window itself.
        int Control; // index in the tab order for Escape
        // The key held down around Escape, 0 for none.
        WPARAM Modifier;
    };
    // Escape is tried on all eight controls and on the window itself, some of them with Shift or
    // Control held. Alt with Escape is tried on Ok, on TV 2's name and key, and on the window.
    // Cancel and the close box make no use of the last two numbers.
    const Case cases[] = {{Way::Cancel, 0, 0},        {Way::CloseBox, 0, 0},        {Way::Escape, 0, 0},
                          {Way::Escape, 1, VK_SHIFT}, {Way::Escape, 2, VK_CONTROL}, {Way::Escape, 3, 0},
                          {Way::Escape, 4, VK_SHIFT}, {Way::Escape, 5, VK_CONTROL}, {Way::Escape, 6, 0},
                          {Way::Escape, 7, VK_SHIFT}, {Way::Escape, -1, 0},         {Way::AltEscape, 0, 0},
                          {Way::AltEscape, 3, 0},     {Way::AltEscape, 7, 0},       {Way::AltEscape, -1, 0}};
    // All cases share one remote, so a value taken by one of them would also show up in those
    // after it.
    for (const Case& c : cases) {
        HWND dialog = nullptr;
        OpenSettings([&](HWND window) {
            dialog = window;
            // Collected in tab order, so Control can serve as the index and controls[1] is Cancel.
            const auto controls = *remote_->Gui().Get([this] {
                auto& d = *Dialog();
                // One name and one key are changed, so that anything wrongly taken over would show
                // in the checks below.
                d.edTV1NAME->SetText("Changed");
                d.edTV2PASS->SetText("999");
                return std::vector<HWND>{d.btOk->Handle(),      d.btCancel->Handle(), d.edTV1NAME->Handle(),
                                         d.edTV2NAME->Handle(), d.edTV1IP->Handle(),  d.edTV2IP->Handle(),
                                         d.edTV1PASS->Handle(), d.edTV2PASS->Handle()};
            });
            switch (c.How) {
            case Way::Cancel:
                PostMessageA(controls[1], BM_CLICK, 0, 0);
                break;
            case Way::CloseBox:
                // The message Windows itself sends when the close box is clicked.
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case Way::Escape: {
                // -1 has to be sorted out before the cast, which would turn it into a huge index.
                const HWND target = c.Control < 0 ? window : controls[static_cast<std::size_t>(c.Control)];
                remote_->Gui().Run([target] { SetFocus(target); });
                // The modifier goes down before Escape and comes up after it, as when a user holds
                // it.
                if (c.Modifier != 0) PostKey(target, WM_KEYDOWN, c.Modifier);
                PostKeyPress(target, VK_ESCAPE);
                if (c.Modifier != 0) PostKey(target, WM_KEYUP, c.Modifier);
                break;
            }
            case Way::AltEscape: {
                const HWND target = c.Control < 0 ? window : controls[static_cast<std::size_t>(c.Control)];
                remote_->Gui().Run([target] { SetFocus(target); });
                // VK_MENU is the Alt key. While it is held, keys arrive as WM_SYSKEYDOWN and
                // WM_SYSKEYUP, so a dialog that handles only WM_KEYDOWN would miss this Escape.
                PostKey(target, WM_SYSKEYDOWN, VK_MENU);
                PostKey(target, WM_SYSKEYDOWN, VK_ESCAPE);
                PostKey(target, WM_SYSKEYUP, VK_ESCAPE);
                PostKey(target, WM_SYSKEYUP, VK_MENU);
                break;
            }
            }
        });
        // Names the case in a failure message: Escape on Cancel with Shift reads "way 2 control 1
        // modifier 16".
        const std::string label = "way " + std::to_string(static_cast<int>(c.How)) + " control " +
                                  std::to_string(c.Control) + " modifier " + std::to_string(c.Modifier);
        EXPECT_EQ(Dialog(), nullptr) << label;
        EXPECT_FALSE(IsWindow(dialog)) << label;
        EXPECT_EQ(NewWrites(), 0u) << label;
        // The main window's own profiles and its button are checked too, since a change could be
        // taken over without being saved.
        EXPECT_EQ(remote_->Form().Controller().Profiles()[1].Name, "Lounge") << label;
        EXPECT_EQ(remote_->Form().Controller().Profiles()[2].PairingKey, "135791") << label;
        EXPECT_EQ(remote_->Form().Button(ButtonId::TV1).Caption(), "Lounge") << label;
    }
}

TEST_F(TvMenuTest, WhileTheDialogIsOpenKeysStayInItAndTheWheelSetsTheVolume)
{
    Begin("127.0.42.6");
    OpenSettings([&](HWND window) {
        // Sets the focus and fetches the handle in one task, so the keys below go to the field
        // that has the focus.
        const HWND field = *remote_->Gui().Get([this] {
            SetFocus(Dialog()->edTV1IP->Handle());
            return Dialog()->edTV1IP->Handle();
        });
        for (WPARAM key : {VK_RETURN, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) PostKeyPress(field, key);
        // The wheel's movement is in the high word of wParam, where 120 is one notch forward. The
        // first notch goes to the dialog window, the second to the field.
        PostMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
        // One notch back: -120 as a WORD is 65416, which the receiver reads as a signed number
        // again.
        PostMessageA(field, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
        EXPECT_TRUE(remote_->Tv().WaitForRequests(before_ + 2));
        EXPECT_TRUE(remote_->Gui().Settle());
        EXPECT_TRUE(*remote_->Gui().Get([this] { return Dialog() != nullptr; })) << "a key closed the dialog";
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(Dialog(), nullptr);
    // Only the two notches may arrive, forward as "key 24" and back as "key 25". An Enter or arrow
    // key that got through to the television would add an entry.
    EXPECT_EQ(Sent(), Strings({"key 24", "key 25"}));
}

TEST_F(TvMenuTest, AFailedSaveReachesTheErrorBoxAndTheDialogIsStillReleased)
{
    Begin("127.0.42.7");
    // Only this value is made to fail, and the test does not edit it.
    remote_->Registry().FailWritesTo("TV2_IP");
    HWND dialog = nullptr;
    OpenSettings([&](HWND window) {
        dialog = window;
        // A change to another value than the failing one, looked for again at the second opening.
        remote_->Gui().Run([this] { Dialog()->edTV2NAME->SetText("Attic"); });
        const HWND ok = *remote_->Gui().Get([this] { return Dialog()->btOk->Handle(); });
        PostMessageA(ok, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    const auto errors = remote_->Errors();
    // One failed write must give exactly one error box; the text is read from that entry.
    ASSERT_EQ(errors.size(), 1u);
    // The box adds no full stop after a closing quote (it sorts before ".").
    EXPECT_EQ(errors[0].Caption, "settings_dialog_window_test");
    EXPECT_EQ(errors[0].Text, "Failed to set data for 'TV2_IP'");
    // The profiles kept what was confirmed: the next opening shows it.
    std::string shown;
    OpenSettings([&](HWND window) {
        shown = *remote_->Gui().Get([this] { return Dialog()->edTV2NAME->Text(); });
        PostKeyPress(window, VK_ESCAPE);
    });
    // The failed save did not undo the edit: the name confirmed with Ok is still held in memory.
    EXPECT_EQ(shown, "Attic");
    EXPECT_EQ(Dialog(), nullptr);
}

} // namespace
} // namespace brisvane::test
