// The "Find televisions" flow: the lines and status the window shows, the
// profile a found set becomes, when Ok may take it and with which key, the
// show-key request beside the active TV's link, and what Ok and Cancel leave in
// the profiles, the buttons and the registry, a failed save included. The
// search is scripted, requests go to a scripted transport, the clock is fake.
#include "finder/FindFlow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "keypad/KeyCodes.h"
#include "remote/RemoteController.h"
#include "settings/SettingsStore.h"
#include "support/discovery/FakeFindSession.h"
#include "support/remote/RemoteRig.h"

namespace brisvane {
namespace {

using test::AnswersOk;
using test::AnswersStatus;
using test::DescribedSet;
using test::FakeFindSession;
using Strings = std::vector<std::string>;

// Drives FindFlow first against a scripted session and a stub host, then inside the remote through
// its view's OnFind hook. A test fills session.Found, lets Poll() carry it to the shown lines,
// chooses a line with UseAsTv(), which also asks that set to show its key, and ends with
// Confirm(). The order matters: a line can be chosen once a poll has shown it, and Confirm() needs
// a choice. In the remote tests the handler's return value stands for Ok or Cancel, and requests,
// window log and registry are checked afterwards. This helper makes a set whose description has
// not been read.
FoundSet PendingSet(const std::string& address)
{
    FoundSet set;
    set.Address = address;
    return set;
}

// The remote over fakes, started and paired with TV 1 "Lounge" at 127.0.0.1
// (key 111); TV 2 keeps its defaults. A scripted search beside it.
struct Rig : test::RemoteRig {
    Rig()
    {
        // Stored before Start(), because the remote is expected to come up with this profile and
        // pair with its key.
        StoreProfile(registry, 1, {"Lounge", "127.0.0.1", "111"});
        Start();
        // The sets are listed without a search. A handler that calls Search() has to put them
        // back, as PickAndConfirm() does.
        session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"),
                         DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    }

    // Every value of the remote's key, type and bytes, to compare before and after.
    [[nodiscard]] Strings Stored() const
    {
        Strings values;
        // Both TVs are covered, so a change to the one that was not chosen shows up as well.
        for (const char* name : {"TV1_NAME", "TV2_NAME", "TV1_IP", "TV2_IP", "TV1_PASS", "TV2_PASS"}) {
            const std::optional<RegistryData> value = registry.Value(SettingsKeyPath, name);
            // The type goes in front of the bytes, so equal bytes stored under another type count
            // as a change. A missing value reads "absent", which keeps it apart from one that is
            // present but empty.
            values.push_back(value ? std::to_string(value->Type) + ":" +
                                         std::string(value->Bytes.begin(), value->Bytes.end())
                                   : "absent");
        }
        return values;
    }

