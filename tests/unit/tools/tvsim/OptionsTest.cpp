/*
 * Checks how command-line arguments become a set of option values or an error text. Parse hands a
 * list to ParseOptions, and an empty Error means that the values can be used. A value may follow
 * its option as the next argument or be joined to it by an equals sign, while a flag refuses one.
 * A long table holds the refusals, among them the neighbours of limits that other tests accept.
 * The last test looks for key words in the usage text.
 */
#include "tools/tvsim/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvsim {
namespace {

// Takes the list by value so that a test can write it in braces. The list holds views, so the
// strings behind the arguments have to outlive the call.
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
    // A key that was not given is an empty optional and not an empty string; an empty --key is
    // refused.
    EXPECT_FALSE(parsed.Values.PairingKey.has_value());
    EXPECT_FALSE(parsed.Values.Mode.FixedStatus.has_value());
    EXPECT_FALSE(parsed.Values.Mode.Silent);
    EXPECT_FALSE(parsed.Values.Mode.CloseOnly);
    EXPECT_EQ(parsed.Values.DelayMs, 0);
    EXPECT_EQ(parsed.Values.RecordPath, "");
    EXPECT_EQ(parsed.Values.StateFilePath, "");
    EXPECT_FALSE(parsed.Values.Help);
    EXPECT_FALSE(parsed.Values.Ssdp) << "a packaged set must stay quiet on its user's network unless told";
    EXPECT_EQ(parsed.Values.SsdpDelayMaxMs, 5000);
    EXPECT_EQ(parsed.Values.SsdpAnswers, AnsweredWays::Both);
    EXPECT_EQ(parsed.Values.IdleLimitMs, 30000);
    EXPECT_FALSE(parsed.Values.Uuid.has_value());
    // Without --name the name is made from the address, so it is asked of FriendlyName, which
    // works on the finished options.
    EXPECT_EQ(FriendlyName(parsed.Values), "tvsim 127.0.0.1");
    EXPECT_EQ(parsed.Values.Model, "tvsim");
}

TEST(Options, DiscoveryOptions)
{
    const ParsedOptions parsed = Parse({"--ssdp", "--ssdp-delay-max=20", "--name", "Salon \xC3\xA9 A&B <x>",
                                        "--model=tvsim 42", "--uuid", "1234-abcd", "--address", "127.0.0.9"});
    ASSERT_EQ(parsed.Error, "");
    const Options& o = parsed.Values;
    EXPECT_TRUE(o.Ssdp);
    EXPECT_EQ(o.SsdpDelayMaxMs, 20);
    EXPECT_EQ(FriendlyName(o), "Salon \xC3\xA9 A&B <x>");
    EXPECT_EQ(o.Model, "tvsim 42");
    EXPECT_EQ(o.Uuid.value_or(""), "1234-abcd");
    // The default name follows the address, wherever --address stands.
    EXPECT_EQ(FriendlyName(Parse({"--address", "127.0.0.9"}).Values), "tvsim 127.0.0.9");
}

// If the option is repeated, the last one counts: broadcast followed by both gives Both. It is
// also accepted without --ssdp.
TEST(Options, SsdpAnswersPicksTheWays)
{
    struct Case {
        std::vector<std::string_view> Args;
        AnsweredWays Ways;
    };
    const std::vector<Case> cases{
        {{"--ssdp-answers=multicast"}, AnsweredWays::Multicast},
        {{"--ssdp-answers", "broadcast"}, AnsweredWays::Broadcast},
        {{"--ssdp-answers", "broadcast", "--ssdp-answers=both"}, AnsweredWays::Both},
        {{"--ssdp", "--ssdp-answers", "broadcast"}, AnsweredWays::Broadcast},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = Parse(c.Args);
        ASSERT_EQ(parsed.Error, "") << c.Args.back();
        EXPECT_EQ(parsed.Values.SsdpAnswers, c.Ways) << c.Args.back();
    }
}

