// The command line of tvsim.
#pragma once

#include "tools/tvsim/RequestHandling.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvsim {

struct Options {
    std::string Address = "127.0.0.1";
    std::uint16_t Port = 8080;
    std::optional<std::string> PairingKey; // six random digits when not given
    AnswerMode Mode;
    int DelayMs = 0;
    std::string RecordPath;
    std::string StateFilePath;
    bool Help = false;
};

struct ParsedOptions {
    Options Values;
    std::string Error; // empty when the command line was understood
};

// `args` without the program name. Accepts "--name value" and "--name=value".
ParsedOptions ParseOptions(std::span<const std::string_view> args);

std::string_view UsageText();

} // namespace tvsim