    // Members are built before the constructor's body runs, which lets the body fill Found.
    // Handlers refer to this session by reference, so the rig has to outlive them.
    FakeFindSession session;
};

// ---- what the window shows ----

TEST(FindLines, AddressThenNameAndModelOnceReadTheAddressAloneBefore)
{
    struct Case {
        const char* Name;
        FoundSet Set;
        std::string Line;
    };
    FoundSet failed = PendingSet("127.0.0.9");
    // Failed and pending sets read alike in the list: the address and nothing else.
    failed.Description = DescriptionState::Failed;
    FoundSet modelOnly = DescribedSet("127.0.0.8", "", "LX-42");
    FoundSet pendingWithName = PendingSet("127.0.0.7");
    // The name is set while the description is still pending, so the line has to go by the state
    // and not by whether a name is there.
    pendingWithName.Name = "not yet";
    const Case cases[] = {
        {"read", DescribedSet("127.0.0.21", "Living room", "LX-42"), "127.0.0.21, Living room, LX-42"},
        {"pending", PendingSet("127.0.0.22"), "127.0.0.22"},
        {"pending ignores a name", pendingWithName, "127.0.0.7"},
        {"failed", failed, "127.0.0.9"},
        {"read without a name", modelOnly, "127.0.0.8, LX-42"},
        {"read without a model", DescribedSet("127.0.0.5", "Den", ""), "127.0.0.5, Den"},
        {"a name that looks like an address", DescribedSet("127.0.0.4", "127.0.0.1", "X"), "127.0.0.4, 127.0.0.1, X"},
        {"read without either", DescribedSet("127.0.0.6", "", ""), "127.0.0.6"},
    };
    for (const Case& c : cases) EXPECT_EQ(FoundSetLine(c.Set), c.Line) << c.Name;
}

TEST(FindStatus, SearchingNothingFoundOrHowMany)
{
    EXPECT_EQ(SearchStatus(true, 0), "Searching...");
    // While the search runs the count stays out of the status, even with three sets found.
    EXPECT_EQ(SearchStatus(true, 3), "Searching...");
    EXPECT_EQ(SearchStatus(false, 1), "1 television found.");
    EXPECT_EQ(SearchStatus(false, 2), "2 televisions found.");
    // The third argument counts answers that were left out of the list. One gives "answer was", 97
    // give "answers were", and 0 reads the same as leaving the argument out.
    EXPECT_EQ(SearchStatus(false, 1, 1), "1 television found. 1 more answer was not listed.");
    EXPECT_EQ(SearchStatus(false, 3, 97), "3 televisions found. 97 more answers were not listed.");
    EXPECT_EQ(SearchStatus(false, 64, 0), "64 televisions found.");
    EXPECT_EQ(SearchStatus(true, 64, 97), "Searching...");
    const std::string none = SearchStatus(false, 0);
    // Two phrases are looked for instead of the whole text, so the rest of the wording may change
    // without touching this test.
    EXPECT_NE(none.find("No television answered"), std::string::npos) << none;
    EXPECT_NE(none.find("UDP ports 1900 and 1990"), std::string::npos) << none;
}

TEST(FindProfile, TheSetsAddressAlwaysItsNameOnlyOverTheDefaultNameItsKeyOnlyForTheSameSet)
{
    // Current is the profile the TV holds before, Expected the one made for it from Set.
    struct Case {
        const char* Name;
        int Tv;
        TvProfile Current;
        FoundSet Set;
        TvProfile Expected;
    };
    const FoundSet bedroom = DescribedSet("127.0.0.22", "Bedroom", "BX-32");
    const Case cases[] = {
        {"TV 2 default name, another set's key dropped",
         2,
         {"TV2-27", "192.168.0.50", "old"},
         bedroom,
         {"Bedroom", "127.0.0.22", ""}},
        {"the same set keeps its key", 2, {"Den", "127.0.0.22", "555"}, bedroom, {"Den", "127.0.0.22", "555"}},
        {"the same set as TV 1, default name",
         1,
         {"TV1-47", "127.0.0.22", "7"},
         bedroom,
         {"Bedroom", "127.0.0.22", "7"}},
        {"TV 1 default name", 1, {"TV1-47", "192.168.0.40", ""}, bedroom, {"Bedroom", "127.0.0.22", ""}},
        {"own name kept", 2, {"Den", "192.168.0.50", ""}, bedroom, {"Den", "127.0.0.22", ""}},
        {"the other TV's default is a name of its own",
         1,
         {"TV2-27", "1.2.3.4", ""},
         bedroom,
         {"TV2-27", "127.0.0.22", ""}},
        {"empty name kept", 2, {"", "1.2.3.4", ""}, bedroom, {"", "127.0.0.22", ""}},
        {"set without a name", 2, {"TV2-27", "1.2.3.4", ""}, PendingSet("127.0.0.23"), {"TV2-27", "127.0.0.23", ""}},
    };
    for (const Case& c : cases) {
        // Returns a new profile; the one passed in serves as the source of what is kept.
        const TvProfile made = ProfileForFoundSet(c.Current, c.Tv, c.Set);
        EXPECT_EQ(made.Name, c.Expected.Name) << c.Name;
        EXPECT_EQ(made.IpAddress, c.Expected.IpAddress) << c.Name;
        EXPECT_EQ(made.PairingKey, c.Expected.PairingKey) << c.Name;
    }
}

// ---- the search ----

// A host that answers the show-key request as told and records where it went.
struct StubHost final : FindHost {
    TvProfiles Profiles;
    // Decides what ShowKeyAt() returns: false plays a set that does not answer.
    bool Answers = true;
    Strings ShowKeys;
    // Hands out a reference to the member, so a test can change Profiles after the flow was built.
    [[nodiscard]] const TvProfiles& CurrentProfiles() const override { return Profiles; }
    bool ShowKeyAt(const std::string& address) override
    {
        // Recorded before the answer is given, so requests to a silent set are listed too.
        ShowKeys.push_back(address);
        return Answers;
    }
};

TEST(FindFlowSearch, StartsAtOncePollsOnlyWhileBusyAndReportsEachChange)
{
    FakeFindSession session;
    StubHost host;
    FindFlow flow(session, host);
    flow.Search();
    EXPECT_EQ(session.Starts, 1);
    EXPECT_EQ(flow.Status(), "Searching...");
    EXPECT_TRUE(flow.Lines().empty());

    // Counted after Search(), so the comparison below measures one Poll() and nothing from the
    // start.
    const int polls = session.Polls;
    EXPECT_FALSE(flow.Poll()) << "nothing new";
    EXPECT_EQ(session.Polls, polls + 1);

    // Changes the scripted list during the session's own poll, so the flow meets the change in the
    // middle of its Poll(), as with a real answer.
    session.OnPoll = [&] { session.Found.push_back(PendingSet("127.0.0.21")); };
    EXPECT_TRUE(flow.Poll()) << "a set answered";
    EXPECT_EQ(flow.Lines(), Strings{"127.0.0.21"});

    // The number of sets stays the same and one line's text changes; that has to count as a change
    // too.
    session.OnPoll = [&] { session.Found[0] = DescribedSet("127.0.0.21", "Living room", "LX-42"); };
    EXPECT_TRUE(flow.Poll()) << "its description was read";
    EXPECT_EQ(flow.Lines(), Strings{"127.0.0.21, Living room, LX-42"});

    session.OnPoll = [&] { session.Finish(); };
    EXPECT_TRUE(flow.Poll()) << "the search ended";
    EXPECT_EQ(flow.Status(), "1 television found.");
    EXPECT_FALSE(flow.Busy());

    // The hook is still installed here, so an unwanted poll would run it again as well as raise
    // the count.
    const int idle = session.Polls;
    EXPECT_FALSE(flow.Poll());
    EXPECT_EQ(session.Polls, idle) << "no poll of a session that is not busy";
}

// The window's polls: while answers pour in, a change of the list alone shows
// at most once per ShowGap; the status, a new search and the end show at once,
// and a change held back is never lost.
TEST(FindFlowSearch, AListThatKeepsChangingShowsAtMostOncePerGapAndNothingIsLost)
{
    using std::chrono::milliseconds;
    FakeFindSession session;
    StubHost host;
    FindFlow flow(session, host);
    const milliseconds gap = FindFlow::ShowGap;
    // The steps below use 1 ms as "inside the gap", which needs a gap longer than that.
    ASSERT_GT(gap, milliseconds(1));
    int answered = 0;
    const auto oneMoreSet = [&] { session.Found.push_back(PendingSet("127.0.0." + std::to_string(++answered))); };

    flow.Search();
    // The time is passed in by the test, so the gap is exercised without waiting.
    const milliseconds start{100000};
    session.OnPoll = oneMoreSet;
    EXPECT_TRUE(flow.Poll(start)) << "the first lines of a search show at once";
    EXPECT_FALSE(flow.Poll(start + milliseconds(1))) << "a second set 1 ms later waits";
    EXPECT_FALSE(flow.Poll(start + gap - milliseconds(1))) << "and still waits just before the gap";
    EXPECT_TRUE(flow.Poll(start + gap)) << "the gap has passed";
    // Each of the four polls added a set. The two that were held back are there as well, since a
    // showing takes the whole list and not the latest change.
    EXPECT_EQ(flow.Lines().size(), 4U);

    session.OnPoll = nullptr;
    // Added directly, with no hook set: the fifth set is noticed at the next poll, and a later one
    // with nothing new still has to show it.
    oneMoreSet();
    EXPECT_FALSE(flow.Poll(start + gap + milliseconds(1)));
    EXPECT_TRUE(flow.Poll(start + 2 * gap)) << "a held change shows once its gap is over, with no new answer";
    EXPECT_FALSE(flow.Poll(start + 3 * gap)) << "and only once";

    session.OnPoll = [&] {
        oneMoreSet();
        // Ends the searching but not the session, which stays busy while descriptions are read;
        // polls after this still reach it.
        session.IsSearching = false; // the status says how many were found
    };
    const milliseconds status = start + 3 * gap + milliseconds(1);
    EXPECT_TRUE(flow.Poll(status)) << "a new status shows at once";
    EXPECT_EQ(flow.Status(), "6 televisions found.");

    // After the search, descriptions still arrive: a line changes, not the count.
    std::size_t described = 0;
    // Describes one set per call in list order. The calls below are for index 0, held back, then
    // index 1, and at last index 2 together with the end.
    const auto oneMoreDescribed = [&] {
        FoundSet& set = session.Found[described++];
        set = DescribedSet(set.Address, "Set", "M");
    };
    session.OnPoll = oneMoreDescribed;
    EXPECT_FALSE(flow.Poll(status + milliseconds(1))) << "the status was a showing too";
    EXPECT_TRUE(flow.Poll(status + gap));
    session.OnPoll = [&] {
        oneMoreDescribed();
        session.Finish();
    };
    // Just 1 ms after the last showing. A held change could not be picked up by later polls of an
    // ended session, so the end does not wait for the gap.
    EXPECT_TRUE(flow.Poll(status + gap + milliseconds(1))) << "the last state shows at once";
    EXPECT_EQ(flow.Lines()[2], "127.0.0.3, Set, M");
    EXPECT_FALSE(flow.Busy());

    // The old hook describes a set and ends the session, so it is removed before the new search
    // begins.
    session.OnPoll = nullptr;
    flow.Search(); // afresh: the sets of the last search are gone
    session.OnPoll = oneMoreSet;
    // Again 1 ms after a showing: the gap of the old search does not carry over into the new one.
    EXPECT_TRUE(flow.Poll(status + gap + milliseconds(2))) << "a new search shows its first lines at once";
    // Six sets were added before, so this is the seventh address, and being alone in the list
    // shows that the old ones were dropped.
    EXPECT_EQ(flow.Lines(), Strings{"127.0.0.7"});
}

TEST(FindFlowSearch, NothingAnsweredSaysSoAndSearchAgainStartsAfresh)
{
    FakeFindSession session;
    StubHost host;
    FindFlow flow(session, host);
    flow.Search();
    session.Finish();
    flow.Poll();
    EXPECT_EQ(flow.Status(), NoAnswerText);
    EXPECT_FALSE(flow.HasChoice());
    // A typed key does not help without a chosen set.
    EXPECT_FALSE(flow.CanConfirm("4242"));
    // An empty line number stands for a window in which no line is selected. The flow answers with
    // a note and sends no request.
    EXPECT_FALSE(flow.UseAsTv(1, std::nullopt));
    EXPECT_EQ(flow.Status(), NothingChosenText);
    EXPECT_TRUE(host.ShowKeys.empty());

    flow.Search();
    EXPECT_EQ(session.Starts, 2);
    EXPECT_EQ(flow.Status(), "Searching...") << "a new search clears the note";
}

TEST(FindFlowChoice, UseAsTvCopiesTheProfileAsksForTheKeyAndOkAddsTheTypedKey)
{
    FakeFindSession session;
    StubHost host;
    // The profiles are indexed by TV number, 1 and 2.
    host.Profiles[1] = {"Lounge", "127.0.0.1", "111"};
    host.Profiles[2] = DefaultProfile(2);
    FindFlow flow(session, host);
    flow.Search();
    // Filled after Search(), because a search begins with an empty list.
    session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"),
                     DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    session.Finish();
    flow.Poll();

    // Two lines are shown, so index 2 is the first one out of range. It must leave no half-made
    // choice behind, which the next three checks confirm.
    EXPECT_FALSE(flow.UseAsTv(2, 2)) << "past the end of the list";
    EXPECT_FALSE(flow.HasChoice());
    EXPECT_FALSE(flow.CanConfirm("828282"));
    EXPECT_FALSE(flow.Confirm("828282"));
    EXPECT_TRUE(flow.UseAsTv(2, 1));
    EXPECT_EQ(host.ShowKeys, Strings{"127.0.0.22"});
    EXPECT_EQ(flow.Status(), KeyShownText);
    EXPECT_TRUE(flow.HasChoice());
    EXPECT_FALSE(flow.CanConfirm("")) << "TV 2 never had this set: its key is to be typed";
    ASSERT_TRUE(flow.CanConfirm("828282"));
    // The result is a profile ready to be stored: the default name has given way to the set's
    // name, and the typed key takes the place of the one that was missing.
    const std::optional<FoundChoice> choice = flow.Confirm("828282");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->Tv, 2);
    EXPECT_EQ(choice->Profile.Name, "Bedroom");
    EXPECT_EQ(choice->Profile.IpAddress, "127.0.0.22");
    EXPECT_EQ(choice->Profile.PairingKey, "828282");
    // Still the default address of TV 2. Storing the new profile is left to whoever receives the
    // choice.
    EXPECT_EQ(host.Profiles[2].IpAddress, "192.168.0.50") << "only a copy changes";

