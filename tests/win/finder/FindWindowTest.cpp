// The "Find televisions" window in the remote, under Wine: the TV menu's new
// last item, the list and the status over a scripted search, a line too wide
// for the list, when Ok may be pressed, and what "Use as TV 1/2", Ok (a failed
// save included), Cancel and Escape do to the sets, the window and the registry.
#include <gtest/gtest.h>

#include <algorithm>

#include "finder/FindForm.h"
#include "settings/SettingsStore.h"
#include "support/discovery/FakeFindSession.h"
#include "support/window/OpenForms.h"
#include "support/window/RemoteHarness.h"
#include "ui/Application.h"

namespace brisvane::test {
namespace {

using Strings = std::vector<std::string>;

// The buffer starts zeroed, so an item without text, such as a separator, reads as an empty
// string.
std::string MenuText(HMENU menu, UINT position)
{
    char text[128] = {};
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    return text;
}

// TRUE makes the lookup go by position, not by command id. A failed lookup gives false, so a
// missing item does not pass for a separator.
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
    // The two baselines are taken after Start, so what the start itself sends and writes stays out
    // of SentToTv1 and NewWrites. A test may call this again: the new remote is built before the
    // old one is destroyed, so the two need different addresses.
    void Begin(const char* address)
    {
        remote_ = std::make_unique<Remote>(address);
        WireSessions();
        remote_->Start();
        before_ = remote_->RequestCount();
        writesBefore_ = remote_->Registry().Writes().size();
    }

