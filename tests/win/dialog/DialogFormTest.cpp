// The settings dialog on its own: no main window, no registry, no socket; a
// host that holds the profiles and counts the times the names were shown.
#include "window/WindowHarness.h"

#include "settings/SettingsForm.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

namespace brisvane::test {
namespace {

// Hands out its own profiles by reference, so what the dialog writes lands where the test reads
// it. Each call to show the names adds one entry holding the names as they were at that moment,
// which proves both the number of calls and that the edits were stored before them.
class FakeSettingsHost final : public SettingsHost {
public:
    TvProfiles& EditedProfiles() override { return Profiles; }
    void ShowTvNames() override
    {
        ShownNames.push_back(Profiles[1].Name + "|" + Profiles[2].Name);
    }

    TvProfiles Profiles;
    std::vector<std::string> ShownNames;
};

class DialogFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Application::Instance().ResetForTests();
        host_.Profiles[1] = {"Lounge", "127.0.0.1", "4711"};
        host_.Profiles[2] = {"Kitchen", "127.0.0.2", "808"};
    }

    // Makes the dialog and runs it modally while `script` drives it.
    void Run(const std::function<void(HWND)>& script)
    {
        // Replaces the dialog of an earlier run. The new one outlives ShowModal, so a test can
        // still look at it after the loop has ended.
        dialog_ = std::make_unique<TFormSettings>(nullptr, host_);
        DriveModal(gui_, [this] { result_ = dialog_->ShowModal(); }, "TFormSettings", script);
    }

    // Members are destroyed in reverse order, so the dialog goes before the host it was given.
    GuiThread gui_;
    FakeSettingsHost host_;
    std::unique_ptr<TFormSettings> dialog_;
    int result_ = -1;
};

TEST_F(DialogFormTest, ShowsTheHostsProfilesAndOkHandsTheEditedOnesBack)
{
    std::vector<std::string> shown;
    Run([&](HWND) {
        // Reads the six texts before changing two of them, in one task on the GUI thread. If that
        // thread gives no answer, the empty list fails the comparison below.
        shown = gui_.Get([this] {
                        auto& d = *dialog_;
                        std::vector<std::string> texts{d.edTV1NAME->Text(), d.edTV2NAME->Text(), d.edTV1IP->Text(),
                                                       d.edTV2IP->Text(),   d.edTV1PASS->Text(), d.edTV2PASS->Text()};
                        d.edTV2NAME->SetText("Den");
                        d.edTV1PASS->SetText("111");
                        return texts;
                    })
                    .value_or(std::vector<std::string>{});
        const HWND ok = *gui_.Get([this] { return dialog_->btOk->Handle(); });
        // Posted, not sent: the script goes on at once and the dialog's own loop handles the
        // click.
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
    // Both passes share one host, so the second dialog also starts from what the first cancel left
    // behind, and a name shown in either pass would fail the check.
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
        // No main window exists here, so the dialog's window must have no owner.
        EXPECT_EQ(GetWindow(dialog_->Handle(), GW_OWNER), nullptr);
    }
}

} // namespace
} // namespace brisvane::test
