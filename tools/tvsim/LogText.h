// Received bytes as they may appear in a log line: whatever a client or a
// searcher sends, the line stays one line of plain ASCII, so that a request
// can neither forge a line of its own nor drive the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvsim {

// Printable ASCII as it is; a backslash doubled; every other byte (control,
// DEL, non-ASCII) as \xHH in lower case. Beyond `limit` bytes of `received`
// the rest is left out and "..." marks the cut.
std::string LogText(std::string_view received, std::size_t limit = std::string_view::npos);

} // namespace tvsim
