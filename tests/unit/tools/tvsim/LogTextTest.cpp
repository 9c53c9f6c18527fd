/*
 * Checks that LogText turns received bytes into printable ASCII, so that input cannot forge a log
 * line or steer a terminal. Other bytes become a backslash, an x and two hex digits, and a real
 * backslash is doubled to keep the two apart. A limit can be given to cut long input.
 */
#include "tools/tvsim/LogText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvsim {
namespace {

TEST(LogText, EscapesEverythingButPrintableAscii)
{
    struct Case {
        std::string Received;
        std::string Shown;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"GET /udap/api/data?target=netrcu.xml", "GET /udap/api/data?target=netrcu.xml"},
        {" ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", " ~!\"#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}"},
        {"x\x1b[2Jy", "x\\x1b[2Jy"},                                                    // a terminal escape sequence
        {"a\r\n[tvsim 127.0.0.1] #9 forged", "a\\x0d\\x0a[tvsim 127.0.0.1] #9 forged"}, // a forged line
        {"tab\there", "tab\\x09here"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\xC3\xA9t\xC3\xA9", "\\xc3\\xa9t\\xc3\\xa9"}, // UTF-8 is non-ASCII too
        {"\xff\x80\x9b", "\\xff\\x80\\x9b"},            // so is a C1 CSI byte
        {"back\\slash", "back\\\\slash"},               // a real backslash cannot pose as an escape
        {"\\x1b", "\\\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(LogText(c.Received), c.Shown) << c.Shown;
}

TEST(LogText, CutsAtTheLimitAndMarksTheCut)
{
    struct Case {
        std::string Received;
        std::size_t Limit;
        std::string Shown;
    };
    // The limit counts received bytes, not shown ones: at limit 2, three escape bytes give two
    // four-character escapes and the dots. The dots come on top of the limit and mark a real cut,
    // so an empty text at limit 0 stays empty.
    const std::vector<Case> cases{
        {"abcdef", 6, "abcdef"}, {"abcdef", 7, "abcdef"},
        {"abcdef", 3, "abc..."}, {"\x1b\x1b\x1b", 2, "\\x1b\\x1b..."},
        {"abc", 0, "..."},       {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LogText(c.Received, c.Limit), c.Shown) << c.Shown;
}

} // namespace
} // namespace tvsim
