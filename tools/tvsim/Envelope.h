// Reads the XML envelope of a request with a real XML parser and checks it
// against the seven requests the television understands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/tvsim/ParsedRequest.h"

namespace tvsim {

struct DecodedEnvelope {
    std::optional<ParsedRequest> Request; // empty when the envelope is refused
    std::string Error;                    // why it was refused
};

// `path` is the request path the envelope was posted to; an envelope posted to
// the wrong path is refused like a malformed one.
DecodedEnvelope DecodeEnvelope(std::string_view path, std::string_view body);

} // namespace tvsim
