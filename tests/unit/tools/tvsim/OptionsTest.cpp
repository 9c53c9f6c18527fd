#include "tools/tvsim/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvsim {
namespace {

ParsedOptions Parse(std::vector<std::string_view> args)
{
    return ParseOptions(args);
}

TEST(Options, Defaults)
{
    const ParsedOptions parsed = Parse({});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_EQ(parsed.Values.Address, "127.0.0.1");
    EXPECT_EQ(parsed.Values.Port, 8080);
    EXPECT_FALSE(parsed.Values.PairingKey.has_value());
    EXPECT_FALSE(parsed.Values.Mode.FixedStatus.has_value());
    EXPECT_FALSE(parsed.Values.Mode.Silent);
    EXPECT_FALSE(parsed.Values.Mode.CloseOnly);
    EXPECT_EQ(parsed.Values.DelayMs, 0);
    EXPECT_EQ(parsed.Values.RecordPath, "");
    EXPECT_EQ(parsed.Values.StateFilePath, "");
    EXPECT_FALSE(parsed.Values.Help);
}

TEST(Options, EveryOptionInBothForms)
{
    const ParsedOptions parsed =
        Parse({"--address", "127.0.3.4", "--port=9090", "--key", "123&<", "--status=503", "--delay", "250", "--silent",
               "--close", "--record=/tmp/r", "--state-file", "/tmp/s", "--help"});
    ASSERT_EQ(parsed.Error, "");
    const Options& o = parsed.Values;
    EXPECT_EQ(o.Address, "127.0.3.4");
    EXPECT_EQ(o.Port, 9090);
    EXPECT_EQ(o.PairingKey.value_or(""), "123&<");
    EXPECT_EQ(o.Mode.FixedStatus.value_or(0), 503);
    EXPECT_EQ(o.DelayMs, 250);
    EXPECT_TRUE(o.Mode.Silent);
    EXPECT_TRUE(o.Mode.CloseOnly);
    EXPECT_EQ(o.RecordPath, "/tmp/r");
    EXPECT_EQ(o.StateFilePath, "/tmp/s");
    EXPECT_TRUE(o.Help);
}

TEST(Options, RefusesWhatItCannotUse)
{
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
        EXPECT_NE(parsed.Error, "") << args.front() << " " << (args.size() > 1 ? args[1] : "");
    }
}

TEST(Options, UsageDescribesTheOptionsAndTheModel)
{
    const std::string_view usage = UsageText();
    for (const char* word :
         {"--address", "--port", "--key", "--status", "--delay", "--silent", "--close", "--record", "--state-file",
          "=== <n> <ms since start> <byte count>", "Input (47)", "1920x1080", "SIGTERM"})
        EXPECT_NE(usage.find(word), std::string_view::npos) << word;
}

} // namespace
} // namespace tvsim
