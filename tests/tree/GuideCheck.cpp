/*
 * Compares the text of the user guide with what the program does and returns each difference as a
 * sentence; an empty list means they agree. The tables and the menu picture are first read out of
 * the plain text by column position and border characters. Their cells are then held against the
 * program's own layout tables, key handling and message decisions, so the expected answers are
 * computed rather than written down a second time. The button and key checks work both ways: a
 * wrong row is reported, and so is a button or key the guide leaves out. The checks share no
 * changing state and can run in any order.
 */
#include "GuideCheck.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <set>

#include "app/Layout.h"
#include "finder/FindFlow.h"
#include "keypad/InputMacro.h"
#include "keypad/KeyCodes.h"
#include "keypad/Keyboard.h"
#include "settings/SettingsStore.h"
#include "settings/StoredValues.h"
#include "settings/TvProfile.h"
#include "unit/keypad/FakeKeyboardHost.h"

namespace brisvane::guide {
namespace {

// Takes off spaces only, so a tab stays. Text of nothing but spaces gives an empty string, which
// FindTable relies on to see the end of a table.
std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Gives at least one part: text without the separator comes back whole, and empty text gives one
// empty part. "A, B" split on ", " gives "A" and "B".
std::vector<std::string> SplitOn(std::string_view text, std::string_view separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
        parts.push_back(Trim(text.substr(from, at - from)));
        from = at + separator.size();
    }
    parts.push_back(Trim(text.substr(from)));
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : " | ") + part;
    return joined;
}

// Every run of blanks and line ends as one space, so that a phrase the guide
// wraps over two lines is still found.
std::string Flowed(std::string_view text)
{
    std::string flowed;
    bool blank = false;
    for (const char c : text) {
        const bool isBlank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        // Only the first blank of a run adds a space, so "a \r\n  b" becomes "a b".
        if (isBlank && !blank) flowed += ' ';
        if (!isBlank) flowed += c;
        blank = isBlank;
    }
    return flowed;
}

// The column starts of a rule such as "  -----  ------", or none when the line
// is no rule of two columns or more.
std::vector<std::size_t> RuleColumns(const std::string& line)
{
    // The rule "  -----  ------" gives the starts 2 and 9. An empty line passes this test as well,
    // but has no starts and is turned away by the count below.
    if (line.find_first_not_of("- ") != std::string::npos) return {};
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '-' && (i == 0 || line[i - 1] == ' ')) starts.push_back(i);
    }
    if (starts.size() < 2) return {};
    return starts;
}

// Cuts by position and not by content, so text in the guide must begin at or after the start of
// its column. With the starts 2 and 9, the first cell is characters 2 to 8 and the last runs to
// the end of the line. The result has as many cells as there are starts, those beyond a short line
// being empty, so callers can index it by column.
std::vector<std::string> Cells(const std::string& line, const std::vector<std::size_t>& starts)
{
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : std::string::npos;
        if (starts[i] >= line.size()) {
            cells.emplace_back();
            continue;
        }
        cells.push_back(Trim(std::string_view(line).substr(starts[i], end - starts[i])));
    }
    return cells;
}

bool IsMenuBorder(const std::string& trimmed)
{
    // The first character after the opening plus that is no dash must be the closing plus. "+-+"
    // is thus the shortest border, while "++" and "+-+-+" are none.
    return trimmed.size() >= 3 && trimmed.front() == '+' && trimmed.back() == '+' &&
           trimmed.find_first_not_of('-', 1) == trimmed.size() - 1;
}

// ---- the buttons ----

const ButtonLayout* ButtonWithCaption(std::string_view caption)
{
    // The match is exact, case included. The result points into MainButtons, and null means that
    // no button carries the caption.
    for (const ButtonLayout& layout : MainButtons) {
        if (caption == layout.Caption) return &layout;
    }
    return nullptr;
}

// What the guide's last column must say for a button: "-" when Escape stays as
// it was (no key is sent, or the button closes the remote anyway).
std::string EscapeAfter(const ButtonLayout& button)
{
    const std::optional<int> code = KeyCodeForClick(button.Id, button.Caption);
    // These cases come first because the code is read below, and a button without one has none to
    // ask ClearsMenuTick about.
    if (!code || IsPowerButton(button.Id)) return "-";
    return ClearsMenuTick(*code) ? "closes" : "Back";
}

