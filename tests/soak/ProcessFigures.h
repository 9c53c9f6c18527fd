// What the soak watches of its own process: memory and open handles.
#pragma once

#include <cstdint>

namespace brisvane::soak {

struct ProcessFigures {
    std::uint64_t PrivateBytes = 0; // Windows: private bytes; elsewhere: resident set
    std::uint64_t Handles = 0;      // Windows: handle count (sockets included); elsewhere: open descriptors
};

ProcessFigures MeasureProcess();

// Opens a handle (a descriptor elsewhere) and never closes it: the soak's
// planted handle leak, which the handle check must catch.
void KeepAHandle();

} // namespace brisvane::soak
