// The command line of tvsim.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/tvsim/RequestHandling.h"
#include "tools/tvsim/Ssdp.h"

namespace tvsim {

// Where the set's page is served (--page): a Unix socket when Path is set,
// else a loopback address and port.
struct PageAddress {
    std::string Path;
    std::string Host;
    std::uint16_t Port = 0;
};

struct Options {
    std::string Address = "127.0.0.1";
    std::uint16_t Port = 8080;
    std::optional<std::string> PairingKey; // six random digits when not given
    AnswerMode Mode;
    int DelayMs = 0;
    int IdleLimitMs = 30000;    // a connection without a byte from its client this long is closed
    int RequestLimitMs = 10000; // a request not complete this long after the connection is closed
    std::string RecordPath;
    std::string StateFilePath;
    bool Ssdp = false;                             // answer SSDP searches (off: a set on a user's network stays quiet)
    AnsweredWays SsdpAnswers = AnsweredWays::Both; // which searches --ssdp answers
    int SsdpDelayMaxMs = 5000;                     // upper bound of the random wait before an answer
    std::optional<std::string> Uuid;               // derived from address and port when not given
    std::optional<std::string> Name;               // "tvsim <address>" when not given
    std::string Model = "tvsim";
    std::optional<PageAddress> Page; // no page when not given
    bool Help = false;
    bool Version = false;
};

// The friendly name the set announces.
std::string FriendlyName(const Options& options);

struct ParsedOptions {
    Options Values;
    std::string Error; // empty when the command line was understood
};

// `args` without the program name. Accepts "--name value" and "--name=value".
ParsedOptions ParseOptions(std::span<const std::string_view> args);

std::string_view UsageText();
// "tvsim <version>" and a line end: what --version prints.
std::string_view VersionText();

} // namespace tvsim
