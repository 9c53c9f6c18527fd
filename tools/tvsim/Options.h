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
    std::string address = "127.0.0.1";
    std::uint16_t port = 8080;
    std::optional<std::string> pairingKey;  // six random digits when not given
    Behaviour behaviour;
    int delayMs = 0;
    std::string recordPath;
    std::string stateFilePath;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was understood
};

// `args` without the program name. Accepts "--name value" and "--name=value".
ParsedOptions ParseOptions(std::span<const std::string_view> args);

std::string_view UsageText();

}  // namespace tvsim