bool SaysNothing(const std::string& text)
{
    // Looks at the start of the cell only, so the guide may add an explanation after the word
    // "nothing".
    return text.rfind("nothing", 0) == 0;
}

// ---- the keys ----

enum class NumLock { Off, On };

// The virtual keys a key of the keyboard gives, in each NumLock state (the
// keypad gives the navigation keys while NumLock is off).
struct KeyName {
    std::vector<std::uint16_t> Off;
    std::vector<std::uint16_t> On;
};

// Both ends are included: Run(48, 57) gives the ten digit keys. A `last` of 65535 must not be
// passed, as the counter would wrap to 0 and the loop would not end.
std::vector<std::uint16_t> Run(std::uint16_t first, std::uint16_t last)
{
    std::vector<std::uint16_t> keys;
    for (std::uint16_t key = first; key <= last; ++key) keys.push_back(key);
    return keys;
}

// The words of the guide's first column, as virtual-key codes (the values of VK_*).
const std::map<std::string, KeyName, std::less<>>& KeyNames()
{
    // A name that stands for several keys lists them in the order it names them: keypad 0, 3, 7, 9
    // is Insert, Page Down, Home, Page Up (45, 34, 36, 33) with NumLock off and the keypad digits
    // 96, 99, 103, 105 with it on. A new first-column word in the guide needs an entry here or in
    // MouseNames, or its row is reported as unknown.
    static const std::map<std::string, KeyName, std::less<>> names{
        {"Enter", {{13}, {13}}},
        {"Up arrow", {{38}, {38}}},
        {"Down arrow", {{40}, {40}}},
        {"Left arrow", {{37}, {37}}},
        {"Right arrow", {{39}, {39}}},
        {"Backspace", {{8}, {8}}},
        {"Delete", {{46}, {46}}},
        {"End", {{35}, {35}}},
        {"0 to 9", {Run(48, 57), Run(48, 57)}},
        {"keypad 8", {{38}, {104}}},
        {"keypad 2", {{40}, {98}}},
        {"keypad 4", {{37}, {100}}},
        {"keypad 6", {{39}, {102}}},
        {"keypad 5", {{12}, {101}}},
        {"keypad 1", {{35}, {97}}},
        {"keypad 0, 3, 7, 9", {{45, 34, 36, 33}, {96, 99, 103, 105}}},
        {"keypad .", {{46}, {110}}},
        {"keypad *", {{106}, {106}}},
    };
    return names;
}

// Keys no keyboard gives in that state: the keypad's digit keys and its point
// while NumLock is off, Clear (keypad 5) while it is on.
bool Unreachable(std::uint16_t key, NumLock state)
{
    if (state == NumLock::Off) return (key >= 96 && key <= 105) || key == 110;
    return key == 12;
}

// The mouse's words of the first column, as the queued message the hook sees.
struct MouseName {
    std::uint32_t Message;
    // A wheel message has its signed delta in the upper 16 bits of the low 32. One notch is 120,
    // so a notch down is 65536 - 120 = 65416, or 0xFF88.
    std::uint64_t WParam;
};

const std::map<std::string, MouseName, std::less<>>& MouseNames()
{
    static const std::map<std::string, MouseName, std::less<>> names{
        {"mouse wheel up", {winmsg::MouseWheel, std::uint64_t{120} << 16}},
        {"mouse wheel down", {winmsg::MouseWheel, std::uint64_t{0xFF88} << 16}}, // a delta of -120
        {"middle mouse button", {winmsg::MiddleButtonDown, 0}},
    };
    return names;
}

// What a cell of the key table promises for one key.
struct Promise {
    std::optional<int> Code; // none: nothing is sent
    // Kept apart from Code because one key press can both send a code and switch NumLock.
    bool ThenNumLockOn = false;
};

// The main row and the keypad lead to the same codes: key 53 and key 101 both give the code of B0
// plus 5. This counts on the digit codes following one another from B0.
std::optional<int> DigitCode(std::uint16_t key)
{
    if (key >= 48 && key <= 57) return CodeOf(ButtonId::B0) + (key - 48);
    if (key >= 96 && key <= 105) return CodeOf(ButtonId::B0) + (key - 96);
    return std::nullopt;
}

