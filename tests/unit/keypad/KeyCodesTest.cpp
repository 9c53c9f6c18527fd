/*
 * Checks the mapping from keypad buttons to key codes against a table written out by hand.
 * KeyCodeForClick is tested with the button's own caption, with digit captions, which override the
 * button, and with captions that only resemble digits. CodeOf, IsKnownKeyCode, ClearsMenuTick and
 * IsPowerButton are then held to the same table or to short lists. Several tests scan whole ranges
 * of ids or codes, so an unexpected extra entry fails just as a missing one does.
 */
#include "keypad/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisvane {
namespace {

struct LayoutRow {
    ButtonId Button;
    const char* Caption;
    // Empty for a button that sends nothing; CodeOf reports the same case as 0.
    std::optional<int> Code;
};

// The 51 keypad buttons with their layout captions and the codes they must send.
const std::vector<LayoutRow>& KeypadLayout()
{
    // clang-format off: a table laid out by hand
    static const std::vector<LayoutRow> rows{
        {ButtonId::Pow, "Pow", 1},
        {ButtonId::Hlp, "Help", std::nullopt},
        {ButtonId::Ratio, "Ratio", 46},
        {ButtonId::Input, "Input", 47},
        {ButtonId::TvRad, "Tv/Rad", std::nullopt},
        {ButtonId::B1, "1", 3},
        {ButtonId::B2, "2", 4},
        {ButtonId::B3, "3", 5},
        {ButtonId::B4, "4", 6},
        {ButtonId::B5, "5", 7},
        {ButtonId::B6, "6", 8},
        {ButtonId::B7, "7", 9},
        {ButtonId::B8, "8", 10},
        {ButtonId::B9, "9", 11},
        {ButtonId::B0, "0", 2},
        {ButtonId::List, "List", 50},
        {ButtonId::Qview, "Qview", 403},
        {ButtonId::VolUp, "Vol+", 24},
        {ButtonId::VolDown, "Vol-", 25},
        {ButtonId::FAV, "FAV", 404},
        {ButtonId::B3D, "3D", 400},
        {ButtonId::Mute, "Mute", 26},
        {ButtonId::ChUp, "Ch+", 27},
        {ButtonId::ChDown, "Ch-", 28},
        {ButtonId::Settings, "Settings", 22},
        {ButtonId::Home, "Home", 21},
        {ButtonId::Myapps, "My apps", 417},
        {ButtonId::Up, "^", 12},
        {ButtonId::Ok, "Ok", 20},
        {ButtonId::Down, "\\/", 13},
        {ButtonId::Left, "<", 14},
        {ButtonId::Right, ">", 15},
        {ButtonId::Back, "Back", 23},
        {ButtonId::Guide, "Guide", 44},
        {ButtonId::Exit, "Exit", 412},
        {ButtonId::Red, "Red", 31},
        {ButtonId::Green, "Green", 30},
        {ButtonId::Yellow, "Yellow", 32},
        {ButtonId::Blue, "Blue", 29},
        {ButtonId::Text, "Text", 51},
        {ButtonId::Topt, "Topt", 406},
        {ButtonId::Qmenu, "Qmenu", 405},
        {ButtonId::Stop, "[]", 35},
        {ButtonId::Play, "|>", 33},
        {ButtonId::Pause, "| |", 34},
        {ButtonId::Rewind, "<<", 37},
        {ButtonId::Forward, ">>", 36},
        {ButtonId::Rec, "Rec", 40},
        {ButtonId::Info, "Info", 45},
        {ButtonId::AD, "AD", 407},
        {ButtonId::App, "App", std::nullopt},
    };
    // clang-format on
    return rows;
}

// The three checks work together: no TV button in the table, no button twice, and as many rows as
// there are keypad buttons. Tests that loop over the table rely on this to reach the whole keypad.
TEST(KeyCodes, LayoutCoversEveryKeypadButtonOnce)
{
    std::set<ButtonId> seen;
    for (const LayoutRow& row : KeypadLayout()) {
        EXPECT_FALSE(IsTvButton(row.Button)) << row.Caption;
        // insert gives false in second when the button is already in the set, which names the
        // duplicate row.
        EXPECT_TRUE(seen.insert(row.Button).second) << row.Caption;
    }
    EXPECT_EQ(seen.size(), KeypadButtonCount);
}

TEST(KeyCodes, EveryKeypadButtonSendsItsCode)
{
    for (const LayoutRow& row : KeypadLayout())
        EXPECT_EQ(KeyCodeForClick(row.Button, row.Caption), row.Code) << row.Caption;
}

TEST(KeyCodes, ADigitCaptionWinsOnAnyKeypadButton)
{
    for (const LayoutRow& row : KeypadLayout()) {
        for (char digit = '0'; digit <= '9'; ++digit) {
            const std::string caption(1, digit);
            // '0' gives 2 and '9' gives 11, whichever button carries the caption. Even the Help
            // button, which has no code of its own, sends 9 when captioned "7".
            EXPECT_EQ(KeyCodeForClick(row.Button, caption), digit - '0' + 2) << row.Caption << " captioned " << caption;
        }
    }
}

TEST(KeyCodes, NonDigitCaptionsFallBackToIdentity)
{
    // Near misses of a one-digit caption: the button's own identity decides.
    const std::vector<std::string> captions{"", "10", "00", " 5", "5 ", "/", ":", "a", "Vol+"};
    for (const LayoutRow& row : KeypadLayout()) {
        // '/' and ':' are the characters right before '0' and right after '9', so a digit range
        // that is one too wide at either end fails here.
        for (const std::string& caption : captions)
            EXPECT_EQ(KeyCodeForClick(row.Button, caption), row.Code)
                << row.Caption << " captioned '" << caption << "'";
    }
}

TEST(KeyCodes, ButtonsWithoutCodeSendNothing)
{
    // The first three are keypad buttons without a code; TV1 and TV2 lie outside the keypad. None
    // of the captions tried is a single digit, which would give the keypad ones a code.
    const std::vector<ButtonId> silent{ButtonId::Hlp, ButtonId::TvRad, ButtonId::App, ButtonId::TV1, ButtonId::TV2};
    for (const ButtonId button : silent) {
        EXPECT_EQ(KeyCodeForClick(button, "Help"), std::nullopt);
        EXPECT_EQ(KeyCodeForClick(button, ""), std::nullopt);
        EXPECT_EQ(KeyCodeForClick(button, "TV1-47"), std::nullopt);
    }
}

TEST(KeyCodes, TvButtonNamedLikeADigitSendsNothing)
{
    // The digit rule stops at the keypad: a TV button's caption may be "1" without making it send
    // 3.
    for (const ButtonId button : {ButtonId::TV1, ButtonId::TV2}) {
        EXPECT_EQ(KeyCodeForClick(button, "1"), std::nullopt);
        EXPECT_EQ(KeyCodeForClick(button, "0"), std::nullopt);
    }
}

TEST(KeyCodes, NoButtonEverSendsZeroOrAnUnknownCode)
{
    const std::vector<std::string> captions{"", "0", "9", "x", "10", "Pow", "-1"};
    // The ids are cast straight to ButtonId, so this loop covers the buttons as long as the
    // enumerators run from 0 without gaps.
    for (int id = 0; id < static_cast<int>(ButtonCount); ++id) {
        for (const std::string& caption : captions) {
            const auto code = KeyCodeForClick(static_cast<ButtonId>(id), caption);
            if (code) {
                // 0 is what CodeOf returns for a button without a code, so it must never come out
                // of a click as if it were a key.
                EXPECT_GT(*code, 0) << id;
                EXPECT_TRUE(IsKnownKeyCode(*code)) << *code;
            }
        }
    }
}

TEST(KeyCodes, KnownCodesAreExactlyTheLayoutCodes)
{
    std::set<int> expected;
    for (const LayoutRow& row : KeypadLayout()) {
        if (row.Code) expected.insert(*row.Code);
    }
    std::set<int> known;
    // The scan starts below zero and runs well past 417, the highest code in the table, so codes
    // accepted by mistake in between or just outside show up too.
    for (int code = -5; code <= 1000; ++code) {
        if (IsKnownKeyCode(code)) known.insert(code);
    }
    EXPECT_EQ(known, expected);
}

TEST(KeyCodes, CodeOfNamesEveryButtonsCodeAndZeroForButtonsWithout)
{
    // CodeOf returns a plain int, so the empty code of the table becomes 0 for the comparison.
    for (const LayoutRow& row : KeypadLayout()) EXPECT_EQ(CodeOf(row.Button), row.Code.value_or(0)) << row.Caption;
    EXPECT_EQ(CodeOf(ButtonId::TV1), 0);
    EXPECT_EQ(CodeOf(ButtonId::TV2), 0);
}

// Navigation, Ok, Back, volume, mute, channel, play/pause/stop, 3D, quick view
// and exit leave the menu tick cleared; every other code sets it.
TEST(KeyCodes, ExactlyTheMenuNeutralCodesClearTheMenuTick)
{
    const std::set<int> expected{12, 13, 14, 15, 20, 23, 24, 25, 26, 27, 28, 33, 34, 35, 400, 403, 412};
    std::set<int> clearing;
    // Codes that belong to no button, such as 16 and 19, are scanned as well and must not clear
    // the tick.
    for (int code = -5; code <= 1000; ++code) {
        if (ClearsMenuTick(code)) clearing.insert(code);
    }
    EXPECT_EQ(clearing, expected);
}

TEST(KeyCodes, OnlyThePowerButtonClosesTheProgram)
{
    // Comparing both sides for each id checks two things at once: Pow is recognised, and no other
    // button is.
    for (int id = 0; id < static_cast<int>(ButtonCount); ++id)
        EXPECT_EQ(IsPowerButton(static_cast<ButtonId>(id)), static_cast<ButtonId>(id) == ButtonId::Pow) << id;
}

} // namespace
} // namespace brisvane
