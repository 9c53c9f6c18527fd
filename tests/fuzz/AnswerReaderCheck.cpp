// The answer reader under arbitrary bytes cut at arbitrary points: it must
// judge every answer the same way however the bytes arrive, never take more
// than it is given, and never be both successful and failing.
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "net/AnswerReader.h"

namespace brisvane::fuzz {
namespace {

// Splits a fuzz input into reading instructions and an answer, then runs a fresh reader over that
// answer three times: whole, in the chosen pieces and byte by byte. Each run checks the reader's
// rules after every step and stops at the first one broken. The three end states are compared
// last, so a difference is reported only between runs that kept the rules. An empty string means
// that nothing was broken.
struct Verdict {
    std::size_t Consumed = 0;
    bool Done = false;
    bool Succeeded = false;
    bool Draining = false;
    int Status = -1;

    bool operator==(const Verdict&) const = default;
};

Verdict VerdictOf(const AnswerReader& reader, std::size_t consumed)
{
    return {consumed, reader.Done(), reader.Succeeded(), reader.DrainingFailure(), reader.Status()};
}

// Checks that hold after every step.
std::string CheckState(const AnswerReader& reader)
{
    if (reader.Succeeded() && reader.DrainingFailure()) return "both succeeded and draining a failure";
    if (reader.Succeeded() && (reader.Status() < 200 || reader.Status() > 299)) return "success without a 2xx status";
    if (reader.Status() < -1 || reader.Status() > 999999) return "status out of range";
    return {};
}

// Feeds the answer in pieces of the given sizes (cycling through them) and
// ends the stream when asked. Reports the first broken rule in `complaint`.
Verdict Run(std::string_view answer, const std::vector<std::size_t>& pieces, bool endOfStream, std::string& complaint)
{
    AnswerReader reader;
    std::size_t consumed = 0;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < answer.size(); ++turn) {
        // With no sizes the whole answer goes in as one piece. Otherwise sizes 4 and 8 cut 20
        // bytes into 4, 8, 4 and 4: substr shortens the last piece to what is left.
        const std::size_t want = pieces.empty() ? answer.size() : pieces[turn % pieces.size()];
        const std::string_view piece = answer.substr(at, want);
        const bool doneBefore = reader.Done();
        const bool succeededBefore = reader.Succeeded();
        const std::size_t used = reader.Feed(piece);
        // Moves on by the bytes offered, not those taken, so the pieces after the end of the
        // answer are still fed and must be refused. Only bytes taken count in consumed.
        at += piece.size();
        consumed += used;

        if (used > piece.size())
            complaint = "consumed more than fed";
        else if (used < piece.size() && !reader.Done())
            complaint = "left bytes unread before the end of the answer";
        else if (doneBefore && used != 0)
            complaint = "took bytes after the answer was judged";
        else if (doneBefore && reader.Succeeded() != succeededBefore)
            complaint = "changed its verdict after judging";
        else
            complaint = CheckState(reader);
        // Returning here keeps the first complaint, which the next turn would overwrite.
        if (!complaint.empty()) return VerdictOf(reader, consumed);
    }
    if (endOfStream) {
        const bool doneBefore = reader.Done();
        const bool succeededBefore = reader.Succeeded();
        reader.EndOfStream();
        if (!reader.Done())
            complaint = "not judged after the end of the stream";
        else if (doneBefore && reader.Succeeded() != succeededBefore)
            complaint = "end of stream changed a verdict";
        else
            complaint = CheckState(reader);
    }
    return VerdictOf(reader, consumed);
}

std::string Describe(const char* what, const Verdict& a, const Verdict& b)
{
    auto one = [](const Verdict& v) {
        return "{consumed " + std::to_string(v.Consumed) + ", done " + std::to_string(v.Done) + ", ok " +
               std::to_string(v.Succeeded) + ", draining " + std::to_string(v.Draining) + ", status " +
               std::to_string(v.Status) + "}";
    };
    return std::string(what) + ": " + one(a) + " vs " + one(b);
}

} // namespace

std::string CheckAnswerReader(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    const bool endOfStream = (data[0] & 0x08) != 0;
    const std::size_t cutCount = data[0] & 0x07;
    std::size_t at = 1;
    std::vector<std::size_t> pieces;
    // Adding 1 keeps every piece at least one byte long; with only empty pieces, Run would never
    // advance. The start 0A 03 07 gives an end of stream (bit 0x08), two sizes (the low three
    // bits), and pieces of 4 and 8 bytes. If the input ends early, fewer sizes are kept and the
    // answer is empty.
    for (; pieces.size() < cutCount && at < size; ++at) pieces.push_back(std::size_t{data[at]} + 1);
    const std::string_view answer(reinterpret_cast<const char*>(data + at), size - at);

    std::string complaint;
    const Verdict whole = Run(answer, {}, endOfStream, complaint);
    if (!complaint.empty()) return "whole: " + complaint;
    const Verdict cut = Run(answer, pieces, endOfStream, complaint);
    if (!complaint.empty()) return "in pieces: " + complaint;
    const Verdict bytes = Run(answer, {1}, endOfStream, complaint);
    if (!complaint.empty()) return "byte by byte: " + complaint;

    // Consumed is compared too, so the runs must agree on where the answer ends as well as on its
    // outcome.
    if (!(whole == cut)) return Describe("verdict depends on the cut points", whole, cut);
    if (!(whole == bytes)) return Describe("verdict differs byte by byte", whole, bytes);
    return {};
}

} // namespace brisvane::fuzz
