/*
 * Turns the command line into an Options value, or into the text of the first error. ParseOptions
 * walks the arguments from left to right, finds each one in the KnownOptions table, fetches a
 * value when the table asks for one and hands both to Apply, which checks and stores it.
 * CheckText, ParsePage and Apply report trouble as text, with an empty string for success, and
 * that text travels back unchanged as ParsedOptions::Error. The rest supplies the usage text, the
 * version text and the default friendly name.
 */
#include "tools/tvsim/Options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#ifndef TVSIM_VERSION
// Must be a string literal, because VersionText joins it to its neighbours at compile time; with
// this fallback the text is "tvsim 0" and a line feed.
#define TVSIM_VERSION "0"
#endif

namespace tvsim {
namespace {

constexpr std::size_t MaxKeyLength = 64;
// Upper bound for --delay, --idle-limit and --request-limit alike: ten minutes. The messages in
// Apply and the usage text spell the number out, so a change here has to be made there as well.
constexpr int MaxDelayMs = 600000;
constexpr std::size_t MaxNameLength = 128; // bytes of UTF-8
constexpr std::size_t MaxUuidLength = 64;

// Defaults and ranges are written out by hand here; nothing derives them from Options or the
// constants above, so they have to be kept in step.
constexpr std::string_view Usage =
    R"(Usage: tvsim [options]
A UDAP 2.0 television on this machine, for trying the remote without one.
It answers POST /udap/api/pairing, /udap/api/command and /udap/api/event
on port 8080 of its address and prints one line per request with its state.

Options:
  --address A      IPv4 address to listen on (default 127.0.0.1); several
                   simulators run side by side on 127.0.0.2, 127.0.1.1, ...
  --port P         TCP port (default 8080)
  --key K          pairing key (default: six random digits chosen at start)
  --status N       answer every request with status N (100..999) and change
                   nothing
  --delay MS       wait MS milliseconds (0..600000) before each answer
  --idle-limit MS  close a connection whose client sent no byte for MS
                   milliseconds (1..600000, default 30000)
  --request-limit MS
                   close a connection whose request is not complete MS
                   milliseconds (1..600000, default 10000) after it opened,
                   however its bytes trickle in
  --silent         read each request and never answer; the connection stays
                   open until the client closes it or the idle limit ends it
  --close          read each request and close the connection without answer
  --record FILE    append every request to FILE, byte for byte: a line
                   "=== <n> <ms since start> <byte count>", the raw bytes,
                   then a line feed
  --state-file F   rewrite F at start and after every request with the state
                   as key=value lines (power, volume, mute, channel, entry,
                   input, menu, highlight, pointer_x, pointer_y, visible,
                   drag, clicks, paired, key, requests, last_status)
  --ssdp           answer searches from senders in the network of --address
                   (its interface's), from --address, after a random wait
                   within the search's MX seconds (1..5): M-SEARCH to
                   239.255.255.250:1900 on the interface of --address for
                   urn:schemas-udap:service:netrcu:1, udap:rootservice and
                   ssdp:all, and B-SEARCH broadcast to UDP port 1990 for
                   urn:schemas-udap:service:netrcu:1 and udap:rootservice;
                   off by default
  --ssdp-answers multicast|broadcast|both
                   which of the two searches --ssdp answers (default both)
  --ssdp-delay-max MS
                   wait at most MS milliseconds (0..5000) before an SSDP
                   answer (default 5000, the MX bound)
  --name TEXT      friendly name in the device description (UTF-8, no
                   control characters, up to 128 bytes; default "tvsim A")
  --model TEXT     model name in the device description (default "tvsim")
  --uuid U         uuid of the set (letters, digits and '-', up to 64;
                   default: derived from address and port)
  --page WHERE     serve the set's screen as a live page for a browser, with
                   its state as JSON: WHERE is a Unix socket's path (with a
                   '/', up to 107 bytes) or a loopback address and port
                   (127.x.y.z:P); GET / is the page, /state.json the state,
                   /events the stream of states (one per request)
  --help           show this text
  --version        print the version and exit

The device description (the XML document an SSDP answer points to) is served
on GET /udap/api/data?target=netrcu.xml with or without --ssdp; a GET of any
other path answers 404.

The television:
  Pairing is per client IP address. hello with the right key pairs the client
  (200); a wrong key answers 401 and ends that client's pairing. showKey shows
  the key on screen (printed) and needs no pairing. Keys, cursor, drag, touch
  move and touch click from a client that has not paired answer 401.
  A malformed envelope, an unknown name or a wrong path answers 400.
  Power (1) toggles; while off, everything but Power is ignored.
  Vol+ (24) / Vol- (25) step the volume within 0..100; Mute (26) toggles.
  Ch+ (27) / Ch- (28) step the channel within 1..999, wrapping round.
  Digits (2..11 = 0..9) type a channel: the third digit or Ok (20) tunes.
  Home (21), Settings (22), Qmenu (405) open a menu; Back (23), Exit (412)
  close it.
  Input (47) opens the input list TV, DLNA, HDMI1, HDMI2 on the current
  source; while it is open Input and Down (13) move to the next source, Up
  (12) to the previous one (both wrap), Ch+ jumps to the last source, Ch- to
  the first, and Ok switches to the highlighted source. Exit, Input, Ch+,
  then Input n+1 times and Ok select source n (0 = TV).
  The pointer starts at 960,540 on a 1920x1080 screen; touch moves shift it,
  clamped to the screen. CursorVisible shows or hides it, DragMode sets drag,
  touch clicks are counted.

Ctrl+C or SIGTERM ends it with exit code 0.
)";

// Ties the table to the switch in Apply. A new option needs a value here, a row in KnownOptions, a
// case in Apply and its lines in the usage text.
enum class OptionId {
    Address,
    Port,
    Key,
    Status,
    Delay,
    IdleLimit,
    RequestLimit,
    Silent,
    Close,
    Record,
    StateFile,
    Ssdp,
    SsdpAnswers,
    SsdpDelayMax,
    Name,
    Model,
    Uuid,
    Page,
    Help,
    Version
};

// Ties a word accepted by --ssdp-answers to its setting; words are matched exactly, so "Both" is
// refused.
struct WaysName {
    std::string_view Name;
    AnsweredWays Ways;
};

constexpr std::array WaysNames{
    WaysName{"multicast", AnsweredWays::Multicast},
    WaysName{"broadcast", AnsweredWays::Broadcast},
    WaysName{"both", AnsweredWays::Both},
};

struct OptionInfo {
    std::string_view Name;
    OptionId Id;
    // When true, the value comes after '=' or from the next argument, and its absence is an error;
    // when false, a value after '=' is an error.
    bool TakesValue;
};

constexpr std::array KnownOptions{
    OptionInfo{"--address", OptionId::Address, true},
    OptionInfo{"--port", OptionId::Port, true},
    OptionInfo{"--key", OptionId::Key, true},
    OptionInfo{"--status", OptionId::Status, true},
    OptionInfo{"--delay", OptionId::Delay, true},
    OptionInfo{"--idle-limit", OptionId::IdleLimit, true},
    OptionInfo{"--request-limit", OptionId::RequestLimit, true},
    OptionInfo{"--silent", OptionId::Silent, false},
    OptionInfo{"--close", OptionId::Close, false},
    OptionInfo{"--record", OptionId::Record, true},
    OptionInfo{"--state-file", OptionId::StateFile, true},
    OptionInfo{"--ssdp", OptionId::Ssdp, false},
    OptionInfo{"--ssdp-answers", OptionId::SsdpAnswers, true},
    OptionInfo{"--ssdp-delay-max", OptionId::SsdpDelayMax, true},
    OptionInfo{"--name", OptionId::Name, true},
    OptionInfo{"--model", OptionId::Model, true},
    OptionInfo{"--uuid", OptionId::Uuid, true},
    OptionInfo{"--page", OptionId::Page, true},
    OptionInfo{"--help", OptionId::Help, false},
    OptionInfo{"--version", OptionId::Version, false},
};

// Reads a whole decimal number within low..high, both included, or returns nothing. from_chars
// skips no blanks, takes no plus sign and stops at the first character that does not fit, so "80a"
// leaves stop short of end and is refused, while "080" reads as 80.
std::optional<int> ParseNumber(std::string_view text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A number too large for int comes back as an error with value still 0, so the range alone is
    // not enough: where low is 0, it would let that through.
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

bool IsIpv4(const std::string& text)
{
    in_addr parsed{};
    return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; 0x80 to
    // 0xBF are continuation bytes and fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) without control characters.
bool IsPrintableUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = SequenceLength(lead);
        // The length is checked against the rest of the text first, so the reads below stay inside
        // it; a sequence cut off at the end is refused.
        if (length == 0 || at + length > text.size()) return false;
        if (length == 1 && (lead < 0x20 || lead == 0x7F)) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        // The fallback to the lead itself only matters for a one-byte character at the very end,
        // where no next byte exists. For the leads tested below, the length check has already
        // proved that a second byte is there.
        const auto second = static_cast<unsigned char>(text[at + 1 < text.size() ? at + 1 : at]);
        if (lead == 0xE0 && second < 0xA0) return false; // overlong
        if (lead == 0xED && second > 0x9F) return false; // surrogate
        if (lead == 0xF0 && second < 0x90) return false; // overlong
        if (lead == 0xF4 && second > 0x8F) return false; // past U+10FFFF
        if (lead == 0xC2 && second < 0xA0) return false; // C1 control characters
        at += length;
    }
    return true;
}

// Shared check for --name and --model. The limit counts bytes, not characters, so 64 two-byte
// letters fill it.
std::string CheckText(std::string_view option, std::string_view value)
{
    if (value.empty() || value.size() > MaxNameLength)
        return std::string(option) + " needs 1 to " + std::to_string(MaxNameLength) + " bytes";
    if (!IsPrintableUtf8(value)) return std::string(option) + " needs UTF-8 text without control characters";
    return "";
}

// No grouping is demanded, only the characters and the length. The cast matters because isalnum is
// undefined for negative values other than EOF, which a plain char above 0x7F can be.
bool IsUuidText(std::string_view text)
{
    return !text.empty() && text.size() <= MaxUuidLength && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// The page's place: a Unix socket's path, or 127.x.y.z:port (nothing but
// loopback may listen).
std::string ParsePage(std::string_view value, Options& options)
{
    constexpr std::size_t MaxSocketPath = 107; // sun_path holds 108 bytes with the terminating zero
    const std::string_view usage = "--page needs a Unix socket path (with a '/') or 127.x.y.z:port";
    PageAddress page;
    // A slash decides for the socket path, so a socket in the current directory has to be written
    // as ./name.
    if (value.find('/') != std::string_view::npos) {
        if (value.size() > MaxSocketPath || value.find('\0') != std::string_view::npos)
            return "--page needs a socket path of up to 107 bytes";
        page.Path = value;
    } else {
        const auto colon = value.rfind(':');
        if (colon == std::string_view::npos) return std::string(usage);
        page.Host = value.substr(0, colon);
        const auto port = ParseNumber(value.substr(colon + 1), 1, 65535);
        in_addr host{};
        if (!port || inet_pton(AF_INET, page.Host.c_str(), &host) != 1) return std::string(usage);
        if ((ntohl(host.s_addr) >> 24) != 127) return "--page listens on loopback only (127.x.y.z:port)";
        page.Port = static_cast<std::uint16_t>(*port);
    }
    // Reached only when the checks have passed, so a refused value leaves options.Page as it was.
    options.Page = std::move(page);
    return "";
}

// Stores one option's value; returns an error text or an empty one.
std::string Apply(Options& options, OptionId option, std::string_view value)
{
    // Several cases store the value first and check it afterwards, so after an error a field can
    // hold refused text or a filler. Callers therefore have to look at Error before they use
    // Values.
    switch (option) {
    case OptionId::Address:
        options.Address = value;
        return IsIpv4(options.Address) ? "" : "--address needs an IPv4 address";
    case OptionId::Port: {
        const auto port = ParseNumber(value, 1, 65535);
        if (!port) return "--port needs a number from 1 to 65535";
        options.Port = static_cast<std::uint16_t>(*port);
        return "";
    }
    case OptionId::Key:
        if (value.empty() || value.size() > MaxKeyLength) return "--key needs 1 to 64 characters";
        options.PairingKey = std::string(value);
        return "";
    case OptionId::Status:
        // A refused value leaves FixedStatus empty; only the returned text makes it an error.
        options.Mode.FixedStatus = ParseNumber(value, 100, 999);
        return options.Mode.FixedStatus ? "" : "--status needs a number from 100 to 999";
    case OptionId::Delay: {
        const auto delay = ParseNumber(value, 0, MaxDelayMs);
        // The 0 merely fills the field when the number was refused; a valid --delay 0 is told
        // apart by the optional, not by the value.
        options.DelayMs = delay.value_or(0);
        return delay ? "" : "--delay needs milliseconds from 0 to 600000";
    }
    case OptionId::IdleLimit: {
        const auto limit = ParseNumber(value, 1, MaxDelayMs);
        options.IdleLimitMs = limit.value_or(0);
        return limit ? "" : "--idle-limit needs milliseconds from 1 to 600000";
    }
    case OptionId::RequestLimit: {
        const auto limit = ParseNumber(value, 1, MaxDelayMs);
        options.RequestLimitMs = limit.value_or(0);
        return limit ? "" : "--request-limit needs milliseconds from 1 to 600000";
    }
    case OptionId::Silent:
        options.Mode.Silent = true;
        return "";
    case OptionId::Close:
        options.Mode.CloseOnly = true;
        return "";
    case OptionId::Record:
        options.RecordPath = value;
        return value.empty() ? "--record needs a file name" : "";
    case OptionId::StateFile:
        options.StateFilePath = value;
        return value.empty() ? "--state-file needs a file name" : "";
    case OptionId::Ssdp:
        options.Ssdp = true;
        return "";
    case OptionId::SsdpAnswers: {
        const auto* found = std::find_if(WaysNames.begin(), WaysNames.end(),
                                         [value](const WaysName& ways) { return ways.Name == value; });
        if (found == WaysNames.end()) return "--ssdp-answers needs multicast, broadcast or both";
        options.SsdpAnswers = found->Ways;
        return "";
    }
    case OptionId::SsdpDelayMax: {
        const auto delay = ParseNumber(value, 0, 5000);
        options.SsdpDelayMaxMs = delay.value_or(0);
        return delay ? "" : "--ssdp-delay-max needs milliseconds from 0 to 5000";
    }
    case OptionId::Name:
        options.Name = std::string(value);
        return CheckText("--name", value);
    case OptionId::Model:
        options.Model = value;
        return CheckText("--model", value);
    case OptionId::Uuid:
        options.Uuid = std::string(value);
        return IsUuidText(value) ? "" : "--uuid needs 1 to 64 letters, digits or '-'";
    case OptionId::Page:
        return ParsePage(value, options);
    case OptionId::Help:
        options.Help = true;
        return "";
    case OptionId::Version:
        options.Version = true;
        return "";
    }
    // Each enumerator returns inside the switch, and with no default a compiler can warn when a
    // new OptionId has no case. This line only gives the remaining path a value to return.
    return "";
}

} // namespace

// Stops at the first error and returns what was gathered until then together with the text. An
// option may be repeated, and the last value wins. --help and --version only set their flags:
// later arguments are still parsed, so an error after --help is still reported.
ParsedOptions ParseOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inlineValue;
        // Only the first '=' splits, so --name=a=b gives the value a=b. The value is taken before
        // the name is shortened, since both are cut from the same view.
        if (const auto equals = name.find('='); equals != std::string_view::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto* info = std::find_if(KnownOptions.begin(), KnownOptions.end(),
                                        [name](const OptionInfo& option) { return option.Name == name; });
        if (info == KnownOptions.end()) {
            parsed.Error = "unknown option " + std::string(args[i]);
            return parsed;
        }
        if (!info->TakesValue && inlineValue) {
            parsed.Error = std::string(name) + " takes no value";
            return parsed;
        }
        std::string_view value;
        if (info->TakesValue) {
            // --key= passes this test with an empty value, which Apply then refuses; a bare --key
            // as the last argument fails here.
            if (!inlineValue && i + 1 == args.size()) {
                parsed.Error = std::string(name) + " needs a value";
                return parsed;
            }
            // Advancing i consumes the next argument whatever it looks like, so --key --silent
            // sets the key to "--silent" and the loop does not see it as an option.
            value = inlineValue ? *inlineValue : args[++i];
        }
        parsed.Error = Apply(parsed.Values, info->Id, value);
        if (!parsed.Error.empty()) return parsed;
    }
    return parsed;
}

std::string FriendlyName(const Options& options)
{
    return options.Name.value_or("tvsim " + options.Address);
}

std::string_view UsageText()
{
    return Usage;
}

std::string_view VersionText()
{
    return "tvsim " TVSIM_VERSION "\n";
}

} // namespace tvsim