// "nothing", "the digit", or a button's caption with ", NumLock on" and a
// "(comment)" after it if needed.
std::optional<Promise> ReadPromise(std::string cell, std::uint16_t key, std::string& why)
{
    // The cell is taken by value because it is cut down step by step below. `why` is filled only
    // when the result is empty, and an empty result differs from a Promise without a code, which
    // is the valid answer "nothing".
    if (cell == "nothing") return Promise{};
    if (cell == "the digit") {
        const std::optional<int> digit = DigitCode(key);
        if (!digit) why = "\"the digit\" for a key that gives no digit";
        if (!digit) return std::nullopt;
        return Promise{digit};
    }
    Promise promise;
    // The comment goes first, since the NumLock words are recognised only at the end of the cell.
    // "X, NumLock on (note)" becomes "X, NumLock on" and then the caption "X".
    if (const auto comment = cell.find(" ("); comment != std::string::npos) cell.erase(comment);
    constexpr std::string_view NumLockOn = ", NumLock on";
    if (cell.size() > NumLockOn.size() && cell.ends_with(NumLockOn)) {
        promise.ThenNumLockOn = true;
        cell.erase(cell.size() - NumLockOn.size());
    }
    const ButtonLayout* button = ButtonWithCaption(cell);
    // A caption that exists but whose button sends no key code is refused like an unknown one;
    // such a cell has to say "nothing".
    const std::optional<int> code = button != nullptr ? KeyCodeForClick(button->Id, button->Caption) : std::nullopt;
    if (!code) why = "\"" + cell + "\" is no button that sends a key";
    if (!code) return std::nullopt;
    promise.Code = code;
    return promise;
}

std::string Show(std::optional<int> code)
{
    return code ? "code " + std::to_string(*code) : "nothing";
}

const char* Named(NumLock state)
{
    return state == NumLock::Off ? "NumLock off" : "NumLock on";
}

// One key pressed on the remote, as the keyboard code handles it.
Problems CheckKey(const std::string& row, std::uint16_t key, NumLock state, const Promise& promise)
{
    // A new host and a new Escape rule for each press, so the log holds this key alone and no
    // earlier Escape timing plays a part.
    test::FakeKeyboardHost host;
    host.NumLock = state == NumLock::On;
    EscapeRule escape(SystemSteadyClock());
    HandleKeyDown(key, host, escape);
    const std::vector<int> sent = host.SentCodes();
    const std::vector<int> promised = promise.Code ? std::vector<int>{*promise.Code} : std::vector<int>{};
    const bool toggled = std::count(host.Log.begin(), host.Log.end(), "toggle") > 0;
    const std::string where = "key table, \"" + row + "\" (key " + std::to_string(key) + "), " + Named(state) + ": ";
    Problems problems;
    // The whole lists are compared, so a key that sends two codes is a difference even when the
    // first is the promised one. The message names only the first.
    if (sent != promised) {
        problems.push_back(where + "the guide says " + Show(promise.Code) + ", the program sends " +
                           (sent.empty() ? "nothing" : "code " + std::to_string(sent.front())));
    }
    // Reported on its own because the promise makes no sense in this state, whatever the program
    // does with the key.
    if (promise.ThenNumLockOn && state == NumLock::On) {
        problems.push_back(where + "\"NumLock on\" where NumLock is on already");
    }
    if (toggled != promise.ThenNumLockOn) {
        problems.push_back(where + (toggled ? "the program switches NumLock on, the guide does not say so"
                                            : "the guide says NumLock goes on, the program leaves it"));
    }
    return problems;
}

Problems CheckMouse(const std::string& row, const MouseName& input, const std::string& cell)
{
    std::string why;
    // Key 0 is no digit key, so a mouse row that says "the digit" is refused with a reason.
    const std::optional<Promise> promise = ReadPromise(cell, 0, why);
    if (!promise) return {"key table, \"" + row + "\": " + why};
    const HookDecision decision = DecideAppMessage(input.Message, input.WParam, false);
    const std::optional<int> sent =
        decision.Action == HookAction::SendKey ? std::optional<int>(decision.Value) : std::nullopt;
    // NumLock words in a mouse row are a difference even when the code is right, because the
    // decision looked at here holds just the key to send.
    if (sent == promise->Code && !promise->ThenNumLockOn) return {};
    return {"key table, \"" + row + "\": the guide says " + Show(promise->Code) + ", the program sends " + Show(sent)};
}

