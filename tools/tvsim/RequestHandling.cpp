/*
 * Turns a request, readable or not, into an Outcome and turns Outcomes into text. HandleRequest
 * serves a GET from the description alone, and decodes a POST before TvState::Apply acts on it;
 * HandleUnreadable covers input that never became a request. When a test mode is set, both leave
 * through FixedAnswer before the television is reached. Nothing here does input or output or keeps
 * data between calls, so the caller counts, logs and sends.
 */
#include "tools/tvsim/RequestHandling.h"

#include "tools/tvsim/Envelope.h"
#include "tools/tvsim/LogText.h"
#include "tools/tvsim/Ssdp.h"

namespace tvsim {
namespace {

// Applies the test modes to an outcome that the normal set would give.
Outcome Shape(Outcome outcome, const AnswerMode& mode)
{
    // Silent wins when both flags are set. Status and Note are emptied because no answer leaves; a
    // fixed status alone passes through unchanged.
    if (mode.Silent || mode.CloseOnly) {
        outcome.Reply = mode.Silent ? ReplyKind::Silent : ReplyKind::Close;
        outcome.Status = 0;
        outcome.Note.clear();
    }
    return outcome;
}

bool IsTestMode(const AnswerMode& mode)
{
    return mode.Silent || mode.CloseOnly || mode.FixedStatus.has_value();
}

Outcome FixedAnswer(std::string what, const AnswerMode& mode)
{
    // The fallback 0 is used only when Silent or CloseOnly led here, and Shape then sets Status to
    // 0 anyway.
    Outcome outcome{std::move(what), mode.FixedStatus.value_or(0), "fixed answer", ReplyKind::Answer, {}};
    return Shape(std::move(outcome), mode);
}

Outcome ServeDocument(const HttpRequest& request, std::string_view description)
{
    const std::string what = "GET " + request.Path;
    if (request.Path != DescriptionPath) return Outcome{what, 404, "no such document", ReplyKind::Answer, {}};
    return Outcome{what, 200, "device description", ReplyKind::Answer, std::string(description)};
}

} // namespace

Outcome HandleRequest(TvState& tv, const HttpRequest& request, std::string_view client, const AnswerMode& mode,
                      std::string_view description)
{
    if (request.Method == "GET") {
        if (IsTestMode(mode)) return FixedAnswer("GET " + request.Path, mode);
        return ServeDocument(request, description);
    }
    DecodedEnvelope decoded;
    if (request.Method != "POST")
        decoded.Error = "method " + request.Method + " is not allowed";
    else
        decoded = DecodeEnvelope(request.Path, request.Body);

    // Decoding comes before the test-mode check so that the log can still describe a request that
    // is then not applied.
    const std::string what = decoded.Request ? Describe(*decoded.Request) : request.Method + " " + request.Path;
    // In the test modes the set only listens: its state stays as it was.
    if (IsTestMode(mode)) return FixedAnswer(what, mode);
    if (!decoded.Request) return Outcome{what, 400, decoded.Error, ReplyKind::Answer, {}};
    Answer answer = tv.Apply(*decoded.Request, client);
    return Outcome{what, answer.Status, std::move(answer.Note), ReplyKind::Answer, {}};
}

Outcome HandleUnreadable(std::string_view error, const AnswerMode& mode)
{
    if (IsTestMode(mode)) return FixedAnswer("unreadable request", mode);
    return Outcome{"unreadable request", 400, std::string(error), ReplyKind::Answer, {}};
}

std::string LogLine(std::string_view prefix, std::uint64_t number, const Outcome& outcome, const TvState& tv)
{
    // What and Note may quote the request (its path, a key, a name): escaped.
    const std::string note = LogText(outcome.Note);
    std::string line = std::string(prefix) + " #" + std::to_string(number) + " " + LogText(outcome.What);
    switch (outcome.Reply) {
    case ReplyKind::Silent:
        line += ": no answer (silent)";
        break;
    case ReplyKind::Close:
        line += ": closed without answer";
        if (!note.empty()) line += " (" + note + ")";
        break;
    case ReplyKind::Answer:
        // Only a status other than 200 is spelled out: 400 with the note "x" adds ": 400", the
        // reason phrase and ", x", while 200 with that note adds just ": x".
        if (outcome.Status != 200) {
            line += ": " + std::to_string(outcome.Status) + " " + std::string(ReasonPhrase(outcome.Status));
            if (!note.empty()) line += ", " + note;
        } else if (!note.empty()) {
            line += ": " + note;
        }
        break;
    }
    return line + " -> " + tv.Summary();
}

std::string StateFile(const TvState& tv, std::uint64_t requests, int lastStatus)
{
    return tv.StateFileText() + "requests=" + std::to_string(requests) + "\n" +
           "last_status=" + std::to_string(lastStatus) + "\n";
}

std::string RecordFrame(std::uint64_t number, std::int64_t msSinceStart, std::string_view raw)
{
    // The byte count lets a reader step over raw bytes that contain newlines or "===" themselves:
    // 5 bytes at 1500 ms as request 2 start with "=== 2 1500 5".
    std::string frame =
        "=== " + std::to_string(number) + " " + std::to_string(msSinceStart) + " " + std::to_string(raw.size()) + "\n";
    frame.append(raw);
    frame += "\n";
    return frame;
}

} // namespace tvsim
