// The settings dialog on its own: no main window, no registry, no socket; a
// host that holds the profiles and counts the times the names were shown.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "settings/SettingsForm.h"
#include "support/window/WindowHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

// Runs the settings dialog modally against a host kept in memory, then checks two rules of the
// window layer on plain forms. In the dialog tests Run blocks the GUI thread in ShowModal while a
// script on a helper thread reads and edits the fields through gui_. The script's last posted
// click or key ends the modal loop; after that result_, the host's profiles and ShownNames tell
// what the dialog handed over.
class FakeSettingsHost final : public SettingsHost {
public:
    // Hands out a reference, so what the dialog stores on Ok lands in Profiles, where the tests
    // read it.
    TvProfiles& EditedProfiles() override { return Profiles; }
    // Notes the names as they are at the moment of the call, so an entry also proves that the new
    // names were stored before it.
    void ShowTvNames() override { ShownNames.push_back(Profiles[1].Name + "|" + Profiles[2].Name); }

    TvProfiles Profiles;
    std::vector<std::string> ShownNames;
};

class DialogFormTest : public ::testing::Test {
protected:
    // All six values differ, so two fields mixed up by the dialog would show.
    void SetUp() override
    {
        host_.Profiles[1] = {"Lounge", "127.0.0.1", "4711"};
        host_.Profiles[2] = {"Kitchen", "127.0.0.2", "808"};
    }

    // Makes the dialog and runs it modally while `script` drives it.
    void Run(const std::function<void(HWND)>& script)
    {
        // On a second Run the new dialog is built before the assignment destroys the old one.
        dialog_ = std::make_unique<TFormSettings>(nullptr, host_);
        DriveModal(
            gui_, [this] { result_ = dialog_->ShowModal(); }, "TFormSettings", script);
    }

    ui::Application application_; // made first, gone last: it outlives the window
    GuiThread gui_;
    FakeSettingsHost host_;
    // Declared after host_ and so destroyed before it: the host outlives the dialog that was given
    // it.
    std::unique_ptr<TFormSettings> dialog_;
    int result_ = -1;
};

TEST_F(DialogFormTest, ShowsTheHostsProfilesAndOkHandsTheEditedOnesBack)
{
    std::vector<std::string> shown;
    Run([&](HWND) {
        shown = gui_.Get([this] {
                        auto& d = *dialog_;
                        // The texts are read before the edits below, in the same task, so they are
                        // what the dialog took from the host.
                        std::vector<std::string> texts{d.edTV1NAME->Text(), d.edTV2NAME->Text(), d.edTV1IP->Text(),
                                                       d.edTV2IP->Text(),   d.edTV1PASS->Text(), d.edTV2PASS->Text()};
                        d.edTV2NAME->SetText("Den");
                        d.edTV1PASS->SetText("111");
                        return texts;
                    })
                    .value_or(std::vector<std::string>{});
        const HWND ok = *gui_.Get([this] { return dialog_->btOk->Handle(); });
        // Posted, not sent: the script can end without waiting for the click to be handled.
        PostMessageA(ok, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"Lounge", "Kitchen", "127.0.0.1", "127.0.0.2", "4711", "808"}));
    EXPECT_EQ(result_, ui::ModalResultOk);
    EXPECT_EQ(host_.Profiles[2].Name, "Den");
    EXPECT_EQ(host_.Profiles[1].PairingKey, "111");
    EXPECT_EQ(host_.Profiles[1].IpAddress, "127.0.0.1");
    EXPECT_EQ(host_.ShownNames, std::vector<std::string>{"Lounge|Den"}) << "the names go onto the TV buttons once";
}

TEST_F(DialogFormTest, CancelAndEscapeLeaveTheHostsProfilesAlone)
{
    // Both passes use the same host, so the second one also starts from profiles the first must
    // have left alone.
    for (bool escape : {false, true}) {
        Run([&](HWND window) {
            gui_.Run([this] { dialog_->edTV1NAME->SetText("Changed"); });
            if (escape) {
                PostKeyPress(window, VK_ESCAPE);
            } else {
                const HWND cancel = *gui_.Get([this] { return dialog_->btCancel->Handle(); });
                PostMessageA(cancel, BM_CLICK, 0, 0);
            }
        });
        EXPECT_EQ(result_, ui::ModalResultCancel) << "escape " << escape;
        EXPECT_EQ(host_.Profiles[1].Name, "Lounge") << "escape " << escape;
        EXPECT_TRUE(host_.ShownNames.empty()) << "escape " << escape;
        EXPECT_EQ(GetWindow(dialog_->Handle(), GW_OWNER), nullptr);
    }
}

// The window layer under the dialog: a window that cannot be made says why,
// and a control outlives its window without touching a dead handle.
TEST(FormLifetime, AWindowThatCannotBeMadeThrowsWithTheSystemsReason)
{
    ui::Application application;
    ui::FormOptions options;
    options.className = "BrisvaneTestBrokenOwner";
    options.caption = "Broken";
    options.style = WS_POPUP | WS_CAPTION;
    options.owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FF0)); // no such window
    try {
        ui::Form form(options);
        // Reached only when the constructor did not throw.
        ADD_FAILURE() << "a window with a missing owner was made";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // rfind with position 0 matches at the start only, so 0 means the text begins with this
        // prefix.
        EXPECT_EQ(text.rfind("Cannot create the window BrisvaneTestBrokenOwner: ", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("Cannot create the window BrisvaneTestBrokenOwner: ").size()) << text;
        EXPECT_EQ(text.find("System error"), std::string::npos) << "the system had a text for it: " << text;
    }
}

TEST(FormLifetime, ControlsSeeTheirWindowGoWithTheForm)
{
    ui::Application application;
    ui::FormOptions options;
    options.className = "BrisvaneTestLifetime";
    options.style = WS_POPUP;
    options.clientWidth = 100;
    options.clientHeight = 100;
    ui::Form form(options);
    auto button = std::make_unique<ui::Button>(form, "B", ui::ControlPlace{0, 0, 40, 20});
    auto label = std::make_unique<ui::Label>(form, "L", ui::ControlPlace{0, 30, 40, 20}, false);
    auto edit = std::make_unique<ui::Edit>(form, ui::ControlPlace{0, 60, 40, 20}, false);
    // Kept in a variable because the button's own Handle() is expected to be null once the window
    // is gone.
    const HWND buttonWindow = button->Handle();
    ASSERT_NE(buttonWindow, nullptr);
    ASSERT_NE(label->Handle(), nullptr);
    ASSERT_NE(edit->Handle(), nullptr);

    // DestroyWindow has destroyed the child windows by the time it returns, so the handles can be
    // checked at once.
    DestroyWindow(form.Handle()); // the children go with it
    EXPECT_EQ(form.Handle(), nullptr);
    EXPECT_EQ(button->Handle(), nullptr);
    EXPECT_EQ(label->Handle(), nullptr);
    EXPECT_EQ(edit->Handle(), nullptr);
    EXPECT_EQ(ui::Control::FromHandle(buttonWindow), nullptr);
    // The control objects go after their windows but before the form, so their destructors run
    // with no window left.
    button.reset();
    label.reset();
    edit.reset();
}

} // namespace
} // namespace brisvane::test