// Accepted from 1 to 600000, both included; the refusal table has 0 and 600001.
TEST(Options, RequestLimitInMilliseconds)
{
    EXPECT_EQ(Parse({}).Values.RequestLimitMs, 10000);
    EXPECT_EQ(Parse({"--request-limit", "1"}).Values.RequestLimitMs, 1);
    EXPECT_EQ(Parse({"--request-limit=600000"}).Values.RequestLimitMs, 600000);
}

// A slash decides the form: with one the value is a socket path, without one it has to be a
// loopback address and a port. For a port, Path stays empty, so it tells the two apart.
TEST(Options, PageOnAUnixSocketOrALoopbackPort)
{
    EXPECT_FALSE(Parse({}).Values.Page.has_value());
    const ParsedOptions socket = Parse({"--page", "build/run/tv1.page"});
    ASSERT_EQ(socket.Error, "");
    ASSERT_TRUE(socket.Values.Page.has_value());
    EXPECT_EQ(socket.Values.Page->Path, "build/run/tv1.page");
    const ParsedOptions port = Parse({"--page=127.0.5.1:8090"});
    ASSERT_EQ(port.Error, "");
    ASSERT_TRUE(port.Values.Page.has_value());
    EXPECT_EQ(port.Values.Page->Path, "");
    EXPECT_EQ(port.Values.Page->Host, "127.0.5.1");
    EXPECT_EQ(port.Values.Page->Port, 8090);
    // 107 bytes with the slash. With a terminating zero that fills the 108 bytes Linux gives a
    // Unix socket path; one byte more is refused below.
    const std::string longest = "/" + std::string(106, 's');
    EXPECT_EQ(Parse({"--page", longest}).Error, "");
}

TEST(Options, IdleLimitInMilliseconds)
{
    EXPECT_EQ(Parse({"--idle-limit", "1"}).Values.IdleLimitMs, 1);
    EXPECT_EQ(Parse({"--idle-limit=600000"}).Values.IdleLimitMs, 600000);
}

TEST(Options, NamesTakeUtf8UpToTheCap)
{
    // 128 one-byte characters are accepted, 129 are refused below.
    const std::string longest(128, 'n');
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xBA"; // CJK and an emoji
    // The last name starts with U+00A0, the first character past the C1 controls; U+0085, which is
    // one of them, is refused below.
    for (const std::string& name : {longest, utf8, std::string("\xC2\xA0x")}) {
        const ParsedOptions parsed = Parse({"--name", name, "--model", name});
        EXPECT_EQ(parsed.Error, "") << name;
        EXPECT_EQ(FriendlyName(parsed.Values), name);
        EXPECT_EQ(parsed.Values.Model, name);
    }
}

// Mixing the two forms in one call shows that a separate value is used up and not read as the next
// option. Asking for help does not discard the other values, and --status, --silent and --close
// can be given together.
TEST(Options, EveryOptionInBothForms)
{
    const ParsedOptions parsed =
        Parse({"--address", "127.0.3.4", "--port=9090", "--key", "123&<", "--status=503", "--delay", "250", "--silent",
               "--close", "--record=/tmp/r", "--state-file", "/tmp/s", "--help"});
    ASSERT_EQ(parsed.Error, "");
    const Options& o = parsed.Values;
    EXPECT_EQ(o.Address, "127.0.3.4");
    EXPECT_EQ(o.Port, 9090);
    // With value_or, a missing value fails the comparison instead of reading an empty optional.
    EXPECT_EQ(o.PairingKey.value_or(""), "123&<");
    EXPECT_EQ(o.Mode.FixedStatus.value_or(0), 503);
    EXPECT_EQ(o.DelayMs, 250);
    EXPECT_TRUE(o.Mode.Silent);
    EXPECT_TRUE(o.Mode.CloseOnly);
    EXPECT_EQ(o.RecordPath, "/tmp/r");
    EXPECT_EQ(o.StateFilePath, "/tmp/s");
    EXPECT_TRUE(o.Help);
}

TEST(Options, VersionAsksForTheVersionLine)
{
    const ParsedOptions parsed = Parse({"--version"});
    ASSERT_EQ(parsed.Error, "");
    EXPECT_TRUE(parsed.Values.Version);
    EXPECT_FALSE(parsed.Values.Help);
    // The macro is a string literal, joined to its neighbours at compile time.
    EXPECT_EQ(VersionText(), "tvsim " TVSIM_VERSION "\n");
    EXPECT_NE(std::string_view(TVSIM_VERSION), "0") << "the build gives the project's version";
}

