// The "Find televisions" window in the remote, under Wine: the TV menu's new
// last item, the list and the status over a scripted search, and what "Use as
// TV 2", Ok, Cancel and Escape do to the sets, the window and the registry.
#include "window/RemoteHarness.h"

#include "finder/FindForm.h"
#include "settings/SettingsStore.h"
#include "ui/Application.h"
#include "window/FakeFindSession.h"

#include <gtest/gtest.h>

namespace brisvane::test {
namespace {

using Strings = std::vector<std::string>;

std::string MenuText(HMENU menu, UINT position)
{
    char text[128] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

bool IsSeparator(HMENU menu, UINT position)
{
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoA(menu, position, TRUE, &info) && (info.fType & MFT_SEPARATOR) != 0;
}

// The remote with its Find window over a scripted search: the sets the search
// "finds" are put into the session when it starts.
class FindWindowTest : public ::testing::Test {
protected:
    void Begin(const char* address)
    {
        remote_ = std::make_unique<Remote>(address);
        remote_->Start();
        WireSessions();
        before_ = remote_->RequestCount();
        writesBefore_ = remote_->Registry().Writes().size();
    }

    void WireSessions()
    {
        remote_->Form().FindSessions = [this] {
            auto session = std::make_unique<FakeFindSession>();
            session_ = session.get();
            session->OnStart = [this] {
                ++starts_;
                session_->Found = found_;
                if (finishAtStart_) session_->Finish();
            };
            return session;
        };
    }

    // Opens the window as the TV menu does (inside the application's guard).
    void OpenFind(const std::function<void(HWND)>& script)
    {
        remote_->DriveModal([this] { ui::Application::Instance().Guard([this] { remote_->Form().OpenFind(); }); },
                            "TFormFind", script);
    }

    template <typename F>
    auto OnGui(F&& f)
    {
        auto result = remote_->Gui().Get(std::forward<F>(f));
        EXPECT_TRUE(result.has_value()) << "the GUI thread did not answer";
        return result.value_or(decltype(f()){});
    }

    [[nodiscard]] TFormFind* Window() const { return remote_->Form().FormFind(); }
    Strings ListedOnGui()
    {
        return OnGui([this] { return Window() != nullptr ? Window()->lbSets->Items() : Strings{}; });
    }
    std::string StatusOnGui()
    {
        return OnGui([this] { return Window() != nullptr ? Window()->lblStatus->Caption() : std::string(); });
    }
    bool WaitForStatus(const std::string& status)
    {
        return WaitUntil([&] { return StatusOnGui() == status; }, std::chrono::milliseconds(10000));
    }
    // Every value of the remote's key, type and bytes.
    Strings Stored()
    {
        Strings values;
        for (const char* name : {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP", "TV1_PASS", "TV2_PASS"}) {
            const auto value = remote_->Registry().Value(SettingsKeyPath, name);
            values.push_back(value ? std::to_string(value->Type) + ":" +
                                         std::string(value->Bytes.begin(), value->Bytes.end())
                                   : "absent");
        }
        return values;
    }
    std::size_t NewWrites() const { return remote_->Registry().Writes().size() - writesBefore_; }
    Strings SentToTv1() const { return Describe(remote_->RequestsFrom(before_)); }

    std::unique_ptr<Remote> remote_;
    FakeFindSession* session_ = nullptr; // the open window's, touched on the GUI thread only
    std::vector<FoundSet> found_;
    bool finishAtStart_ = true;
    int starts_ = 0;
    std::size_t before_ = 0;
    std::size_t writesBefore_ = 0;
};

TEST_F(FindWindowTest, TheMenuEndsWithFindTelevisionsBelowANewSeparator)
{
    Begin("127.0.62.1");
    const HMENU menu = remote_->Form().TvMenu().Handle();
    ASSERT_EQ(GetMenuItemCount(menu), 9);
    const Strings before{"TV input", "DLNA input", "HDMI1 input", "HDMI2 input", "", "Get TV password", "Settings"};
    for (UINT i = 0; i < before.size(); ++i) {
        EXPECT_EQ(MenuText(menu, i), before[i]) << "item " << i;
        EXPECT_EQ(IsSeparator(menu, i), i == 4) << "item " << i;
    }
    EXPECT_TRUE(IsSeparator(menu, 7));
    EXPECT_EQ(MenuText(menu, 8), "Find televisions...");
    EXPECT_FALSE(IsSeparator(menu, 8));
}

TEST_F(FindWindowTest, ItSearchesAtOnceAndListsNameModelAndAddressWithItsControls)
{
    Begin("127.0.62.2");
    FoundSet pending;
    pending.Address = "127.0.62.23";
    found_ = {DescribedSet("127.0.62.21", "Living room", "LX-42"), DescribedSet("127.0.62.22", "Bedroom", "BX-32"),
              pending};
    struct Seen {
        std::string Caption;
        Strings Buttons;
        std::string KeyLabel;
        bool Masked = false;
        bool OkEnabled = true;
        bool Owned = false;
    };
    Seen seen;
    OpenFind([&](HWND window) {
        ASSERT_TRUE(WaitForStatus("3 televisions found.")) << StatusOnGui();
        EXPECT_EQ(ListedOnGui(),
                  (Strings{"127.0.62.21, Living room, LX-42", "127.0.62.22, Bedroom, BX-32", "127.0.62.23"}));
        seen = OnGui([&] {
            TFormFind& w = *Window();
            char caption[64] = {};
            GetWindowTextA(window, caption, sizeof caption);
            return Seen{caption,
                        {w.btSearchAgain->Caption(), w.btUseAsTV1->Caption(), w.btUseAsTV2->Caption(),
                         w.btOk->Caption(), w.btCancel->Caption()},
                        w.lblKey->Caption(),
                        (GetWindowLongA(w.edKey->Handle(), GWL_STYLE) & ES_PASSWORD) != 0,
                        IsWindowEnabled(w.btOk->Handle()) != FALSE,
                        GetWindow(window, GW_OWNER) == remote_->Form().Handle()};
        });
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(seen.Caption, "Find televisions");
    EXPECT_EQ(seen.Buttons, (Strings{"Search again", "Use as TV 1", "Use as TV 2", "Ok", "Cancel"}));
    EXPECT_EQ(seen.KeyLabel, "Key shown on the set");
    EXPECT_TRUE(seen.Masked);
    EXPECT_FALSE(seen.OkEnabled) << "Ok waits for a chosen set";
    EXPECT_TRUE(seen.Owned);
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(FindWindowTest, TheTimerPollsWhileBusyShowsLateSetsAndStopsAfterwards)
{
    Begin("127.0.62.3");
    finishAtStart_ = false;
    OpenFind([&](HWND window) {
        ASSERT_TRUE(WaitForStatus("Searching..."));
        EXPECT_TRUE(OnGui([this] { return Window()->tmPoll->Enabled(); }));
        // Two polls later a set answers; two more and the search ends.
        remote_->Gui().Run([this] {
            const int from = session_->Polls;
            session_->OnPoll = [this, from] {
                if (session_->Polls == from + 2) session_->Found.push_back(DescribedSet("127.0.62.31", "Hall", "HX-1"));
                if (session_->Polls == from + 4) session_->Finish();
            };
        });
        ASSERT_TRUE(WaitForStatus("1 television found.")) << StatusOnGui();
        EXPECT_EQ(ListedOnGui(), Strings{"127.0.62.31, Hall, HX-1"});
        EXPECT_FALSE(OnGui([this] { return Window()->tmPoll->Enabled(); })) << "no polling once the search is over";

        // Search again starts afresh and finds nothing this time.
        remote_->Gui().Run([this] {
            session_->OnPoll = nullptr;
            finishAtStart_ = true;
        });
        PostMessageA(OnGui([this] { return Window()->btSearchAgain->Handle(); }), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitForStatus(NoAnswerText)) << StatusOnGui();
        EXPECT_TRUE(ListedOnGui().empty());
        PostKeyPress(window, VK_ESCAPE);
    });
    EXPECT_EQ(starts_, 2);
}

// "Use as TV 2" on the second line: the set shows its key (and nothing reaches
// TV 1), the key is typed, Ok saves TV 2 and chooses it with the new key.
TEST_F(FindWindowTest, UseAsTv2ThenOkSavesTheSetAndChoosesIt)
{
    Begin("127.0.62.4");
    FakeTv bedroom("127.0.62.42");
    ASSERT_TRUE(bedroom.Listening());
    remote_->Tv2.Name = "TV2-27"; // TV 2 still has its default name
    remote_->StoreProfiles();
    remote_->Restart();
    WireSessions();
    ASSERT_TRUE(remote_->Tv().WaitForRequests(2));
    before_ = remote_->RequestCount();
    writesBefore_ = remote_->Registry().Writes().size();
    found_ = {DescribedSet("127.0.62.41", "Living room", "LX-42"), DescribedSet("127.0.62.42", "Bedroom", "BX-32")};

    std::string statusAfterUse;
    bool keyFocused = false;
    bool okEnabled = false;
    OpenFind([&](HWND) {
        ASSERT_TRUE(WaitForStatus("2 televisions found."));
        const HWND list = OnGui([this] { return Window()->lbSets->Handle(); });
        remote_->Gui().Run([list] { SetFocus(list); });
        PostKeyPress(list, VK_DOWN); // the first line
        PostKeyPress(list, VK_DOWN); // the second
        ASSERT_TRUE(WaitUntil([&] { return OnGui([this] { return Window()->lbSets->Selected(); }) == 1u; }));
        PostMessageA(OnGui([this] { return Window()->btUseAsTV2->Handle(); }), BM_CLICK, 0, 0);
        ASSERT_TRUE(bedroom.WaitForRequests(1));
        ASSERT_TRUE(WaitForStatus(KeyShownText)) << StatusOnGui();
        keyFocused = OnGui([this] { return GetFocus() == Window()->edKey->Handle(); });
        okEnabled = OnGui([this] { return IsWindowEnabled(Window()->btOk->Handle()) != FALSE; });
        const HWND key = OnGui([this] { return Window()->edKey->Handle(); });
        for (char c : std::string("828282")) PostMessageA(key, WM_CHAR, static_cast<WPARAM>(c), 1);
        ASSERT_TRUE(WaitUntil([&] { return OnGui([this] { return Window()->edKey->Text(); }) == "828282"; }));
        PostMessageA(OnGui([this] { return Window()->btOk->Handle(); }), BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(keyFocused) << "the key field has the focus after Use as";
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(Window(), nullptr);
    ASSERT_TRUE(bedroom.WaitForRequests(2));
    EXPECT_EQ(Describe(bedroom.Requests()), (Strings{"showKey", "hello 828282"}));
    EXPECT_EQ(SentToTv1(), Strings{}) << "nothing went to the active TV";

    const auto text = [&](const char* name) {
        const auto value = remote_->Registry().Value(SettingsKeyPath, name);
        return value ? std::string(value->Bytes.begin(), value->Bytes.end()) : std::string("absent");
    };
    EXPECT_EQ(text("TV2_IP"), std::string("127.0.62.42", 12)) << "with its zero byte";
    EXPECT_EQ(text("TV2_NAME"), std::string("Bedroom", 8));
    const auto value = [&](const char* name) { return remote_->Registry().Value(SettingsKeyPath, name); };
    ASSERT_TRUE(value("TV2_PASS"));
    EXPECT_EQ(value("TV2_PASS")->Type, RegistryType::Binary);
    EXPECT_EQ(value("TV2_PASS")->Bytes, brisvane::testing::FakeDataProtection::Sealed("828282"));
    EXPECT_EQ(NewWrites(), 6u);
    EXPECT_EQ(remote_->Form().Button(ButtonId::TV2).Caption(), "Bedroom");
    EXPECT_TRUE(remote_->Form().Button(ButtonId::TV2).FontStyle().bold);
    EXPECT_FALSE(remote_->Form().Button(ButtonId::TV1).FontStyle().bold);
    EXPECT_EQ(remote_->Form().Controller().ActiveTv(), 2);
    EXPECT_TRUE(remote_->Form().Controller().Paired());
    EXPECT_EQ(remote_->Form().Colour(), ui::ColourSilver);
}

// Every way out without Ok, also after a set was chosen and a key typed.
TEST_F(FindWindowTest, CancelEscapeAndTheCloseBoxLeaveProfilesAndRegistryAlone)
{
    Begin("127.0.62.5");
    FakeTv living("127.0.62.51");
    ASSERT_TRUE(living.Listening());
    found_ = {DescribedSet("127.0.62.51", "Living room", "LX-42")};
    const Strings stored = Stored();
    enum class Way { Cancel, Escape, EscapeInKey, CloseBox };
    for (Way way : {Way::Cancel, Way::Escape, Way::EscapeInKey, Way::CloseBox}) {
        const std::size_t shown = living.Requests().size();
        OpenFind([&](HWND window) {
            ASSERT_TRUE(WaitForStatus("1 television found."));
            remote_->Gui().Run([this] { Window()->lbSets->Select(0); });
            PostMessageA(OnGui([this] { return Window()->btUseAsTV1->Handle(); }), BM_CLICK, 0, 0);
            ASSERT_TRUE(living.WaitForRequests(shown + 1));
            ASSERT_TRUE(WaitForStatus(KeyShownText));
            const auto controls = OnGui([this] {
                Window()->edKey->SetText("4242");
                return std::vector<HWND>{Window()->btCancel->Handle(), Window()->edKey->Handle()};
            });
            switch (way) {
            case Way::Cancel:
                PostMessageA(controls[0], BM_CLICK, 0, 0);
                break;
            case Way::Escape:
                PostKeyPress(window, VK_ESCAPE);
                break;
            case Way::EscapeInKey:
                remote_->Gui().Run([&] { SetFocus(controls[1]); });
                PostKeyPress(controls[1], VK_ESCAPE);
                break;
            case Way::CloseBox:
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            }
        });
        const std::string label = "way " + std::to_string(static_cast<int>(way));
        EXPECT_EQ(Window(), nullptr) << label;
        EXPECT_EQ(Stored(), stored) << label;
        EXPECT_EQ(NewWrites(), 0u) << label;
        EXPECT_EQ(remote_->Form().Controller().Profiles()[1].IpAddress, "127.0.62.5") << label;
        EXPECT_EQ(remote_->Form().Button(ButtonId::TV1).Caption(), "Lounge") << label;
        EXPECT_EQ(remote_->Form().Controller().ActiveTv(), 1) << label;
        EXPECT_TRUE(IsWindowEnabled(remote_->Form().Handle())) << label;
    }
    EXPECT_EQ(SentToTv1(), Strings{}) << "Escape in the window reached the remote";
    EXPECT_EQ(Describe(living.Requests()), (Strings{"showKey", "showKey", "showKey", "showKey"}));
}

} // namespace
} // namespace brisvane::test
