// The television's side of one request, from start to log line: decode it, let
// the television act on it (or not, in the answer modes chosen for tests) and
// describe what happened; and the record and state files that keep it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/tvsim/Http.h"
#include "tools/tvsim/TvState.h"

namespace tvsim {

// How every request is answered; chosen on the command line for tests. The
// first that is set wins: silent, close, fixed status, then the normal set.
struct AnswerMode {
    bool Silent = false;            // read the request, never answer
    bool CloseOnly = false;         // read the request, close without answer
    std::optional<int> FixedStatus; // answer this status, change nothing
};

enum class ReplyKind { Answer, Silent, Close };

struct Outcome {
    std::string What; // the request in words
    int Status = 0;   // the answer's status when Reply is Answer
    std::string Note; // what happened, may be empty
    ReplyKind Reply = ReplyKind::Answer;
    std::string Document; // the body of a 200 answer that serves a document
};

// A complete request from `client` (its IP address). A GET of the description
// path serves `description`; it never touches the television's state.
Outcome HandleRequest(TvState& tv, const HttpRequest& request, std::string_view client, const AnswerMode& mode,
                      std::string_view description = {});

// A request that could not be read as HTTP (`error` says why).
Outcome HandleUnreadable(std::string_view error, const AnswerMode& mode);

// "[tvsim 127.0.0.1] #12 key 24 (Vol+) -> power=on volume=31 ...", with what
// the request said (in What and Note) escaped by LogText.
std::string LogLine(std::string_view prefix, std::uint64_t number, const Outcome& outcome, const TvState& tv);

// The state file: the television's key=value lines, the number of requests
// so far and the status of the last answer (0 before the first, or when the
// last request got none).
std::string StateFile(const TvState& tv, std::uint64_t requests, int lastStatus);

// One request in the record file: "=== <n> <ms> <byte count>\n", the raw
// bytes, then "\n".
std::string RecordFrame(std::uint64_t number, std::int64_t msSinceStart, std::string_view raw);

} // namespace tvsim