    // The window's side owns the session the factory returns; session_ only observes it, so it may
    // be used only while that session lives.
    void WireSessions()
    {
        remote_->FindSessions = [this] {
            auto session = std::make_unique<FakeFindSession>();
            session_ = session.get();
            // found_ and finishAtStart_ are read at each start, not when the factory is wired, so
            // a script can change them and then press Search again to get a different outcome.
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

    // Runs `f` on the GUI thread and hands back its result. Without an answer the test is marked
    // failed and a default value is returned, so the script goes on; the result type therefore has
    // to be default constructible.
    template <typename F>
    auto OnGui(F&& f)
    {
        auto result = remote_->Gui().Get(std::forward<F>(f));
        EXPECT_TRUE(result.has_value()) << "the GUI thread did not answer";
        return result.value_or(decltype(f()){});
    }

    [[nodiscard]] static TFormFind* Window() { return FindOpenForm<TFormFind>(); }
    // A closed window gives an empty list here and an empty status below, so a poll that comes
    // just after closing does not follow a null pointer.
    Strings ListedOnGui()
    {
        return OnGui([this] { return Window() != nullptr ? Window()->lbSets->Items() : Strings{}; });
    }
    std::string StatusOnGui()
    {
        return OnGui([this] { return Window() != nullptr ? Window()->lblStatus->Caption() : std::string(); });
    }
    // Polls rather than reading once, because status changes follow posted messages and timer
    // ticks that the test thread does not wait for.
    bool WaitForStatus(const std::string& status)
    {
        return WaitUntil([&] { return StatusOnGui() == status; }, std::chrono::milliseconds(10000));
    }
    // Every value of the remote's key, type and bytes.
    Strings Stored()
    {
        // The type number goes in front of the bytes, so a value rewritten with the same bytes but
        // another type still compares as different, and "absent" keeps a missing value apart from
        // an empty one.
        Strings values;
        for (const char* name : {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP", "TV1_PASS", "TV2_PASS"}) {
            const auto value = remote_->Registry().Value(SettingsKeyPath, name);
            values.push_back(value ? std::to_string(value->Type) + ":" +
                                         std::string(value->Bytes.begin(), value->Bytes.end())
                                   : "absent");
        }
        return values;
    }
    // Counts writes, not changes: a value saved again with the same content is included.
    std::size_t NewWrites() const { return remote_->Registry().Writes().size() - writesBefore_; }
    // The remote again over what Tv1 and Tv2 now hold, paired with TV 1 as at start.
    void RestartOverStoredProfiles()
    {
        remote_->StoreProfiles();
        // Taken before the restart so that the wait below is for a request the restart itself
        // caused. The baselines move only after that request has arrived; otherwise it would show
        // up in SentToTv1.
        const std::size_t requests = remote_->RequestCount();
        remote_->Restart();
        ASSERT_TRUE(remote_->Tv().WaitForRequests(requests + 1));
        before_ = remote_->RequestCount();
        writesBefore_ = remote_->Registry().Writes().size();
    }
    // From the script: line `line` taken as TV `tv`; returns once the click has
    // been handled (the set at `set` asked for its key on the way).
    void UseAs(int tv, std::size_t line, FakeTv& set)
    {
        // Counted before the click, so the helper can be used several times on one set: with 2
        // requests already there it waits for the third.
        const std::size_t asked = set.Requests().size();
        remote_->Gui().Run([this, line] { Window()->lbSets->Select(line); });
        // Posted, so the test thread does not sit inside the click's handler. Settle then waits
        // until the GUI thread has worked through it, and the set's own count shows that the
        // request arrived.
        PostMessageA(OnGui([this, tv] { return (tv == 1 ? Window()->btUseAsTV1 : Window()->btUseAsTV2)->Handle(); }),
                     BM_CLICK, 0, 0);
        ASSERT_TRUE(remote_->Gui().Settle(std::chrono::milliseconds(10000))) << "the click was not handled";
        ASSERT_TRUE(set.WaitForRequests(asked + 1));
        EXPECT_EQ(StatusOnGui(), KeyShownText);
    }
    bool OkEnabledOnGui()
    {
        return OnGui([this] { return Window() != nullptr && IsWindowEnabled(Window()->btOk->Handle()) != FALSE; });
    }
    // Types into the key field as the keyboard does, one character at a time.
    void TypeKey(const std::string& key)
    {
        const HWND field = OnGui([this] { return Window()->edKey->Handle(); });
        // The wait below expects the old text plus the new, so typing adds to what the field
        // holds. From an empty field, "828282" means six posted characters and a wait for exactly
        // that text.
        const std::string before = OnGui([this] { return Window()->edKey->Text(); });
        for (char c : key) PostMessageA(field, WM_CHAR, static_cast<WPARAM>(c), 1);
        ASSERT_TRUE(WaitUntil([&] { return OnGui([this] { return Window()->edKey->Text(); }) == before + key; }));
    }
    // Returns before the click is handled. An accepted Ok closes the window, so callers that
    // expect it to stay open have to settle the GUI thread before they look.
    void ClickOk()
    {
        PostMessageA(OnGui([this] { return Window()->btOk->Handle(); }), BM_CLICK, 0, 0);
    }
    // Returns the raw bytes, the terminating zero of a string value included, so expected texts
    // need that zero as well.
    std::string StoredText(const std::string& name)
    {
        const auto value = remote_->Registry().Value(SettingsKeyPath, name);
        return value ? std::string(value->Bytes.begin(), value->Bytes.end()) : std::string("absent");
    }
    // Covers only the remote's own fake television and starts at the latest baseline; requests to
    // a separate FakeTv are read from that object.
    Strings SentToTv1() const { return Describe(remote_->RequestsFrom(before_)); }

    std::unique_ptr<Remote> remote_;
    FakeFindSession* session_ = nullptr; // the open window's, touched on the GUI thread only
    // What the next started search will report; set it before opening the window or before Search
    // again.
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
    // Seven earlier items, the separator and the new entry make nine. The check stops the test
    // here if the count is off, since the positions below depend on it.
    ASSERT_EQ(GetMenuItemCount(menu), 9);
    // The empty text at index 4 is the older separator, which is why the loop expects IsSeparator
    // to hold at that index alone.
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
    // Only the address is filled in, so its line in the list is the bare address, without commas
    // for the missing name and model.
    FoundSet pending;
    pending.Address = "127.0.62.23";
    found_ = {DescribedSet("127.0.62.21", "Living room", "LX-42"), DescribedSet("127.0.62.22", "Bedroom", "BX-32"),
              pending};
    // The three flags start at the opposite of what is expected, so a script that stops before
    // filling them in cannot pass by default.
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
        // Everything is read in one task on the GUI thread while the window exists, and compared
        // after the modal call has ended.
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
    // Opening the window starts the search by itself; no button was pressed.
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
    // Leaves the search running after its start, so that it ends only when the hook below calls
    // Finish.
    finishAtStart_ = false;
    OpenFind([&](HWND window) {
        ASSERT_TRUE(WaitForStatus("Searching..."));
        EXPECT_TRUE(OnGui([this] { return Window()->tmPoll->Enabled(); }));
        // Two polls later a set answers; two more and the search ends.
        remote_->Gui().Run([this] {
            // The timer has been polling for an unknown time, so the steps are relative. If 5
            // polls were made, the set appears at poll 7 and the search ends at poll 9. The
            // equality tests make each step happen once.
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
            // found_ was left empty in this test, the earlier set having gone straight into the
            // session, so the next search starts with nothing and finishes within its start.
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
    // One request from the start in Begin and one from the restart. Both have to be in before the
    // baselines are taken again, or a late one would look like traffic caused by the window.
    ASSERT_TRUE(remote_->Tv().WaitForRequests(2));
    before_ = remote_->RequestCount();
    writesBefore_ = remote_->Registry().Writes().size();
    found_ = {DescribedSet("127.0.62.41", "Living room", "LX-42"), DescribedSet("127.0.62.42", "Bedroom", "BX-32")};

    std::string statusAfterUse;
    bool keyFocused = false;
    // Starts true although false is expected, so the later check cannot pass unless the script
    // really read the button.
    bool okBeforeKey = true;
    bool okWithKey = false;
    OpenFind([&](HWND) {
        ASSERT_TRUE(WaitForStatus("2 televisions found."));
        const HWND list = OnGui([this] { return Window()->lbSets->Handle(); });
        // SetFocus works only from the thread that owns the window, hence the detour through the
        // GUI thread.
        remote_->Gui().Run([list] { SetFocus(list); });
        PostKeyPress(list, VK_DOWN); // the first line
        PostKeyPress(list, VK_DOWN); // the second
        ASSERT_TRUE(WaitUntil([&] { return OnGui([this] { return Window()->lbSets->Selected(); }) == 1u; }));
        PostMessageA(OnGui([this] { return Window()->btUseAsTV2->Handle(); }), BM_CLICK, 0, 0);
        // Two waits for two facts: the set has received the request to show its key, and the
        // window has dealt with the outcome. The focus and the Ok button are read only after both.
        ASSERT_TRUE(bedroom.WaitForRequests(1));
        ASSERT_TRUE(WaitForStatus(KeyShownText)) << StatusOnGui();
        keyFocused = OnGui([this] { return GetFocus() == Window()->edKey->Handle(); });
        okBeforeKey = OnGui([this] { return IsWindowEnabled(Window()->btOk->Handle()) != FALSE; });
        const HWND key = OnGui([this] { return Window()->edKey->Handle(); });
        for (char c : std::string("828282")) PostMessageA(key, WM_CHAR, static_cast<WPARAM>(c), 1);
        ASSERT_TRUE(WaitUntil([&] { return OnGui([this] { return Window()->edKey->Text(); }) == "828282"; }));
        okWithKey = OnGui([this] { return IsWindowEnabled(Window()->btOk->Handle()) != FALSE; });
        PostMessageA(OnGui([this] { return Window()->btOk->Handle(); }), BM_CLICK, 0, 0);
    });
    EXPECT_TRUE(keyFocused) << "the key field has the focus after Use as";
    EXPECT_FALSE(okBeforeKey) << "TV 2 never had this set: Ok waits for its key";
    EXPECT_TRUE(okWithKey);
    EXPECT_EQ(Window(), nullptr);
    ASSERT_TRUE(bedroom.WaitForRequests(2));
    // The first request comes from Use as TV 2, the second from Ok, which pairs with the key just
    // typed.
    EXPECT_EQ(Describe(bedroom.Requests()), (Strings{"showKey", "hello 828282"}));
    EXPECT_EQ(SentToTv1(), Strings{}) << "nothing went to the active TV";

    const auto text = [&](const char* name) {
        const auto value = remote_->Registry().Value(SettingsKeyPath, name);
        return value ? std::string(value->Bytes.begin(), value->Bytes.end()) : std::string("absent");
    };
    // The address has 11 characters, and a length of 12 takes in the literal's terminating zero.
    // In the same way "Bedroom" below is 7 characters and compared as 8.
    EXPECT_EQ(text("TV2_IP"), std::string("127.0.62.42", 12)) << "with its zero byte";
    EXPECT_EQ(text("TV2_NAME"), std::string("Bedroom", 8));
    const auto value = [&](const char* name) { return remote_->Registry().Value(SettingsKeyPath, name); };
    ASSERT_TRUE(value("TV2_PASS"));
    EXPECT_EQ(value("TV2_PASS")->Type, RegistryType::Binary);
    // The key is stored as a sealed binary value, so it is compared with what the fake protection
    // makes of "828282", not with the plain digits.
    EXPECT_EQ(value("TV2_PASS")->Bytes, brisvane::test::FakeDataProtection::Sealed("828282"));
    // As many writes as the values Stored() lists: name, address and key for two TVs.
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
    // Taken once, before the first round, so a change made by any of the four ways shows in its
    // own round and in those after it.
    const Strings stored = Stored();
    enum class Way { Cancel, Escape, EscapeInKey, CloseBox };
    for (Way way : {Way::Cancel, Way::Escape, Way::EscapeInKey, Way::CloseBox}) {
        // The same television serves all the rounds and its list keeps growing. In the third round
        // this is 2, and the wait below is for 3.
        const std::size_t shown = living.Requests().size();
        OpenFind([&](HWND window) {
            ASSERT_TRUE(WaitForStatus("1 television found."));
            remote_->Gui().Run([this] { Window()->lbSets->Select(0); });
            PostMessageA(OnGui([this] { return Window()->btUseAsTV1->Handle(); }), BM_CLICK, 0, 0);
            ASSERT_TRUE(living.WaitForRequests(shown + 1));
            ASSERT_TRUE(WaitForStatus(KeyShownText));
            // The key is put in and the handles are fetched in one GUI task, so the posts below
            // need no further look at the window, which may already be closing.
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
                // With the focus in the key field, Escape goes to that control first instead of
                // the window itself, which is a separate path to closing.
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
        // The main window has to accept input again after each way out, not stay disabled as it is
        // behind a modal window.
        EXPECT_TRUE(IsWindowEnabled(remote_->Form().Handle())) << label;
    }
    EXPECT_EQ(SentToTv1(), Strings{}) << "Escape in the window reached the remote";
    // One showKey for each round and no hello: the typed key was not used for pairing.
    EXPECT_EQ(Describe(living.Requests()), (Strings{"showKey", "showKey", "showKey", "showKey"}));
}

// A new set as TV 1 and as TV 2: Ok stays disabled until a key is typed (and
// again once the field is emptied), then takes the set with that key.
TEST_F(FindWindowTest, OkWaitsForATypedKeyThenTakesANewSetAsTv1OrTv2)
{
    struct Case {
        int Tv;
        const char* Remote;
        const char* Set;
    };
    // Separate addresses for remote and set in each case, so requests of the first case cannot be
    // counted in the second.
    const Case cases[] = {{1, "127.0.62.8", "127.0.62.81"}, {2, "127.0.62.9", "127.0.62.91"}};
    for (const Case& c : cases) {
        const std::string label = "TV " + std::to_string(c.Tv);
        Begin(c.Remote);
        FakeTv bedroom(c.Set);
        ASSERT_TRUE(bedroom.Listening()) << label;
        found_ = {DescribedSet(c.Set, "Bedroom", "BX-32")};
        // 3 minus the number gives the other TV: 1 becomes 2 and 2 becomes 1. Its three values are
        // noted before the window opens and compared at the end.
        const std::string otherTv = "TV" + std::to_string(3 - c.Tv) + "_";
        const Strings otherBefore{StoredText(otherTv + "NAME"), StoredText(otherTv + "IP"),
                                  StoredText(otherTv + "PASS")};
        std::vector<bool> okSeen; // after Use as, after typing, emptied, typed again
        OpenFind([&](HWND) {
            ASSERT_TRUE(WaitForStatus("1 television found."));
            UseAs(c.Tv, 0, bedroom);
            okSeen.push_back(OkEnabledOnGui());
            TypeKey("828282");
            okSeen.push_back(OkEnabledOnGui());
            // Emptied from code, not by keystrokes; Ok has to follow the field's content whichever
            // way it changes.
            remote_->Gui().Run([this] { Window()->edKey->SetText(""); });
            okSeen.push_back(OkEnabledOnGui());
            ClickOk(); // disabled: nothing happens
            // The posted click has to be handled before the window is looked for; without this
            // wait the check could run too early and pass whatever Ok does.
            ASSERT_TRUE(remote_->Gui().Settle());
            ASSERT_TRUE(OnGui([this] { return Window() != nullptr; }))
                << label << ": Ok closed the window without a key";
            TypeKey("828282");
            okSeen.push_back(OkEnabledOnGui());
            ClickOk();
        });
        EXPECT_EQ(okSeen, (std::vector<bool>{false, true, false, true})) << label;
        EXPECT_EQ(Window(), nullptr) << label;
        ASSERT_TRUE(bedroom.WaitForRequests(2)) << label;
        EXPECT_EQ(Describe(bedroom.Requests()), (Strings{"showKey", "hello 828282"})) << label;
        EXPECT_EQ(SentToTv1(), Strings{}) << label;
        const std::string tv = "TV" + std::to_string(c.Tv) + "_";
        // The zero is added by hand because the stored bytes end with one.
        EXPECT_EQ(StoredText(tv + "IP"), std::string(c.Set) + '\0') << label;
        const auto pass = remote_->Registry().Value(SettingsKeyPath, tv + "PASS");
        ASSERT_TRUE(pass) << label;
        EXPECT_EQ(pass->Bytes, brisvane::test::FakeDataProtection::Sealed("828282")) << label;
        EXPECT_EQ((Strings{StoredText(otherTv + "NAME"), StoredText(otherTv + "IP"), StoredText(otherTv + "PASS")}),
                  otherBefore)
            << label << ": the other TV is left as it was";
        const ButtonId button = c.Tv == 1 ? ButtonId::TV1 : ButtonId::TV2;
        EXPECT_TRUE(remote_->Form().Button(button).FontStyle().bold) << label;
        EXPECT_EQ(remote_->Form().Controller().ActiveTv(), c.Tv) << label;
        EXPECT_TRUE(remote_->Form().Controller().Paired()) << label;
        EXPECT_EQ(remote_->Form().Colour(), ui::ColourSilver) << label;
        EXPECT_TRUE(remote_->Errors().empty()) << label;
    }
}

// TV 1's own set found again: Ok is enabled at once with the field empty, and
// takes the set with the key TV 1 holds. As TV 2 (which never had it) the same
// line waits for a key again.
TEST_F(FindWindowTest, ASetFoundAgainKeepsItsKeyWhenTheFieldIsLeftEmpty)
{
    Begin("127.0.62.10");
    // The address is the remote's own, so the found line is the set that TV 1 already holds,
    // though under another name.
    found_ = {DescribedSet("127.0.62.10", "Living room", "LX-42")};
    const Strings stored = Stored();
    std::vector<bool> okSeen; // as TV 1, as TV 2, as TV 1 again
    OpenFind([&](HWND) {
        ASSERT_TRUE(WaitForStatus("1 television found."));
        UseAs(1, 0, remote_->Tv());
        okSeen.push_back(OkEnabledOnGui());
        // The choice is tied to the slot, not only to the set: the same line and the same empty
        // field now leave Ok disabled, because TV 2 has no key for this address.
        UseAs(2, 0, remote_->Tv());
        okSeen.push_back(OkEnabledOnGui());
        UseAs(1, 0, remote_->Tv());
        okSeen.push_back(OkEnabledOnGui());
        ClickOk();
    });
    EXPECT_EQ(okSeen, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Window(), nullptr);
    // This television's whole history is counted here, so the baseline is added to the three
    // showKey requests and the hello after Ok.
    ASSERT_TRUE(remote_->Tv().WaitForRequests(before_ + 4));
    EXPECT_EQ(SentToTv1(), (Strings{"showKey", "showKey", "showKey", "hello 246810"})) << "paired with the kept key";
    EXPECT_EQ(NewWrites(), 6u) << "saved";
    // The name compares equal as well: the found "Living room" did not replace the one TV 1 had.
    EXPECT_EQ(Stored(), stored) << "the same values: the key is kept";
    EXPECT_EQ(remote_->Form().Controller().ActiveTv(), 1);
    EXPECT_TRUE(remote_->Form().Controller().Paired());
    EXPECT_EQ(remote_->Form().Colour(), ui::ColourSilver);
}

// Ok with a registry that refuses a value: the error box says so, and the new
// name is on TV 2's button and TV 2 is chosen, paired with the typed key.
TEST_F(FindWindowTest, AFailedSaveStillShowsTheNewNameAndChoosesTheTv)
{
    Begin("127.0.62.11");
    FakeTv bedroom("127.0.62.111");
    ASSERT_TRUE(bedroom.Listening());
    remote_->Tv2.Name = "TV2-27"; // the default name: the set's name replaces it
    // The default name has to be in the registry and loaded again before the window opens, so that
    // the value left after the refused write can be told from the new one.
    RestartOverStoredProfiles();
    // Only this value is refused, so exactly one error is expected below.
    remote_->Registry().FailWritesTo("TV2_NAME");
    found_ = {DescribedSet("127.0.62.111", "Bedroom", "BX-32")};
    OpenFind([&](HWND) {
        ASSERT_TRUE(WaitForStatus("1 television found."));
        UseAs(2, 0, bedroom);
        TypeKey("828282");
        ClickOk();
    });
    EXPECT_EQ(Window(), nullptr);
    ASSERT_EQ(remote_->Errors().size(), 1u);
    EXPECT_EQ(remote_->Errors()[0].Text, "Failed to set data for 'TV2_NAME'");
    // The button shows the new name although the registry still holds the old one: the running
    // remote goes by its profiles, not by what could be saved.
    EXPECT_EQ(remote_->Form().Button(ButtonId::TV2).Caption(), "Bedroom");
    EXPECT_TRUE(remote_->Form().Button(ButtonId::TV2).FontStyle().bold);
    EXPECT_EQ(remote_->Form().Controller().ActiveTv(), 2);
    ASSERT_TRUE(bedroom.WaitForRequests(2));
    EXPECT_EQ(Describe(bedroom.Requests()), (Strings{"showKey", "hello 828282"}));
    EXPECT_TRUE(remote_->Form().Controller().Paired());
    EXPECT_EQ(remote_->Form().Colour(), ui::ColourSilver);
    // Six characters and the terminating zero.
    EXPECT_EQ(StoredText("TV2_NAME"), std::string("TV2-27", 7)) << "the refused value stays as it was";
}

// A line wider than the list can be scrolled to its end (its address among
// it); a list whose lines all fit shows no bar across.
TEST_F(FindWindowTest, ALineWiderThanTheListCanBeScrolledTo)
{
    Begin("127.0.62.12");
    const std::string wide = "The living room television beside the tall window, second floor";
    found_ = {DescribedSet("127.0.62.121", wide, "LX-42 Extra Wide"), DescribedSet("127.0.62.122", "Hall", "HX-1")};
    struct Measured {
        int Extent = 0;
        int Widest = 0;
        int ClientWidth = 0;
        bool BarShown = false;
    };
    // Touches the window and its list directly, so it is passed to OnGui and not called from the
    // test thread.
    const auto measure = [this] {
        const HWND list = Window()->lbSets->Handle();
        Measured m;
        m.Extent = static_cast<int>(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0));
        HDC dc = GetDC(list);
        // A fresh device context carries the system's default font. The widths match what the list
        // draws only with the list's own font selected, and the old font goes back before the
        // context is released.
        const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
        for (const std::string& line : Window()->lbSets->Items()) {
            SIZE size{};
            GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
            m.Widest = std::max(m.Widest, static_cast<int>(size.cx));
        }
        SelectObject(dc, old);
        ReleaseDC(list, dc);
        RECT client{};
        GetClientRect(list, &client);
        m.ClientWidth = client.right;
        SCROLLBARINFO bar{};
        bar.cbSize = sizeof bar;
        // The call can succeed for a hidden bar too, so the invisible flag in the first state
        // entry decides.
        m.BarShown = GetScrollBarInfo(list, OBJID_HSCROLL, &bar) && (bar.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0;
        return m;
    };
    Measured wideList, narrowList;
    OpenFind([&](HWND window) {
        ASSERT_TRUE(WaitForStatus("2 televisions found."));
        wideList = OnGui(measure);
        // Changed on the GUI thread because the session's start reads it there. The second
        // measurement then shows whether the list gives up the width it needed for the wide line.
        remote_->Gui().Run([this] { found_ = {DescribedSet("127.0.62.122", "Hall", "HX-1")}; });
        PostMessageA(OnGui([this] { return Window()->btSearchAgain->Handle(); }), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitForStatus("1 television found."));
        narrowList = OnGui(measure);
        PostKeyPress(window, VK_ESCAPE);
    });
    // A precondition for the checks below: if the line fitted, a bar across would not be needed
    // and they would prove nothing.
    EXPECT_GT(wideList.Widest, wideList.ClientWidth) << "the wide line does not fit";
    EXPECT_GE(wideList.Extent, wideList.Widest) << "the list scrolls as far as its widest line";
    // With a widest line of 500 pixels, an extent from 500 to 532 passes: the end can be reached
    // without a long stretch of empty space after it.
    EXPECT_LE(wideList.Extent, wideList.Widest + 32) << "and not much further";
    EXPECT_TRUE(wideList.BarShown);
    EXPECT_LT(narrowList.Widest, narrowList.ClientWidth);
    // An extent kept from the earlier wide line would be larger than the client area and fail
    // here.
    EXPECT_LE(narrowList.Extent, narrowList.ClientWidth);
    EXPECT_FALSE(narrowList.BarShown);
}

} // namespace
} // namespace brisvane::test