TEST(Options, RefusesWhatItCannotUse)
{
    // The table below holds views, so these two strings are named locals that outlive it; a
    // temporary would be gone before parsing. Both are one byte too long, 129 for a name and 108
    // for a path.
    const std::string tooLong(129, 'n');
    const std::string longPath = "/" + std::string(107, 's');
    // Values are read whole and as typed: 80a and 30s fail for their last letter, Both for its
    // capital. The name rows hold control characters and malformed UTF-8, which are refused
    // although other non-ASCII text is accepted.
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
        {"--ssdp=1"},
        {"--ssdp-delay-max", "5001"},
        {"--ssdp-delay-max", "-1"},
        {"--ssdp-answers"},
        {"--ssdp-answers", ""},
        {"--ssdp-answers", "all"},
        {"--ssdp-answers", "Both"},
        {"--ssdp-answers", "multicast,broadcast"},
        {"--idle-limit", "0"},
        {"--idle-limit", "600001"},
        {"--idle-limit", "30s"},
        {"--request-limit", "0"},
        {"--request-limit", "600001"},
        {"--request-limit", "10s"},
        {"--name", ""},
        {"--name", std::string_view("a\tb")},
        {"--name", std::string_view("a\nb")},
        {"--name", std::string_view("a\x7f")},
        {"--name", std::string_view("\xC2\x85")},         // a C1 control character
        {"--name", std::string_view("\xC3")},             // cut short
        {"--name", std::string_view("\xC0\xAF")},         // overlong
        {"--name", std::string_view("\xED\xA0\x80")},     // a surrogate
        {"--name", std::string_view("\xF4\x90\x80\x80")}, // past U+10FFFF
        {"--name", std::string_view("\xFF")},
        {"--model", std::string_view("x\r")},
        {"--model", std::string_view("")},
        {"--name", tooLong},
        {"--page"},
        {"--page", ""},
        {"--page", "tv1.page"},         // no '/': neither a path nor an address
        {"--page", "0.0.0.0:8090"},     // every address
        {"--page", "192.168.0.7:8090"}, // not loopback
        {"--page", "localhost:8090"},
        {"--page", "127.0.0.1"},
        {"--page", "127.0.0.1:0"},
        {"--page", "127.0.0.1:65536"},
        {"--page", "127.0.0.1:80x"},
        {"--page", longPath}, // past what a socket address holds
        {"--uuid", ""},
        {"--uuid", "a b"},
        {"--uuid", "uuid:x"},
    };
    for (const auto& args : cases) {
        const ParsedOptions parsed = ParseOptions(args);
        // A row may be a lone option, so the second argument is printed just if there is one.
        EXPECT_NE(parsed.Error, "") << args.front() << " " << (args.size() > 1 ? args[1] : "");
    }
}

// Each word has to occur somewhere in the usage text, in no set order. Renaming an option, or a
// path or format that the text documents, means changing this list too.
TEST(Options, UsageDescribesTheOptionsAndTheModel)
{
    const std::string_view usage = UsageText();
    for (const char* word : {"--address",
                             "--port",
                             "--key",
                             "--status",
                             "--delay",
                             "--silent",
                             "--close",
                             "--record",
                             "--state-file",
                             "--ssdp",
                             "--ssdp-answers",
                             "multicast|broadcast|both",
                             "udap:rootservice",
                             "1990",
                             "--idle-limit",
                             "--request-limit",
                             "--page",
                             "/state.json",
                             "/events",
                             "--ssdp-delay-max",
                             "--name",
                             "--model",
                             "--uuid",
                             "/udap/api/data?target=netrcu.xml",
                             "=== <n> <ms since start> <byte count>",
                             "Input (47)",
                             "1920x1080",
                             "SIGTERM"})
        EXPECT_NE(usage.find(word), std::string_view::npos) << word;
}

} // namespace
} // namespace tvsim
