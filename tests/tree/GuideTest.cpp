// The user's guide against the program: each check on the guide as it is, and
// each on a copy with one planted drift, which it must find.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "GuideCheck.h"

namespace brisvane::guide {
namespace {

// Gives the guide's bytes as one string. A file that can't be opened gives an empty string rather
// than an error, which is why the size is tested in a test of its own.
std::string ReadGuide()
{
    // Binary mode keeps the line ends as they are stored. The planted drifts spell theirs as a
    // bare \n and the CRLF test adds a \r before each \n, so both count on LF in the file.
    std::ifstream file(BRISVANE_GUIDE_FILE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts each problem on a new line, so a list reads well after a check's name. The drift test
// also searches this joined text, so a drift's words may stand in whichever of the problems
// reported.
std::string Listed(const Problems& problems)
{
    std::string listed;
    for (const std::string& problem : problems) listed += "\n  " + problem;
    return listed;
}

using Check = std::function<Problems(std::string_view)>;

// The name goes only into failure messages; Run takes the whole guide, not a part cut out for the
// check.
struct GuideCheck {
    const char* Name;
    Check Run;
};

// The tests of the plain guide and of its CRLF form both walk this table, so a check added here
// runs in both. The drifts name their checks themselves, and a new check needs rows there too.
const GuideCheck Checks[] = {
    {"TV menu", CheckTvMenu},
    {"button table", CheckButtonTable},
    {"key table", CheckKeyTable},
    {"quoted facts", CheckQuotedFacts},
};

TEST(GuideTest, TheGuideIsRead)
{
    // An empty or truncated read stops here with the file's path, which explains the failures the
    // other tests then show.
    const std::string guide = ReadGuide();
    ASSERT_GT(guide.size(), 1000u) << BRISVANE_GUIDE_FILE;
    EXPECT_NE(guide.find("@PROJECT_VERSION@"), std::string::npos) << "the packaging fills in the version there";
}

TEST(GuideTest, SaysWhatTheProgramDoes)
{
    const std::string guide = ReadGuide();
    for (const GuideCheck& check : Checks) {
        const Problems problems = check.Run(guide);
        EXPECT_TRUE(problems.empty()) << check.Name << ":" << Listed(problems);
    }
}

TEST(GuideTest, ReadsTheTablesItChecks)
{
    // A parser that found no rows would pass the checks above for the wrong reason.
    const std::vector<std::string> lines = SplitLines(ReadGuide());
    const std::optional<Table> buttons = FindTable(lines, "Button");
    ASSERT_TRUE(buttons.has_value());
    // The row counts are exact: a row added to the guide or taken from it must change the figure
    // here too.
    EXPECT_EQ(buttons->Rows.size(), 32u);
    EXPECT_EQ(buttons->Rows.front(),
              (std::vector<std::string>{"TV1-47, TV2-27",
                                        "chooses TV 1 or TV 2 and pairs with it; the buttons show the names of the TVs",
                                        "-"}));
    const std::optional<Table> keys = FindTable(lines, "Key");
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->Rows.size(), 21u);
    // The middle column is NumLock off, the last NumLock on. The index counts from 0, so a row put
    // in above End moves it.
    EXPECT_EQ(keys->Rows.at(7), (std::vector<std::string>{"End", "Exit, NumLock on", "Exit"}));
    const std::optional<std::vector<std::string>> menu = FindMenuBox(lines);
    ASSERT_TRUE(menu.has_value());
    // Separators count among the nine entries, as "-".
    EXPECT_EQ(menu->size(), 9u);
}

TEST(GuideTest, ReadsCrlfAsThePackageHasIt)
{
    std::string crlf;
    // Turns "a\nb" into "a\r\nb" and copies all other characters as they are.
    for (const char c : ReadGuide()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const GuideCheck& check : Checks) {
        const Problems problems = check.Run(crlf);
        EXPECT_TRUE(problems.empty()) << check.Name << ":" << Listed(problems);
    }
}

// One drift planted in a copy of the guide: `from` is replaced by `to`, and
// the named check must report it with `reported` in its words.
struct Drift {
    const char* What;
    // Must match the guide to the space; the first place it occurs is the one replaced.
    const char* From;
    // Empty for a line that is lost.
    const char* To;
    Check Finder;
    // A part of one problem's text is enough, so a drift may cause further problems without
    // failing the test.
    const char* Reported;
};

// A lost row is cut together with its line end. Leaving the end behind would make a blank line,
// which closes the table and loses the rows below it as well. Where a line alone might match
// elsewhere, as a separator would, its neighbour is included to pin the place.
const Drift Drifts[] = {
    {"two menu items swapped", "  | Get TV password     |\n  | Settings            |\n",
     "  | Settings            |\n  | Get TV password     |\n", CheckTvMenu, "the guide's TV menu is"},
    {"a menu item lost", "  | HDMI2 input         |\n", "", CheckTvMenu, "the guide's TV menu is"},
    {"a separator lost", "  | Settings            |\n  |---------------------|\n", "  | Settings            |\n",
     CheckTvMenu, "the guide's TV menu is"},
    {"a button row lost", "  Rec               record                                        Back\n", "",
     CheckButtonTable, "\"Rec\" is missing"},
    {"a button said to send nothing", "  Ratio             the picture's aspect ratio                    Back\n",
     "  Ratio             nothing: no command is sent                   Back\n", CheckButtonTable,
     "\"Ratio\" sends something"},
    {"a silent button said to send", "  Help              nothing: no command is sent                   -\n",
     "  Help              the set's help                                -\n", CheckButtonTable,
     "\"Help\" sends nothing"},
    {"a wrong caption", "  Qmenu             the set's quick menu", "  Q.menu            the set's quick menu",
     CheckButtonTable, "\"Q.menu\" is no button"},
    {"a wrong Escape column", "  Qview             the channel watched before                    closes\n",
     "  Qview             the channel watched before                    Back\n", CheckButtonTable,
     "Escape after \"Qview\" is \"closes\""},
    {"a key sends something else", "  Backspace            Back                  Qview\n",
     "  Backspace            Back                  Back\n", CheckKeyTable, "the program sends code 403"},
    {"End's NumLock left out", "  End                  Exit, NumLock on      Exit\n",
     "  End                  Exit                  Exit\n", CheckKeyTable, "the program switches NumLock on"},
    {"a key row lost", "  keypad 5             Ok                    the digit\n", "", CheckKeyTable,
     "key 12 sends code 20 with NumLock off"},
    {"the wheel turned round", "  mouse wheel up       Vol+                  Vol+\n",
     "  mouse wheel up       Vol-                  Vol+\n", CheckKeyTable, "the program sends code 24"},
    {"a wrong default address", "address 192.168.0.40, no key", "address 192.168.0.41, no key", CheckQuotedFacts,
     "TV 1's default profile"},
    {"a wrong Escape time", "within 2 seconds", "within 3 seconds", CheckQuotedFacts, "the Escape time"},
    {"a wrong input switch time", "takes 5 to 8 seconds", "takes 2 to 4 seconds", CheckQuotedFacts,
     "the switch to input 0 takes"},
};

TEST(GuideTest, FindsEachPlantedDrift)
{
    const std::string guide = ReadGuide();
    for (const Drift& drift : Drifts) {
        SCOPED_TRACE(drift.What);
        // Each drift starts from an unchanged guide, so a problem found can't come from an earlier
        // one.
        std::string copy = guide;
        const std::size_t at = copy.find(drift.From);
        // The guide must still hold the text the drift replaces, or nothing was planted.
        ASSERT_NE(at, std::string::npos) << "no \"" << drift.From << "\" in the guide";
        copy.replace(at, std::string_view(drift.From).size(), drift.To);
        // Only the check named by the drift runs. The ASSERTs in this loop leave the whole test,
        // so the drifts after a failing one go untried.
        const Problems problems = drift.Finder(copy);
        ASSERT_FALSE(problems.empty()) << "the drift went unseen";
        EXPECT_NE(Listed(problems).find(drift.Reported), std::string::npos) << Listed(problems);
    }
}

} // namespace
} // namespace brisvane::guide
