// The link state shared by the remote's handlers and the command client.
#pragma once

#include <cstdint>

namespace brisvane {

// What the main window's colour says about the link.
enum class LinkColour { Silver, Red };

struct LinkState {
    int ActiveTv = 0;                // 1 or 2; 0 until the first choice of TV
    bool Paired = false;             // true after a pairing hello that succeeded
    std::uint32_t LastMenuKeyTick = 0; // tick of the last menu key, or 0
};

} // namespace brisvane