    // A later choice replaces the earlier one; a silent set is said so.
    host.Answers = false;
    // False reports the missing answer, yet the choice is made: a set may show its key late or
    // have it on screen already, and Confirm() with a typed key works below.
    EXPECT_FALSE(flow.UseAsTv(1, 0));
    EXPECT_EQ(flow.Status(), NoShowKeyAnswerText);
    EXPECT_FALSE(flow.Confirm("")) << "TV 1's key pairs with another set";
    const std::optional<FoundChoice> second = flow.Confirm("1357");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Tv, 1);
    EXPECT_EQ(second->Profile.Name, "Lounge") << "a name of the user's own stays";
    EXPECT_EQ(second->Profile.IpAddress, "127.0.0.21");
    EXPECT_EQ(second->Profile.PairingKey, "1357");
}

// Ok waits for a typed key, except when the chosen TV already holds the chosen
// set with a key: then an empty field keeps that key, and a typed one wins.
TEST(FindFlowChoice, OkWaitsForAKeyUnlessTheChosenTvHoldsThatSetWithOne)
{
    struct Case {
        const char* Name;
        TvProfile Current; // of the chosen TV
        TvProfile Other;   // of the other TV
        std::string Typed;
        bool CanConfirm;
        std::string Key; // what Ok takes
    };
    const std::string set = "127.0.0.22";
    // The last row puts the set with key 555 on the other TV: the chosen TV cannot borrow it. The
    // row before has the right address but no key, so there is nothing to keep.
    const Case cases[] = {
        {"unconfigured, nothing typed", {"Den", "192.168.0.9", "555"}, {}, "", false, ""},
        {"unconfigured, typed", {"Den", "192.168.0.9", "555"}, {}, "828282", true, "828282"},
        {"unconfigured, no key at all", {"Den", "192.168.0.9", ""}, {}, "", false, ""},
        {"configured, nothing typed", {"Den", set, "555"}, {}, "", true, "555"},
        {"configured, typed wins", {"Den", set, "555"}, {}, "828282", true, "828282"},
        {"same address without a key", {"Den", set, ""}, {}, "", false, ""},
        {"only the other TV holds it", {"Den", "192.168.0.9", ""}, {"Hall", set, "555"}, "", false, ""},
    };
    for (const int tv : {1, 2}) {
        for (const Case& c : cases) {
            const std::string label = "TV " + std::to_string(tv) + ", " + c.Name;
            FakeFindSession session;
            StubHost host;
            host.Profiles[tv] = c.Current;
            // 3 - tv turns 1 into 2 and 2 into 1, which runs each row once for either TV.
            host.Profiles[3 - tv] = c.Other;
            FindFlow flow(session, host);
            flow.Search();
            session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"), DescribedSet(set, "Bedroom", "BX-32")};
            session.Finish();
            flow.Poll();
            flow.UseAsTv(tv, 1);
            // The button's state and the outcome of Confirm() are checked against the same
            // expectation, so the two cannot drift apart.
            EXPECT_EQ(flow.CanConfirm(c.Typed), c.CanConfirm) << label;
            const std::optional<FoundChoice> choice = flow.Confirm(c.Typed);
            ASSERT_EQ(choice.has_value(), c.CanConfirm) << label;
            // By now both sides agree, so an empty choice is the expected one and has no fields to
            // compare.
            if (!choice) continue;
            EXPECT_EQ(choice->Tv, tv) << label;
            EXPECT_EQ(choice->Profile.IpAddress, set) << label;
            EXPECT_EQ(choice->Profile.PairingKey, c.Key) << label;
        }
    }
}

