// The user's guide (docs/guide.txt) read against the program's own tables: the
// TV menu, the button table and the key table must say what the code does.
// Each check returns what it found wrong, one line per fault; none is a pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisvane::guide {

using Problems = std::vector<std::string>;

// The text's lines, without their line ends (LF or CRLF).
std::vector<std::string> SplitLines(std::string_view text);

// A table as the guide draws it: a header line, a rule of dash groups under it
// that marks where each column starts, then rows down to a blank line. A line
// whose last cell is empty goes on with the row above it.
struct Table {
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
};

// The first table whose first column is headed `firstHeader`.
std::optional<Table> FindTable(const std::vector<std::string>& lines, std::string_view firstHeader);

// The first picture of a menu: "+---+" above and below, "| item |" lines and
// "|-----|" separators. A separator comes back as "-".
std::optional<std::vector<std::string>> FindMenuBox(const std::vector<std::string>& lines);

// The picture of the TV menu holds the program's items and separators, in order.
Problems CheckTvMenu(std::string_view guide);
// Each button caption stands in the button table once; the buttons the table
// says send nothing are those that send nothing; the Escape column follows the
// Escape rule.
Problems CheckButtonTable(std::string_view guide);
// Each row of the key table, in both NumLock states, sends what the keyboard
// code sends, and every key that sends something has a row.
Problems CheckKeyTable(std::string_view guide);
// The figures and texts the guide quotes: the default profiles, the registry
// place and values, the Find window's texts, the pad's label, the Escape time
// and how long an input switch takes.
Problems CheckQuotedFacts(std::string_view guide);

} // namespace brisvane::guide
