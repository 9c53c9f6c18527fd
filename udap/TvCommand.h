// One command of the remote as the link takes it, and the television it goes to.
#pragma once

#include <cstdint>
#include <string>

#include "udap/CommandKind.h"

namespace brisvane {

struct TvCommand {
    std::int32_t Code = 0; // key code for Key; drag mode on when not 0 for Drag
    CommandKind Kind = CommandKind::Key;
    std::int32_t X = 0; // the move of a Move
    std::int32_t Y = 0;
    friend bool operator==(const TvCommand&, const TvCommand&) = default;
};

// Where a command goes and how the link pairs there. Texts are 8-bit, used as typed.
struct TvTarget {
    std::string IpAddress;  // goes verbatim into the request URL and Host header
    std::string PairingKey; // goes verbatim into the pairing hello
};

} // namespace brisvane