// Another TV or another set is a new choice: the rule is asked again each time.
TEST(FindFlowChoice, EachNewChoiceAsksTheKeyRuleAgain)
{
    FakeFindSession session;
    StubHost host;
    host.Profiles[1] = {"Lounge", "127.0.0.1", "111"};
    // TV 2 already holds the bedroom set with a key; TV 1 holds neither of the two listed sets.
    host.Profiles[2] = {"Den", "127.0.0.22", "222"};
    FindFlow flow(session, host);
    flow.Search();
    session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"),
                     DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    session.Finish();
    flow.Poll();

    struct Step {
        int Tv;
        std::size_t Line;
        bool EmptyFieldTakes;
    };
    // All steps run on one flow, so each starts from the choice the step before left. A permission
    // remembered from {2, 1} would show as a wrong true at {1, 1}.
    const Step steps[] = {
        {2, 1, true},  // TV 2 holds the bedroom set
        {1, 1, false}, // the other TV does not
        {2, 1, true},  // back again
        {2, 0, false}, // another set
        {1, 0, false}, {2, 1, true},
    };
    for (const Step& step : steps) {
        flow.UseAsTv(step.Tv, step.Line);
        const std::string label = "TV " + std::to_string(step.Tv) + ", line " + std::to_string(step.Line);
        EXPECT_EQ(flow.CanConfirm(""), step.EmptyFieldTakes) << label;
        // Checked after each choice, including those an empty field cannot confirm.
        EXPECT_TRUE(flow.CanConfirm("9")) << label << ": a typed key always does";
    }
}

