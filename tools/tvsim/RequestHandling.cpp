#include "tools/tvsim/RequestHandling.h"

#include "tools/tvsim/Envelope.h"

namespace tvsim {
namespace {

// Applies the test modes to an outcome that the normal set would give.
Outcome Shape(Outcome outcome, const Behaviour& behaviour)
{
    if (behaviour.silent || behaviour.closeOnly) {
        outcome.reply = behaviour.silent ? Reply::Silent : Reply::Close;
        outcome.status = 0;
        outcome.note.clear();
    }
    return outcome;
}

bool TestMode(const Behaviour& behaviour)
{
    return behaviour.silent || behaviour.closeOnly || behaviour.fixedStatus.has_value();
}

Outcome FixedAnswer(std::string what, const Behaviour& behaviour)
{
    Outcome outcome{std::move(what), behaviour.fixedStatus.value_or(0), "fixed answer", Reply::Answer};
    return Shape(std::move(outcome), behaviour);
}

}  // namespace

Outcome HandleRequest(TvState& tv, const HttpRequest& request, std::string_view client,
                      const Behaviour& behaviour)
{
    DecodedEnvelope decoded;
    if (request.method != "POST")
        decoded.error = "method " + request.method + " is not allowed";
    else
        decoded = DecodeEnvelope(request.path, request.body);

    const std::string what = decoded.request ? Describe(*decoded.request)
                                             : request.method + " " + request.path;
    // In the test modes the set only listens: its state stays as it was.
    if (TestMode(behaviour))
        return FixedAnswer(what, behaviour);
    if (!decoded.request)
        return Outcome{what, 400, decoded.error, Reply::Answer};
    Answer answer = tv.Apply(*decoded.request, client);
    return Outcome{what, answer.status, std::move(answer.note), Reply::Answer};
}

Outcome HandleUnreadable(std::string_view error, const Behaviour& behaviour)
{
    if (TestMode(behaviour))
        return FixedAnswer("unreadable request", behaviour);
    return Outcome{"unreadable request", 400, std::string(error), Reply::Answer};
}

std::string LogLine(std::string_view prefix, std::uint64_t number, const Outcome& outcome,
                    const TvState& tv)
{
    std::string line = std::string(prefix) + " #" + std::to_string(number) + " " + outcome.what;
    switch (outcome.reply) {
    case Reply::Silent:
        line += ": no answer (silent)";
        break;
    case Reply::Close:
        line += ": closed without answer";
        if (!outcome.note.empty())
            line += " (" + outcome.note + ")";
        break;
    case Reply::Answer:
        if (outcome.status != 200) {
            line += ": " + std::to_string(outcome.status) + " " + std::string(ReasonPhrase(outcome.status));
            if (!outcome.note.empty())
                line += ", " + outcome.note;
        } else if (!outcome.note.empty()) {
            line += ": " + outcome.note;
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
    std::string frame = "=== " + std::to_string(number) + " " + std::to_string(msSinceStart) + " " +
                        std::to_string(raw.size()) + "\n";
    frame.append(raw);
    frame += "\n";
    return frame;
}

}  // namespace tvsim