// The reverse of the row checks: asks the program about the keys 1 to 254 in both NumLock states
// and reports those that send a code without a row. Keys that send nothing need no row, and those
// that Unreachable names are passed over because no reader could press them in that state.
Problems CheckCoverage(const std::set<std::pair<std::uint16_t, NumLock>>& covered)
{
    Problems problems;
    for (const NumLock state : {NumLock::Off, NumLock::On}) {
        for (std::uint16_t key = 1; key < 255; ++key) {
            if (Unreachable(key, state) || covered.contains({key, state})) continue;
            const std::optional<int> code = KeyCodeForKey(key, state == NumLock::On);
            if (!code) continue;
            problems.push_back("key table: key " + std::to_string(key) + " sends code " + std::to_string(*code) +
                               " with " + Named(state) + ", and no row says so");
        }
    }
    return problems;
}

} // namespace

// Takes both kinds of line end: "a\r\nb\n" gives "a" and "b", without an empty line at the end.
// Empty lines in between are kept, as they mark where a table stops.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(from, end - from));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

std::optional<Table> FindTable(const std::vector<std::string>& lines, std::string_view firstHeader)
{
    // The header is the line directly above the rule. Written as i + 1 < size, the condition also
    // holds for an empty list, where size - 1 would wrap to a huge number.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::vector<std::size_t> starts = RuleColumns(lines[i + 1]);
        if (starts.empty()) continue;
        Table table{Cells(lines[i], starts), {}};
        // Tables with another first heading are passed over, so the guide may hold several; the
        // first one that fits is used.
        if (table.Header.front() != firstHeader) continue;
        for (std::size_t j = i + 2; j < lines.size() && !Trim(lines[j]).empty(); ++j) {
            std::vector<std::string> cells = Cells(lines[j], starts);
            // A line with an empty last cell continues the row above, and its other cells are
            // added there after a space. A row of its own must therefore fill its last column, if
            // only with "-". The first line below the rule has nothing to continue and stays a
            // row.
            if (cells.back().empty() && !table.Rows.empty()) {
                std::vector<std::string>& row = table.Rows.back();
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    if (!cells[c].empty()) row[c] += (row[c].empty() ? "" : " ") + cells[c];
                }
            } else {
                table.Rows.push_back(std::move(cells));
            }
        }
        return table;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> FindMenuBox(const std::vector<std::string>& lines)
{
    const auto top =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return IsMenuBorder(Trim(l)); });
    if (top == lines.end()) return std::nullopt;
    std::vector<std::string> items;
    // The picture must be unbroken: a line between the borders without a bar at both ends makes
    // the whole result empty, and so does a missing bottom border. The size test keeps a lone "|"
    // from counting as both bars.
    for (auto line = top + 1; line != lines.end(); ++line) {
        const std::string trimmed = Trim(*line);
        if (IsMenuBorder(trimmed)) return items;
        if (trimmed.size() < 2 || trimmed.front() != '|' || trimmed.back() != '|') return std::nullopt;
        const std::string inner = trimmed.substr(1, trimmed.size() - 2);
        // The dashes must reach both bars to count as a separator. "|-----|" gives "-", while "|
        // --- |" is read as an item named "---".
        items.push_back(inner.find_first_not_of('-') == std::string::npos ? "-" : Trim(inner));
    }
    return std::nullopt; // no bottom border
}

Problems CheckTvMenu(std::string_view guide)
{
    const std::optional<std::vector<std::string>> box = FindMenuBox(SplitLines(guide));
    if (!box) return {"no picture of the TV menu (\"+---+\", \"| item |\", \"+---+\")"};
    std::vector<std::string> program;
    // A null caption is a separator in the program's table and gets the same "-" that FindMenuBox
    // gives, so one comparison covers the items, the separators and their order.
    for (const TvMenuEntry& entry : TvMenuItems) program.push_back(entry.Caption != nullptr ? entry.Caption : "-");
    if (*box == program) return {};
    return {"the guide's TV menu is [" + Join(*box) + "], the program's is [" + Join(program) + "]"};
}

