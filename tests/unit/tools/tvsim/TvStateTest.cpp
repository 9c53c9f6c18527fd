/*
 * Exercises TvState directly, without sockets: each test hands Apply a parsed request together
 * with the address it came from, then compares the answer's status and the state read back.
 * Pairing is kept per address, so most tests start from PairedTv and send their keys through
 * Press, which insists on a 200 for each. Key behaviour sits in one table that is run row by row
 * as separate tests. The remaining tests cover ranges, the input list, pairing, the pointer and
 * the key table. Summary and StateFileText are checked as text, so a changed field name or order
 * shows up here.
 */
#include "tools/tvsim/TvState.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "Requests.h"

namespace tvsim {
namespace {

// The address most requests come from. A request under a different address counts as another
// client and needs a hello of its own.
constexpr const char* Client = "127.0.0.1";

using test::Event;
using test::Hello;
using test::Key;
using test::Move;

// Returns a value, so it can use EXPECT but not ASSERT. If the hello fails, the set comes back
// unpaired and the next Press reports a 401.
TvState PairedTv()
{
    TvState tv("123456");
    EXPECT_EQ(tv.Apply(Hello("123456"), Client).Status, 200);
    return tv;
}

// Stops at the first key not answered with 200. The ASSERT returns from Press alone, so the
// calling test goes on to its own checks. Keys without effect, and keys sent to a set that is off,
// must answer 200 too.
void Press(TvState& tv, const std::vector<int>& keys)
{
    for (const int key : keys) ASSERT_EQ(tv.Apply(Key(key), Client).Status, 200) << "key " << key;
}

TEST(TvState, StartsInTheDocumentedState)
{
    const TvState tv("123456");
    // The pointer starts in the middle of a screen whose coordinates run from 0,0 to 1919,1079.
    // The whole line is compared, so a field added to Summary has to be added here.
    EXPECT_EQ(tv.Summary(), "power=on volume=10 mute=off channel=1 input=TV menu=none "
                            "pointer=960,540 visible=no drag=off clicks=0");
}

// One row: the keys pressed in order on a freshly paired set, and the state expected after the
// last of them.
struct KeyCase {
    // Also becomes the test's name, so it must stay unique once its punctuation and spaces have
    // turned into underscores.
    const char* Name;
    std::vector<int> Keys;
    bool Power;
    int Volume;
    bool Muted;
    int Channel;
    std::string_view Input;
    Menu OpenMenu;
};

// A digit key's code is the digit plus 2: {6, 4, 20} is 4, 2, Ok and tunes to 42, while {3, 2, 5}
// is 1, 0, 3 and tunes to 103 without Ok. The first 47 opens the input list on the current source
// and each further 47 moves the highlight one on, in the order TV, DLNA, HDMI1, HDMI2. The input
// changes only on Ok, which is why {47, 47, 412} still ends on TV.
const KeyCase KeyCases[] = {
    {"nothing", {}, true, 10, false, 1, "TV", Menu::None},
    {"vol up twice", {24, 24}, true, 12, false, 1, "TV", Menu::None},
    {"vol down", {25}, true, 9, false, 1, "TV", Menu::None},
    {"mute", {26}, true, 10, true, 1, "TV", Menu::None},
    {"mute twice", {26, 26}, true, 10, false, 1, "TV", Menu::None},
    {"mute keeps volume steps apart", {26, 24}, true, 11, true, 1, "TV", Menu::None},
    {"channel up", {27, 27}, true, 10, false, 3, "TV", Menu::None},
    {"channel down wraps", {28}, true, 10, false, 999, "TV", Menu::None},
    {"digits 4 2 and Ok", {6, 4, 20}, true, 10, false, 42, "TV", Menu::None},
    {"third digit tunes", {3, 2, 5}, true, 10, false, 103, "TV", Menu::None},
    {"channel 0 is ignored", {2, 20}, true, 10, false, 1, "TV", Menu::None},
    {"Ch+ drops an entry", {6, 27, 20}, true, 10, false, 2, "TV", Menu::None},
    {"Exit drops an entry", {6, 412, 20}, true, 10, false, 1, "TV", Menu::None},
    {"Home", {21}, true, 10, false, 1, "TV", Menu::Home},
    {"Settings", {22}, true, 10, false, 1, "TV", Menu::Settings},
    {"Qmenu", {405}, true, 10, false, 1, "TV", Menu::Qmenu},
    {"Settings replaces Home", {21, 22}, true, 10, false, 1, "TV", Menu::Settings},
    {"Back closes", {21, 23}, true, 10, false, 1, "TV", Menu::None},
    {"Exit closes", {405, 412}, true, 10, false, 1, "TV", Menu::None},
    {"Input opens the list", {47}, true, 10, false, 1, "TV", Menu::Inputs},
    {"Input Input Ok", {47, 47, 20}, true, 10, false, 1, "DLNA", Menu::None},
    {"Input Down Down Ok", {47, 13, 13, 20}, true, 10, false, 1, "HDMI1", Menu::None},
    {"Input Up wraps", {47, 12, 20}, true, 10, false, 1, "HDMI2", Menu::None},
    {"Input Ch+ is the last", {47, 27, 20}, true, 10, false, 1, "HDMI2", Menu::None},
    {"Input Ch- is the first", {47, 47, 28, 20}, true, 10, false, 1, "TV", Menu::None},
    {"Exit leaves the input", {47, 47, 412}, true, 10, false, 1, "TV", Menu::None},
    {"digits do nothing in the list", {47, 6, 20}, true, 10, false, 1, "TV", Menu::None},
    {"keys without effect", {29, 33, 45, 417, 9999}, true, 10, false, 1, "TV", Menu::None},
    {"power off closes menus", {21, 1}, false, 10, false, 1, "TV", Menu::None},
    {"off ignores other keys", {1, 24, 27, 21}, false, 10, false, 1, "TV", Menu::None},
    {"power on again", {1, 1, 24}, true, 11, false, 1, "TV", Menu::None},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Without it a failure would print the row as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.Name;
}

class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, KeysChangeTheState)
{
    const KeyCase& c = GetParam();
    TvState tv = PairedTv();
    Press(tv, c.Keys);
    EXPECT_EQ(tv.PowerOn(), c.Power);
    EXPECT_EQ(tv.Volume(), c.Volume);
    EXPECT_EQ(tv.Muted(), c.Muted);
    EXPECT_EQ(tv.Channel(), c.Channel);
    EXPECT_EQ(tv.Input(), c.Input);
    // Comparing the names makes a failure print them instead of the enum's values.
    EXPECT_EQ(MenuName(tv.OpenMenu()), MenuName(c.OpenMenu));
}

// GoogleTest accepts only letters, digits and underscores in these names and rejects duplicates.
// "digits 4 2 and Ok" becomes "digits_4_2_and_Ok".
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(KeyCases), [](const testing::TestParamInfo<KeyCase>& info) {
    std::string name;
    for (const char ch : std::string(info.param.Name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(TvState, VolumeStaysWithinItsRange)
{
    TvState tv = PairedTv();
    // Parentheses matter: this is fifteen times key 25, where braces would mean the two keys 15
    // and 25. From volume 10 the last five presses find it at 0 already.
    Press(tv, std::vector<int>(15, 25));
    EXPECT_EQ(tv.Volume(), 0);
    Press(tv, std::vector<int>(VolumeMax + 7, 24));
    EXPECT_EQ(tv.Volume(), VolumeMax);
}

TEST(TvState, ChannelUpWrapsFromTheLastChannel)
{
    TvState tv = PairedTv();
    // Three digits tune without Ok, so the last channel is reached by entry rather than by
    // counting up.
    Press(tv, {11, 11, 11}); // 999
    ASSERT_EQ(tv.Channel(), 999);
    Press(tv, {27});
    EXPECT_EQ(tv.Channel(), 1);
}

TEST(TvState, PendingEntryShowsInSummaryAndStateFile)
{
    TvState tv = PairedTv();
    Press(tv, {4, 9}); // "2", "7"
    EXPECT_EQ(tv.ChannelEntry(), "27");
    EXPECT_NE(tv.Summary().find("channel=1 entry=27 "), std::string::npos);
    // The newlines on both sides pin the whole line, so a longer name or value cannot match by
    // accident.
    EXPECT_NE(tv.StateFileText().find("\nentry=27\n"), std::string::npos);
}

TEST(TvState, InputListShowsItsHighlight)
{
    TvState tv = PairedTv();
    Press(tv, {47, 47});
    EXPECT_NE(tv.Summary().find("menu=inputs[DLNA]"), std::string::npos);
    EXPECT_NE(tv.StateFileText().find("\nhighlight=DLNA\n"), std::string::npos);
}

// The remote's input macro: Exit, Input, Ch+, Input (n + 1) times, Ok.
TEST(TvState, InputMacroSelectsEverySourceFromAnyStart)
{
    // Each combination gets a fresh set, so a failure names the start and disturbance that caused
    // it and nothing carries over.
    for (std::size_t start = 0; start < Sources.size(); ++start) {
        for (std::size_t target = 0; target < Sources.size(); ++target) {
            for (const int disturbance : {0, 21, 47, 6}) { // nothing, a menu, the list, an entry
                TvState tv = PairedTv();
                // Brings the set to Sources[start]: the first 47 opens the list on the first
                // source and each of the `start` further ones moves on by one. For start 2 the
                // keys are 47, 47, 47, 20.
                std::vector<int> select{47};
                select.insert(select.end(), start, 47);
                select.push_back(20);
                Press(tv, select);
                ASSERT_EQ(tv.Input(), Sources[start]);
                if (disturbance != 0) Press(tv, {disturbance});

                // Exit closes an open menu and drops a pending entry; Ch+ then puts the highlight
                // on the last source, whatever the current one is. From there target + 1 steps
                // wrap round to the target: for target 1 the first step lands on source 0 and the
                // second on source 1.
                std::vector<int> macro{412, 47, 27};
                macro.insert(macro.end(), target + 1, 47);
                macro.push_back(20);
                Press(tv, macro);
                EXPECT_EQ(tv.Input(), Sources[target]) << "from " << Sources[start] << " after key " << disturbance;
                EXPECT_EQ(tv.OpenMenu(), Menu::None);
                EXPECT_EQ(tv.Channel(), 1) << "Ch+ in the list must not change the channel";
            }
        }
    }
}

TEST(TvState, UnpairedClientGets401AndChangesNothing)
{
    const ParsedRequest requests[] = {Key(24),
                                      Key(1),
                                      Event(RequestKind::CursorVisible, true),
                                      Event(RequestKind::DragMode, true),
                                      Move(10, 10),
                                      Event(RequestKind::TouchClick)};
    for (const ParsedRequest& request : requests) {
        // A new set for each request, so one that slipped through cannot hide behind the effect of
        // another.
        TvState tv("123456");
        const std::string before = tv.StateFileText();
        const Answer answer = tv.Apply(request, Client);
        EXPECT_EQ(answer.Status, 401) << Describe(request);
        // Comparing the full text catches a change in any field the state file holds, not just the
        // one the request aims at.
        EXPECT_EQ(tv.StateFileText(), before) << Describe(request);
    }
}

TEST(TvState, ShowKeyNeedsNoPairingAndShowsTheKey)
{
    TvState tv("918273");
    const Answer answer = tv.Apply(Event(RequestKind::ShowKey), Client);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Note, "pairing key shown on screen: 918273");
    // Showing the key is not pairing: the client still has to send it back in a hello.
    EXPECT_FALSE(tv.IsPaired(Client));
}

TEST(TvState, PairingFollowsTheKeyAndTheClient)
{
    TvState tv("123456");
    EXPECT_EQ(tv.Apply(Hello("654321"), Client).Status, 401);
    EXPECT_EQ(tv.Apply(Hello(""), Client).Status, 401);
    // This key begins with the right one, so a comparison of the prefix alone would let it pass.
    EXPECT_EQ(tv.Apply(Hello("1234567"), Client).Status, 401);
    EXPECT_FALSE(tv.IsPaired(Client));

    EXPECT_EQ(tv.Apply(Hello("123456"), Client).Status, 200);
    EXPECT_TRUE(tv.IsPaired(Client));
    EXPECT_EQ(tv.Apply(Key(24), Client).Status, 200);
    // Another client is not paired by the first one's hello.
    EXPECT_EQ(tv.Apply(Key(24), "127.0.0.2").Status, 401);
    // 10 plus the one accepted press; the other client's 401 left the volume alone.
    EXPECT_EQ(tv.Volume(), 11);

    // A wrong key ends the pairing of that client only.
    ASSERT_EQ(tv.Apply(Hello("123456"), "127.0.0.2").Status, 200);
    EXPECT_EQ(tv.Apply(Hello("000000"), Client).Status, 401);
    EXPECT_EQ(tv.Apply(Key(24), Client).Status, 401);
    EXPECT_EQ(tv.Apply(Key(24), "127.0.0.2").Status, 200);
    EXPECT_NE(tv.StateFileText().find("\npaired=127.0.0.2\n"), std::string::npos);
}

TEST(TvState, PairingKeyIsComparedAsItIs)
{
    TvState tv("12&<34");
    EXPECT_EQ(tv.Apply(Hello("12&<34"), Client).Status, 200);
}

struct MoveCase {
    std::vector<std::pair<std::int32_t, std::int32_t>> Moves;
    int X;
    int Y;
};

TEST(TvState, PointerMovesAndStaysOnTheScreen)
{
    // Moves are relative to 960,540 and limited to the screen after each one, not at the end:
    // {5000, -5000} stops at 1919,0 and {-1, 1} then gives 1918,1. The INT32 rows would overflow
    // if the sum were formed in 32 bits.
    const MoveCase cases[] = {
        {{{0, 0}}, 960, 540},
        {{{100, -40}, {-50, 10}}, 1010, 510},
        {{{-960, -540}}, 0, 0},
        {{{-961, -541}}, 0, 0},
        {{{959, 539}}, 1919, 1079},
        {{{960, 540}}, 1919, 1079},
        {{{5000, -5000}, {-1, 1}}, 1918, 1},
        {{{INT32_MIN, INT32_MAX}}, 0, 1079},
        {{{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}}, 1919, 0},
    };
    for (const MoveCase& c : cases) {
        TvState tv = PairedTv();
        for (const auto& [x, y] : c.Moves) ASSERT_EQ(tv.Apply(Move(x, y), Client).Status, 200);
        EXPECT_EQ(tv.PointerX(), c.X) << c.Moves.front().first << "," << c.Moves.front().second;
        EXPECT_EQ(tv.PointerY(), c.Y) << c.Moves.front().first << "," << c.Moves.front().second;
    }
}

TEST(TvState, CursorDragAndClicks)
{
    TvState tv = PairedTv();
    tv.Apply(Event(RequestKind::CursorVisible, true), Client);
    tv.Apply(Event(RequestKind::DragMode, true), Client);
    for (int i = 0; i < 3; ++i) tv.Apply(Event(RequestKind::TouchClick), Client);
    EXPECT_TRUE(tv.PointerVisible());
    EXPECT_TRUE(tv.DragOn());
    EXPECT_EQ(tv.Clicks(), 3u);
    EXPECT_NE(tv.Summary().find("visible=yes drag=on clicks=3"), std::string::npos);

    tv.Apply(Event(RequestKind::CursorVisible, false), Client);
    tv.Apply(Event(RequestKind::DragMode, false), Client);
    EXPECT_FALSE(tv.PointerVisible());
    EXPECT_FALSE(tv.DragOn());
}

TEST(TvState, SetThatIsOffIgnoresPointerEvents)
{
    TvState tv = PairedTv();
    Press(tv, {1});
    // A set that is off still checks the pairing and answers 200; it just does not act on the
    // event.
    EXPECT_EQ(tv.Apply(Move(10, 10), Client).Status, 200);
    EXPECT_EQ(tv.Apply(Event(RequestKind::TouchClick), Client).Status, 200);
    EXPECT_EQ(tv.PointerX(), 960);
    EXPECT_EQ(tv.Clicks(), 0u);
}

TEST(TvState, KeyTableHasEveryCodeOnce)
{
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        EXPECT_GT(Keys[i].Code, 0);
        // Comparing addresses proves uniqueness: if a code stood in the table twice, FindKey could
        // return only one of the two entries and the other would fail.
        EXPECT_EQ(FindKey(Keys[i].Code), &Keys[i]) << Keys[i].Code;
    }
    EXPECT_EQ(FindKey(0), nullptr);
    EXPECT_EQ(FindKey(16), nullptr);
    EXPECT_EQ(FindKey(2)->Name, "0");
    EXPECT_EQ(FindKey(11)->Name, "9");
}

} // namespace
} // namespace tvsim