// The window shows the list as of its last showing; the line the user points
// at names a set by its address, and that set is the one chosen, whatever the
// session has listed since. Each row: the sets as shown, the sets as the
// session has them when the button is pressed, the line pressed, and the set
// that must be asked for its key (empty: none, and the status says why).
TEST(FindFlowChoice, UseAsTvTakesTheSetOfTheLineShownByItsAddress)
{
    const FoundSet living = DescribedSet("127.0.0.21", "Living room", "LX-42");
    const FoundSet bedroom = DescribedSet("127.0.0.22", "Bedroom", "BX-32");
    const FoundSet forged = PendingSet("127.0.0.66");
    // The same address as bedroom but not described yet; its row shows that the address identifies
    // a set even when the line's text has changed.
    FoundSet bedroomNamedLater = PendingSet("127.0.0.22");
    struct Case {
        const char* Name;
        std::vector<FoundSet> Shown;
        std::vector<FoundSet> Now;
        std::size_t Line;
        // Doubles as the expected result: a row with an address here must end in a choice, a row
        // without one in none.
        std::string Asked;
        std::string Status;
        std::string ChosenName;
    };
    const Case cases[] = {
        {"the list as shown", {living, bedroom}, {living, bedroom}, 1, "127.0.0.22", KeyShownText, "Bedroom"},
        {"a line added since", {living, bedroom}, {living, bedroom, forged}, 1, "127.0.0.22", KeyShownText, "Bedroom"},
        {"another set now at that index",
         {living, bedroom},
         {living, forged, bedroom},
         1,
         "127.0.0.22",
         KeyShownText,
         "Bedroom"},
        {"the first line, another set now first",
         {living, bedroom},
         {forged, bedroom, living},
         0,
         "127.0.0.21",
         KeyShownText,
         "Living room"},
        {"described since it was shown",
         {living, bedroomNamedLater},
         {living, bedroom},
         1,
         "127.0.0.22",
         KeyShownText,
         "Bedroom"},
        {"the set has left the list", {living, bedroom}, {living, forged}, 1, "", LeftListText, ""},
        {"the list is empty now", {living, bedroom}, {}, 0, "", LeftListText, ""},
        {"past the lines shown", {living}, {living, bedroom}, 1, "", NothingChosenText, ""},
    };
    using std::chrono::milliseconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeFindSession session;
        StubHost host;
        host.Profiles[1] = DefaultProfile(1);
        FindFlow flow(session, host);
        flow.Search();
        const milliseconds shownAt{50000};
        session.OnPoll = [&] { session.Found = c.Shown; };
        // The first lines of a search show at once, which fixes what the window displays for the
        // rest of the row.
        ASSERT_TRUE(flow.Poll(shownAt));
        // The session moves on; the window holds its list back within the gap.
        session.OnPoll = [&] { session.Found = c.Now; };
        // The flow sees the new list 1 ms after the showing and holds it back. The result is not
        // checked here, since rows with an unchanged list have nothing to hold.
        flow.Poll(shownAt + milliseconds(1));
        // Makes sure the window still shows the old list; otherwise the press below would test
        // nothing.
        ASSERT_EQ(flow.ShownLines().size(), c.Shown.size());

        const bool answered = flow.UseAsTv(1, c.Line);
        EXPECT_EQ(answered, !c.Asked.empty());
        EXPECT_EQ(host.ShowKeys, c.Asked.empty() ? Strings{} : Strings{c.Asked});
        EXPECT_EQ(flow.Status(), c.Status);
        EXPECT_EQ(flow.HasChoice(), !c.Asked.empty());
        // Rows without a choice end here, as there is no profile to look at.
        if (c.Asked.empty()) continue;
        // TV 1 has its default profile and no key for these sets, so one has to be typed.
        const std::optional<FoundChoice> choice = flow.Confirm("4242");
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->Profile.IpAddress, c.Asked);
        // The name comes from the session's present description, not from the shown line: the set
        // that was pending when shown still yields "Bedroom".
        EXPECT_EQ(choice->Profile.Name, c.ChosenName);
    }
}