Problems CheckButtonTable(std::string_view guide)
{
    const std::optional<Table> table = FindTable(SplitLines(guide), "Button");
    if (!table) return {"no button table (a table whose first column is headed \"Button\")"};
    // Later lines read row[1] and row[2] without asking, which is sound only once the table is
    // known to have three columns.
    if (table->Header.size() != 3)
        return {"the button table has " + std::to_string(table->Header.size()) +
                " columns, not 3 (button, what the set does, Escape after it)"};
    Problems problems;
    std::set<std::string> seen;
    for (const std::vector<std::string>& row : table->Rows) {
        // One row may name several buttons, as in "A, B"; its other two cells must then be true of
        // each of them.
        for (const std::string& caption : SplitOn(row[0], ", ")) {
            const ButtonLayout* button = ButtonWithCaption(caption);
            if (button == nullptr) {
                problems.push_back("button table: \"" + caption + "\" is no button of the remote");
                continue;
            }
            // A repeated caption is still checked below, since its second row may say something
            // different from the first.
            if (!seen.insert(caption).second) problems.push_back("button table: \"" + caption + "\" stands twice");
            // A button that IsTvButton accepts counts as sending something even when
            // KeyCodeForClick has no code for it, so the guide must not say "nothing" there.
            const bool sendsNothing = !IsTvButton(button->Id) && !KeyCodeForClick(button->Id, button->Caption);
            if (SaysNothing(row[1]) != sendsNothing) {
                problems.push_back("button table: \"" + caption + "\" " +
                                   (sendsNothing ? "sends nothing, the guide says \"" + row[1] + "\""
                                                 : "sends something, the guide says it sends nothing"));
            }
            const std::string escape = EscapeAfter(*button);
            if (row[2] != escape) {
                problems.push_back("button table: Escape after \"" + caption + "\" is \"" + escape +
                                   "\", the guide says \"" + row[2] + "\"");
            }
        }
    }
    // The other direction: a button that no row named. Captions that matched no button never
    // entered `seen`, so a misspelt one shows up twice, as unknown above and as missing here.
    for (const ButtonLayout& button : MainButtons) {
        if (!seen.contains(button.Caption)) {
            problems.push_back("button table: the button \"" + std::string(button.Caption) + "\" is missing");
        }
    }
    return problems;
}

Problems CheckKeyTable(std::string_view guide)
{
    const std::optional<Table> table = FindTable(SplitLines(guide), "Key");
    if (!table) return {"no key table (a table whose first column is headed \"Key\")"};
    // The exact headings matter because the columns are used by position: row[1] is read as
    // NumLock off and row[2] as NumLock on.
    if (table->Header != std::vector<std::string>{"Key", "NumLock off", "NumLock on"}) {
        return {"the key table's columns are [" + Join(table->Header) + "], not [Key | NumLock off | NumLock on]"};
    }
    Problems problems;
    std::set<std::pair<std::uint16_t, NumLock>> covered;
    for (const std::vector<std::string>& row : table->Rows) {
        const std::string& name = row[0];
        // Mouse rows do not depend on NumLock, so both cells are held against the same decision,
        // and they play no part in the key coverage.
        if (const auto mouse = MouseNames().find(name); mouse != MouseNames().end()) {
            for (const std::string& cell : {row[1], row[2]}) {
                const Problems found = CheckMouse(name, mouse->second, cell);
                problems.insert(problems.end(), found.begin(), found.end());
            }
            continue;
        }
        const auto key = KeyNames().find(name);
        if (key == KeyNames().end()) {
            problems.push_back("key table: \"" + name + "\" is no key this check knows");
            continue;
        }
        for (const NumLock state : {NumLock::Off, NumLock::On}) {
            const std::string& cell = state == NumLock::Off ? row[1] : row[2];
            // The keys may differ between the two states, and one cell speaks for all keys of its
            // row. With "0 to 9" and "the digit", ten keys are checked here, each against its own
            // code.
            for (const std::uint16_t vk : state == NumLock::Off ? key->second.Off : key->second.On) {
                // Entered before the cell is read, so that an unreadable cell is reported once and
                // not again as a key without a row.
                covered.insert({vk, state});
                std::string why;
                const std::optional<Promise> promise = ReadPromise(cell, vk, why);
                if (!promise) {
                    problems.push_back("key table, \"" + name + "\", " + Named(state) + ": " + why);
                    continue;
                }
                const Problems found = CheckKey(name, vk, state, *promise);
                problems.insert(problems.end(), found.begin(), found.end());
            }
        }
    }
    // Has to wait until all rows are read, or keys of later rows would be reported as left out.
    const Problems missing = CheckCoverage(covered);
    problems.insert(problems.end(), missing.begin(), missing.end());
    return problems;
}

