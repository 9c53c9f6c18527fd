// The answer reader that keeps a body, as a description fetch uses it, under
// arbitrary bytes cut at arbitrary points: the body it keeps never passes the
// cap, a failing answer keeps none, and the verdict and the body are the same
// however the bytes arrive.
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "net/AnswerReader.h"

namespace brisvane::fuzz {
namespace {

// The limits a description fetch sets.
constexpr AnswerLimits FetchLimits{100, 4};

// What one run came to. Bodies are compared in full, although Describe prints only their lengths.
struct Verdict {
    std::size_t Consumed = 0;
    bool Done = false;
    bool Succeeded = false;
    int Status = -1;
    std::string Body;

    bool operator==(const Verdict&) const = default;
};

// Rules that hold at any point of an answer, not just at its end, so Run can ask after each piece.
// Returns the first broken rule, or an empty text.
std::string CheckState(const AnswerReader& reader, std::size_t cap)
{
    if (reader.Body().size() > cap) return "kept a body over the cap";
    if (reader.Done() && !reader.Succeeded() && !reader.Body().empty()) return "a failed answer kept a body";
    if (reader.DrainingFailure() && !reader.Body().empty()) return "a failing answer kept a body";
    if (reader.Succeeded() && (reader.Status() < 200 || reader.Status() > 299)) return "success without a 2xx status";
    return {};
}

// Feeds the answer in pieces whose lengths repeat in turn: with {3, 1}, 8 bytes go in as 3, 1, 3,
// 1. An empty list feeds everything at once. Lengths must be at least 1, or the loop would not
// advance, and complaint must be empty on entry, or nothing is fed.
Verdict Run(std::string_view answer, std::size_t cap, const std::vector<std::size_t>& pieces, bool endOfStream,
            std::string& complaint)
{
    AnswerReader reader(cap, FetchLimits);
    std::size_t consumed = 0;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < answer.size() && complaint.empty(); ++turn) {
        const std::size_t want = pieces.empty() ? answer.size() : pieces[turn % pieces.size()];
        const std::string_view piece = answer.substr(at, want);
        const bool doneBefore = reader.Done();
        const std::size_t kept = reader.Body().size();
        const std::size_t used = reader.Feed(piece);
        // Advances by the whole piece, not by what was used, so feeding goes on after the answer
        // is judged and shows whether the reader still takes bytes. Only the used bytes count as
        // consumed.
        at += piece.size();
        consumed += used;
        if (used > piece.size()) {
            complaint = "consumed more than fed";
        } else if (used < piece.size() && !reader.Done()) {
            complaint = "left bytes unread before the end of the answer";
        } else if (doneBefore && (used != 0 || reader.Body().size() != kept)) {
            complaint = "took bytes after the answer was judged";
        } else if (!reader.Done() && !reader.DrainingFailure() && reader.Body().size() < kept) {
            // A body may shrink only when the answer is judged or has begun to fail, since a
            // failing one drops what it kept.
            complaint = "the body shrank while the answer still succeeds";
        } else {
            complaint = CheckState(reader, cap);
        }
    }
    // Also reached with an empty answer, for which the loop does not run: even no bytes at all
    // must lead to a verdict.
    if (endOfStream && complaint.empty()) {
        reader.EndOfStream();
        if (!reader.Done()) complaint = "not judged after the end of the stream";
        if (complaint.empty()) complaint = CheckState(reader, cap);
    }
    return {consumed, reader.Done(), reader.Succeeded(), reader.Status(), reader.Body()};
}

std::string Describe(const char* what, const Verdict& a, const Verdict& b)
{
    auto one = [](const Verdict& v) {
        return "{consumed " + std::to_string(v.Consumed) + ", done " + std::to_string(v.Done) + ", ok " +
               std::to_string(v.Succeeded) + ", status " + std::to_string(v.Status) + ", body " +
               std::to_string(v.Body.size()) + " bytes}";
    };
    return std::string(what) + ": " + one(a) + " vs " + one(b);
}

} // namespace

// The input starts with two control bytes. In the first, the low three bits count the piece
// lengths that follow, bit 3 asks for an end of stream, and the high four bits are the top of the
// cap, whose low eight bits are the second byte. For example, 0x2A 0x10 means two lengths, an end
// of stream and a cap of 0x210, or 528 bytes.
std::string CheckAnswerReaderBody(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return {};
    const bool endOfStream = (data[0] & 0x08) != 0;
    const std::size_t cutCount = data[0] & 0x07;
    const std::size_t cap = (std::size_t{data[0]} >> 4) << 8 | data[1];
    std::size_t at = 2;
    std::vector<std::size_t> pieces;
    // Adding 1 gives lengths from 1 to 256, never the 0 that would stall Run. If the input ends
    // early, there are fewer lengths and the answer is empty.
    for (; pieces.size() < cutCount && at < size; ++at) pieces.push_back(std::size_t{data[at]} + 1);
    const std::string_view answer(reinterpret_cast<const char*>(data + at), size - at);

    std::string complaint;
    // The uncut run is the reference for the other two. Each run's complaint is returned at once,
    // so the next run starts with an empty one.
    const Verdict whole = Run(answer, cap, {}, endOfStream, complaint);
    if (!complaint.empty()) return "whole: " + complaint;
    const Verdict cut = Run(answer, cap, pieces, endOfStream, complaint);
    if (!complaint.empty()) return "in pieces: " + complaint;
    const Verdict bytes = Run(answer, cap, {1}, endOfStream, complaint);
    if (!complaint.empty()) return "byte by byte: " + complaint;
    if (!(whole == cut)) return Describe("verdict or body depends on the cut points", whole, cut);
    if (!(whole == bytes)) return Describe("verdict or body differs byte by byte", whole, bytes);
    return {};
}

} // namespace brisvane::fuzz