// A choice stands through "Search again"; when the new search does not list
// its set, the status says so beside the count.
TEST(FindFlowChoice, AChoiceWhoseSetTheNextSearchDidNotListSaysSo)
{
    FakeFindSession session;
    StubHost host;
    FindFlow flow(session, host);
    flow.Search();
    session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"),
                     DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    session.Finish();
    flow.Poll();
    ASSERT_TRUE(flow.UseAsTv(2, 1));

    // Searching again empties the list but keeps the choice made above.
    flow.Search();
    EXPECT_EQ(flow.Status(), "Searching...");
    session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42")};
    session.Finish();
    flow.Poll();
    // The count comes first and the note follows it, so neither hides the other.
    EXPECT_EQ(flow.Status(), std::string("1 television found. ") + ChosenNotListedText);
    EXPECT_TRUE(flow.HasChoice()) << "the choice stands";

    flow.Search();
    // The chosen set is listed again, and the note goes away without a new choice. It is found at
    // index 0 now, not 1, so the comparison goes by address.
    session.Found = {DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    session.Finish();
    flow.Poll();
    EXPECT_EQ(flow.Status(), "1 television found.");
}

// ---- through the remote ----

// The window as the tests drive it: search, pick line `line` as TV `tv`, type `key`.
std::function<std::optional<FoundChoice>(FindHost&)> PickAndConfirm(FakeFindSession& session, int tv, std::size_t line,
                                                                    std::string key)
{
    // The session is captured by reference because the test goes on using it. The other values are
    // copied, as the returned function runs after this one has ended.
    return [&session, tv, line, key](FindHost& host) -> std::optional<FoundChoice> {
        // Copied before the flow exists, because Search() empties the session's list; the copy is
        // put back right after.
        const std::vector<FoundSet> found = session.Found;
        FindFlow flow(session, host);
        flow.Search();
        session.Found = found;
        session.Finish();
        flow.Poll();
        // The result is ignored: a silent set or a bad line shows up in what Confirm() returns.
        flow.UseAsTv(tv, line);
        // Empty when the key rule is not met, which the remote then handles like a Cancel.
        return flow.Confirm(key);
    };
}

TEST(FindRemote, TheShowKeyGoesStraightToTheFoundSetAndLeavesTheLinkAlone)
{
    struct Case {
        const char* Name;
        bool SetAnswers;
        std::string Status;
    };
    const Case cases[] = {
        {"the set answers", true, KeyShownText},
        {"the set is silent", false, NoShowKeyAnswerText},
    };
    for (const Case& c : cases) {
        Rig rig;
        // Scripts the one request this test expects. A status of 500 is an answer on the wire but
        // not a success, and the flow reports it like silence.
        rig.connector.answers.push_back(c.SetAnswers ? AnswersOk() : AnswersStatus(500));
        std::string status;
        bool pairedInside = false;
        rig.view.OnFind = [&](FindHost& host) -> std::optional<FoundChoice> {
            FindFlow flow(rig.session, host);
            // No Search() is called here, since it would empty the list the rig has filled.
            rig.session.IsBusy = false; // the listed sets stay as they are
            flow.Poll();                // and the window shows them
            flow.UseAsTv(2, 1);
            // Read inside the handler, because the flow and its status end with it.
            status = flow.Status();
            // Asked while the window is open, to show that the link stays up during the request
            // and not just after it.
            pairedInside = rig.remote.Paired();
            return std::nullopt;
        };
        rig.remote.OpenFind();
        EXPECT_EQ(rig.Sent(), Strings{"127.0.0.22 showKey"}) << c.Name << ": no hello, not to the active TV";
        EXPECT_EQ(status, c.Status) << c.Name;
        EXPECT_TRUE(pairedInside) << c.Name;
        EXPECT_TRUE(rig.remote.Paired()) << c.Name;
        EXPECT_EQ(rig.remote.Colour(), LinkColour::Silver) << c.Name;
        EXPECT_TRUE(rig.view.Lines("colour").empty()) << c.Name << ": the window's colour is not touched";
        EXPECT_EQ(rig.remote.ActiveTv(), 1) << c.Name;
    }
}

// Ok as TV 1 and as TV 2: each takes its own profile and button, the other
// TV's stays as it was.
TEST(FindRemote, OkSavesShowsTheNameAndChoosesThatTvWithTheNewKey)
{
    struct Case {
        int Tv;
        std::size_t Line;
        std::string Key;
        Strings Sent;
        std::string Names;
        TvProfile Chosen; // as stored afterwards
        // For TV 2 this is the default profile, which the rig does not store itself.
        TvProfile Other;  // likewise, unchanged
    };
    const Case cases[] = {
        {2,
         1,
         "828282",
         {"127.0.0.22 showKey", "127.0.0.22 hello 828282"},
         "names Lounge|Bedroom",
         {"Bedroom", "127.0.0.22", "828282"},
         {"Lounge", "127.0.0.1", "111"}},
        {1,
         0,
         "717171",
         {"127.0.0.21 showKey", "127.0.0.21 hello 717171"},
         "names Lounge|TV2-27",
         {"Lounge", "127.0.0.21", "717171"},
         DefaultProfile(2)},
    };
    for (const Case& c : cases) {
        const std::string label = "TV " + std::to_string(c.Tv);
        Rig rig;
        rig.connector.answers = {AnswersOk(), AnswersOk()}; // the show-key, then the hello
        rig.view.OnFind = PickAndConfirm(rig.session, c.Tv, c.Line, c.Key);
        rig.remote.OpenFind();

        // The show-key goes out while the window is open and the hello after Ok, so the typed key
        // is first used in the second request.
        EXPECT_EQ(rig.Sent(), c.Sent) << label;
        EXPECT_EQ(rig.view.Log, (Strings{"find made", "find shown", "find ok", "find gone", c.Names,
                                         "bold TV" + std::to_string(c.Tv), "colour silver"}))
            << label << ": the window is gone before the new TV is chosen";
        EXPECT_EQ(rig.remote.ActiveTv(), c.Tv) << label;
        EXPECT_TRUE(rig.remote.Paired()) << label;
        EXPECT_FALSE(rig.remote.IsFindOpen()) << label;

        TvProfiles stored;
        // Read back from the registry instead of taken from the remote, so what was written is
        // judged and not what is held in memory.
        LoadSettings(rig.registry, rig.protection, stored);
        const int other = 3 - c.Tv;
        EXPECT_EQ(stored[c.Tv].Name, c.Chosen.Name) << label;
        EXPECT_EQ(stored[c.Tv].IpAddress, c.Chosen.IpAddress) << label;
        EXPECT_EQ(stored[c.Tv].PairingKey, c.Chosen.PairingKey) << label;
        EXPECT_EQ(stored[other].Name, c.Other.Name) << label;
        EXPECT_EQ(stored[other].IpAddress, c.Other.IpAddress) << label;
        EXPECT_EQ(stored[other].PairingKey, c.Other.PairingKey) << label;
        const std::string pass = "TV" + std::to_string(c.Tv) + "_PASS";
        // The key is stored in its protected form as bytes, so a text value here would mean that
        // it was written in the clear.
        EXPECT_EQ(rig.registry.Value(SettingsKeyPath, pass)->Type, RegistryType::Binary) << label;
    }
}

// Both TVs set up with the two sets found. Finding a set again with the key
// field left empty keeps the key its TV holds; a typed key replaces it.
struct ConfiguredRig : test::RemoteRig {
    ConfiguredRig()
    {
        // Both stored addresses match listed sets, unlike in Rig, so the rule that keeps a key
        // applies to either TV.
        StoreProfile(registry, 1, {"Lounge", "127.0.0.21", "111"});
        StoreProfile(registry, 2, {"Den", "127.0.0.22", "222"});
        Start();
        session.Found = {DescribedSet("127.0.0.21", "Living room", "LX-42"),
                         DescribedSet("127.0.0.22", "Bedroom", "BX-32")};
    }
    FakeFindSession session;
};

TEST(FindRemote, FindingAConfiguredSetAgainWithAnEmptyFieldKeepsItsKey)
{
    struct Case {
        const char* Name;
        int Tv;
        std::size_t Line;
        std::string Typed;
        std::string Hello; // empty: Ok does not take the choice
        std::string Stored;
    };
    const Case cases[] = {
        {"TV 1, its own set, empty field", 1, 0, "", "127.0.0.21 hello 111", "111"},
        {"TV 2, its own set, empty field", 2, 1, "", "127.0.0.22 hello 222", "222"},
        {"TV 2, its own set, a typed key wins", 2, 1, "999", "127.0.0.22 hello 999", "999"},
        {"TV 1, the other TV's set, empty field", 1, 1, "", "", "111"},
    };
    for (const Case& c : cases) {
        ConfiguredRig rig;
        // The row that Ok does not take leaves the second answer unused.
        rig.connector.answers = {AnswersOk(), AnswersOk()}; // the show-key, then the hello
        rig.view.OnFind = PickAndConfirm(rig.session, c.Tv, c.Line, c.Typed);
        rig.remote.OpenFind();

        const std::string set = c.Line == 0 ? "127.0.0.21" : "127.0.0.22";
        Strings sent{set + " showKey"};
        // The show-key is sent in each row, as it belongs to choosing the set; the hello follows
        // if Ok takes the choice.
        if (!c.Hello.empty()) sent.push_back(c.Hello);
        EXPECT_EQ(rig.Sent(), sent) << c.Name;
        // The remote starts on TV 1 and stays there when nothing is taken.
        EXPECT_EQ(rig.remote.ActiveTv(), c.Hello.empty() ? 1 : c.Tv) << c.Name;
        EXPECT_TRUE(rig.remote.Paired()) << c.Name;
        EXPECT_EQ(rig.remote.Colour(), LinkColour::Silver) << c.Name;
        EXPECT_EQ(rig.remote.Profiles()[c.Tv].PairingKey, c.Stored) << c.Name;
        const std::string pass = "TV" + std::to_string(c.Tv) + "_PASS";
        const std::optional<RegistryData> value = rig.registry.Value(SettingsKeyPath, pass);
        ASSERT_TRUE(value) << c.Name;
        // Compared in sealed form, so the stored bytes must be the protected version of the
        // expected key.
        EXPECT_EQ(value->Bytes, brisvane::test::FakeDataProtection::Sealed(c.Stored)) << c.Name;
        if (c.Hello.empty()) {
            // The profile would look the same after rewriting equal values; the list of writes
            // shows that none took place.
            EXPECT_TRUE(rig.registry.Writes().empty()) << c.Name << ": nothing saved";
        }
    }
}

// A save that fails after Ok: the names are on the buttons already and the TV
// is chosen with the new key all the same; the error goes on to the error box.
TEST(FindRemote, AFailedSaveStillShowsTheNamesAndChoosesTheTv)
{
    struct Case {
        int Tv;
        std::size_t Line;
        // The registry value whose write is made to fail.
        const char* FailingValue;
        std::string Names;
        std::string Hello;
    };
    // Each failing value belongs to the TV that was not chosen. Saving writes the values of both
    // TVs, so it can fail there just as well, and the chosen TV has to be taken into use
    // regardless.
    const Case cases[] = {
        {2, 1, "TV1_NAME", "names Lounge|Bedroom", "127.0.0.22 hello 828282"},
        {1, 0, "TV2_PASS", "names Lounge|TV2-27", "127.0.0.21 hello 828282"},
    };
    for (const Case& c : cases) {
        const std::string label = "TV " + std::to_string(c.Tv) + ", " + c.FailingValue;
        Rig rig;
        rig.registry.FailWritesTo(c.FailingValue);
        rig.connector.answers = {AnswersOk(), AnswersOk()}; // the show-key, then the hello
        rig.view.OnFind = PickAndConfirm(rig.session, c.Tv, c.Line, "828282");
        try {
            rig.remote.OpenFind();
            // Reached if no exception arrives; the failure is recorded and the checks below still
            // run.
            ADD_FAILURE() << label << ": the failed save was not reported";
        } catch (const RegistryError& error) {
            // The message names the value that could not be written, so it tells which of the
            // writes failed.
            EXPECT_EQ(std::string(error.what()), std::string("Failed to set data for '") + c.FailingValue + "'")
                << label;
        }
        // The same sequence as after a successful save: the error is passed on after the names and
        // the new TV are in place, not instead of them.
        EXPECT_EQ(rig.view.Log, (Strings{"find made", "find shown", "find ok", "find gone", c.Names,
                                         "bold TV" + std::to_string(c.Tv), "colour silver"}))
            << label;
        EXPECT_EQ(rig.Sent().back(), c.Hello) << label;
        EXPECT_EQ(rig.remote.ActiveTv(), c.Tv) << label;
        EXPECT_TRUE(rig.remote.Paired()) << label;
        // The new key is in memory although the registry may still hold the old one.
        EXPECT_EQ(rig.remote.Profiles()[c.Tv].PairingKey, "828282") << label << ": the profile in use";
    }
}

TEST(FindRemote, CancelLeavesProfilesRegistryAndLinkAsTheyWere)
{
    Rig rig;
    rig.connector.answers = {AnswersOk()}; // the show-key
    const auto before = rig.Stored();
    // Taken by value, so a later change in the remote's own profile would show against it.
    const TvProfile tv2 = rig.remote.Profiles()[2];
    rig.view.OnFind = [&](FindHost& host) -> std::optional<FoundChoice> {
        // Runs the whole choice, including a successful Confirm(), and drops its result; returning
        // an empty optional is what makes it a Cancel.
        PickAndConfirm(rig.session, 2, 0, "4242")(host); // chosen and typed, then Cancel
        return std::nullopt;
    };
    rig.remote.OpenFind();
    EXPECT_EQ(rig.Stored(), before);
    // Writes are checked besides the values, because rewriting the same values would leave
    // Stored() equal.
    EXPECT_TRUE(rig.registry.Writes().empty());
    EXPECT_EQ(rig.remote.Profiles()[2].IpAddress, tv2.IpAddress);
    EXPECT_EQ(rig.remote.Profiles()[2].Name, tv2.Name);
    EXPECT_EQ(rig.remote.ActiveTv(), 1);
    EXPECT_TRUE(rig.view.Lines("names").empty());
    // The set was asked to show its key, which happens on choosing; no hello follows, so the link
    // to TV 1 was left alone.
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.21 showKey"});
}

TEST(FindRemote, AtMostOneFindWindowAndNoneOverTheDialogOrThePad)
{
    Rig rig;
    int finds = 0;
    rig.view.OnFind = [&](FindHost&) -> std::optional<FoundChoice> {
        ++finds;
        EXPECT_TRUE(rig.remote.IsFindOpen());
        // If this call opened a window, the handler would run again inside itself and finds would
        // go past 1.
        rig.remote.OpenFind(); // from a nested handler
        return std::nullopt;
    };
    rig.remote.OpenFind();
    EXPECT_EQ(finds, 1);

    // The same handler is tried from within the settings dialog; the counter staying at 1 shows
    // that OnFind was not called.
    rig.view.OnDialog = [&](SettingsHost&) {
        rig.remote.OpenFind();
        return false;
    };
    rig.remote.OpenSettings();
    EXPECT_EQ(finds, 1) << "not over the settings dialog";

    rig.connector.answers.push_back(AnswersOk()); // the pad's cursor request
    // Tries again while the pad is shown, from the pad's own callback.
    rig.view.OnPadShown = [&](PadHost&) { rig.remote.OpenFind(); };
    rig.remote.OpenPad();
    EXPECT_EQ(finds, 1) << "not over the pad";

    rig.remote.OpenFind();
    // The nested call inside the handler is refused this time as well, so the count rises by
    // exactly one.
    EXPECT_EQ(finds, 2) << "once closed it opens again";
}

TEST(FindRemote, KeysStayInTheWindowWhileTheWheelStillSetsTheVolume)
{
    Rig rig;
    // Scripted for the wheel's request, the one message below that should reach the TV.
    rig.connector.answers.push_back(AnswersOk());
    std::vector<bool> handled;
    rig.view.OnFind = [&](FindHost&) -> std::optional<FoundChoice> {
        for (std::uint64_t key : {13u, 27u, 38u}) { // Enter, Escape, Up
            QueuedMessage msg{winmsg::KeyDown, key};
            // False leaves the message to the window, where Enter and Escape act on its own
            // buttons; true means the remote has used it up.
            handled.push_back(rig.remote.FilterMessage(msg, {}));
        }
        // The high word of the value carries the wheel's movement: 0x78 is 120, one notch forward.
        QueuedMessage wheel{winmsg::MouseWheel, 0x00780000u};
        handled.push_back(rig.remote.FilterMessage(wheel, {}));
        return std::nullopt;
    };
    rig.remote.OpenFind();
    EXPECT_EQ(handled, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(rig.Sent(), Strings{"127.0.0.1 key 24"});
    EXPECT_EQ(rig.view.Closes, 0) << "Escape in the window does not close the remote";

    // Once it is closed the hook takes the keys again.
    QueuedMessage enter{winmsg::KeyDown, 13u};
    // Enter now leads to a request of its own, so it needs an answer too.
    rig.connector.answers.push_back(AnswersOk());
    EXPECT_TRUE(rig.remote.FilterMessage(enter, {}));
}

} // namespace
} // namespace brisvane