Problems CheckQuotedFacts(std::string_view guide)
{
    const std::string text = Flowed(guide);
    Problems problems;
    const auto expect = [&](const std::string& phrase, const std::string& what) {
        // The phrase is flowed like the guide, so runs of blanks compare equal on both sides. Case
        // and punctuation must still match exactly.
        if (text.find(Flowed(phrase)) == std::string::npos) {
            problems.push_back("the guide does not say " + phrase + " (" + what + ")");
        }
    };
    for (const int tv : {1, 2}) {
        const TvProfile profile = DefaultProfile(tv);
        // The whole phrase has to stand together in this order; the name, address and missing key
        // mentioned apart from one another do not count.
        expect("name \"" + profile.Name + "\", address " + profile.IpAddress + ", no key",
               "TV " + std::to_string(tv) + "'s default profile");
    }
    expect(std::string("HKEY_CURRENT_USER\\") + SettingsKeyPath, "the settings' registry key");
    for (const StoredValue& value : StoredValues) expect(value.Name, "a registry value of the settings");
    expect("\"" + std::string(SearchingText) + "\"", "the Find window while it searches");
    expect("\"" + std::string(KeyShownText) + "\"", "the Find window after \"Use as\"");
    expect("\"" + std::string(NoShowKeyAnswerText) + "\"", "the Find window when the set is silent");
    expect("\"" + std::string(MouseAreaLabelLayout.Caption) + "\"", "the label that opens the touch pad");

    // The guide speaks in whole seconds. The division below would turn 2500 ms into "2 seconds"
    // and let a wrong time pass, so a remainder is reported instead.
    if (EscapeBackWindowMs % 1000 != 0) {
        problems.push_back("the Escape time is " + std::to_string(EscapeBackWindowMs) + " ms: no whole seconds");
    } else {
        expect("within " + std::to_string(EscapeBackWindowMs / 1000) + " seconds", "the Escape time");
    }

    std::smatch span;
    static const std::regex takes("takes ([0-9]+) to ([0-9]+) seconds");
    // The match keeps iterators into `text` rather than copies, so the string must stay unchanged
    // while `span` is used, down to the messages in the last loop.
    if (!std::regex_search(text, span, takes)) {
        problems.push_back("the guide does not say how long an input switch takes (\"takes N to M seconds\")");
        // Without the two numbers there is nothing to measure the switches against, so the check
        // ends here with the problems found so far.
        return problems;
    }
    const std::uint32_t shortest = static_cast<std::uint32_t>(std::stoul(span[1])) * 1000;
    const std::uint32_t longest = static_cast<std::uint32_t>(std::stoul(span[2])) * 1000;
    for (int input = 0; input < InputSourceCount; ++input) {
        std::uint32_t ms = 0;
        // A switch takes the sum of the waits before its steps; time spent sending is not counted.
        // Waits of 1500 and 1000 ms make 2500, which fits "takes 2 to 5 seconds", read as 2000 to
        // 5000 ms with both ends allowed.
        for (const MacroStep& step : InputMacro(input)) ms += step.WaitBeforeMs;
        if (ms < shortest || ms > longest) {
            problems.push_back("the switch to input " + std::to_string(input) + " takes " + std::to_string(ms) +
                               " ms, the guide says " + span.str(1) + " to " + span.str(2) + " seconds");
        }
    }
    return problems;
}

} // namespace brisvane::guide
