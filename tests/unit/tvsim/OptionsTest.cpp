/*
 * Checks the command-line parser of the tvsim tool by passing it argument lists and reading back
 * either the filled options or the error text. An empty error means the parse succeeded, so the
 * tests on accepted input assert that first and stop there if it fails. Refused input is judged by
 * a non-empty error alone, not by its wording. The usage text is searched for fragments and not
 * compared as a whole.
 */
#include "tools/tvsim/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvsim {
namespace {

// Takes a vector so that a test can pass a braced list. The vector dies on return, but its views
// point at string literals, which outlive the parsed result.
ParsedOptions Parse(std::vector<std::string_view> args)
{
    return ParseOptions(args);
}

TEST(Options, Defaults)
{
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.port, 8080);
    EXPECT_FALSE(parsed.options.pairingKey.has_value());
    EXPECT_FALSE(parsed.options.behaviour.fixedStatus.has_value());
    EXPECT_FALSE(parsed.options.behaviour.silent);
    EXPECT_FALSE(parsed.options.behaviour.closeOnly);
    EXPECT_EQ(parsed.options.delayMs, 0);
    EXPECT_EQ(parsed.options.recordPath, "");
    EXPECT_EQ(parsed.options.stateFilePath, "");
    EXPECT_FALSE(parsed.options.help);
}

TEST(Options, EveryOptionInBothForms)
{
    // Mixes "--name value" and "--name=value" across the options in one call, with the flags
    // standing alone, so a value taken from the wrong token would spoil its neighbours too.
    const ParsedOptions parsed =
        Parse({"--address", "127.0.3.4", "--port=9090", "--key", "123&<", "--status=503", "--delay", "250",
               "--silent", "--close", "--record=/tmp/r", "--state-file", "/tmp/s", "--help"});
    ASSERT_EQ(parsed.error, "");
    const Options& o = parsed.options;
    EXPECT_EQ(o.address, "127.0.3.4");
    EXPECT_EQ(o.port, 9090);
    EXPECT_EQ(o.pairingKey.value_or(""), "123&<");
    EXPECT_EQ(o.behaviour.fixedStatus.value_or(0), 503);
    EXPECT_EQ(o.delayMs, 250);
    EXPECT_TRUE(o.behaviour.silent);
    EXPECT_TRUE(o.behaviour.closeOnly);
    EXPECT_EQ(o.recordPath, "/tmp/r");
    EXPECT_EQ(o.stateFilePath, "/tmp/s");
    EXPECT_TRUE(o.help);
}

TEST(Options, RefusesWhatItCannotUse)
{
    // Numeric cases sit just outside a range where they can: port 0 and 65536, status 99 and 1000,
    // delay -1 and 600001. Others have trailing letters, a missing or empty value, or a value
    // given to a flag.
    const std::vector<std::vector<std::string_view>> cases{
        {"--bogus"},
        {"-h"},
        {"address"},
        {"--address"},
        {"--address", "localhost"},
        {"--address", "127.0.0.256"},
        {"--address", "::1"},
        {"--port", "0"},
        {"--port", "65536"},
        {"--port", "80a"},
        {"--key", ""},
        {"--key", std::string_view("0123456789012345678901234567890123456789012345678901234567890123x")},
        {"--status", "99"},
        {"--status", "1000"},
        {"--status", "2oo"},
        {"--delay", "-1"},
        {"--delay", "600001"},
        {"--silent=yes"},
        {"--record", ""},
        {"--state-file="},
    };
    for (const auto& args : cases) {
        const ParsedOptions parsed = ParseOptions(args);
        // Some cases hold a single token, so the second is read only after the size check; front()
        // relies on no case being empty.
        EXPECT_NE(parsed.error, "") << args.front() << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(Options, UsageDescribesTheOptionsAndTheModel)
{
    const std::string_view usage = UsageText();
    for (const char* word : {"--address", "--port", "--key", "--status", "--delay", "--silent", "--close",
                             "--record", "--state-file", "=== <n> <ms since start> <byte count>",
                             "Input (47)", "1920x1080", "SIGTERM"})
        EXPECT_NE(usage.find(word), std::string_view::npos) << word;
}

}  // namespace
}  // namespace tvsim
