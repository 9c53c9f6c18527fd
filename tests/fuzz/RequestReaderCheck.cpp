// tvsim's HTTP request reader under arbitrary bytes cut at arbitrary points:
// whatever the cuts, it must reach the same verdict on the same request, keep
// its bounds, and call a request complete only when its head was read and its
// body has exactly the length the head announced.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "tools/tvsim/Http.h"

namespace brisvane::fuzz {
namespace {

using tvsim::RequestReader;
using Progress = RequestReader::Progress;

constexpr std::size_t RawLimit = RequestReader::MaxHead + RequestReader::MaxBody;
// Byte by byte costs a call per byte: only for inputs up to this size.
constexpr std::size_t ByteByByteLimit = 4096;

struct Verdict {
    Progress State = Progress::NeedMore;
    tvsim::HttpRequest Request;
    std::string Error;
};

bool SameRequest(const tvsim::HttpRequest& a, const tvsim::HttpRequest& b)
{
    return a.Method == b.Method && a.Path == b.Path && a.Version == b.Version && a.Headers == b.Headers &&
           a.Body == b.Body;
}

// The offset just past the empty line that ends the head, found on its own.
std::size_t HeadEnd(std::string_view raw)
{
    const std::size_t bare = raw.find("\n\n");
    const std::size_t crlf = raw.find("\n\r\n");
    if (bare == std::string_view::npos && crlf == std::string_view::npos) return std::string_view::npos;
    if (crlf == std::string_view::npos || (bare != std::string_view::npos && bare < crlf)) return bare + 2;
    return crlf + 3;
}

// Checks that hold after every step; `taken` is every byte fed so far.
std::string CheckState(const RequestReader& reader, std::string_view taken)
{
    const std::string& raw = reader.Raw();
    if (raw.size() > RawLimit) return "Raw holds " + std::to_string(raw.size()) + " bytes, more than MaxHead+MaxBody";
    if (taken.substr(0, raw.size()) != raw) return "Raw is not the bytes fed, in order";
    switch (reader.State()) {
    case Progress::NeedMore:
        if (raw.size() != taken.size()) return "bytes lost before a decision";
        if (!reader.Error().empty()) return "an error without a verdict";
        return {};
    case Progress::Bad:
        if (reader.Error().empty()) return "Bad without an error";
        return {};
    case Progress::Complete:
        break;
    }
    const tvsim::HttpRequest& request = reader.Request();
    if (!reader.Error().empty()) return "Complete with an error";
    if (request.Method.empty() || request.Path.empty()) return "Complete without a request line";
    if (request.Version != "HTTP/1.1" && request.Version != "HTTP/1.0")
        return "Complete with version " + request.Version;
    if (raw.rfind(request.Method + " " + request.Path + " " + request.Version, 0) != 0)
        return "the request line is not where Raw starts";
    std::size_t declared = 0;
    if (const std::string* length = request.Header("Content-Length")) declared = std::stoull(*length);
    if (request.Body.size() != declared) return "the body's length is not the Content-Length";
    if (declared > RequestReader::MaxBody) return "a body longer than MaxBody";
    const std::size_t headEnd = HeadEnd(raw);
    if (headEnd == std::string::npos || headEnd > RequestReader::MaxHead) return "Complete without a bounded head";
    if (raw.compare(headEnd, declared, request.Body) != 0) return "the body is not the bytes after the head";
    return {};
}

// Feeds `request` in pieces of the given sizes (cycling; all at once when
// none), then once more after the end. Reports the first broken rule.
Verdict Run(std::string_view request, const std::vector<std::size_t>& pieces, std::string& complaint)
{
    RequestReader reader;
    std::size_t at = 0;
    for (std::size_t turn = 0; at < request.size(); ++turn) {
        const std::size_t want = pieces.empty() ? request.size() : pieces[turn % pieces.size()];
        const std::string_view piece = request.substr(at, want);
        const Progress before = reader.State();
        const std::string rawBefore = before == Progress::NeedMore ? std::string() : reader.Raw();
        const Progress returned = reader.Feed(piece);
        at += piece.size();
        if (returned != reader.State())
            complaint = "Feed returned another state than State()";
        else if (before != Progress::NeedMore && (reader.State() != before || reader.Raw() != rawBefore))
            complaint = "changed after its verdict";
        else
            complaint = CheckState(reader, request.substr(0, at));
        if (!complaint.empty()) break;
    }
    return {reader.State(), reader.Request(), reader.Error()};
}

std::string Name(Progress progress)
{
    switch (progress) {
    case Progress::NeedMore:
        return "NeedMore";
    case Progress::Complete:
        return "Complete";
    case Progress::Bad:
        return "Bad";
    }
    return "?";
}

std::string Compare(const char* how, const Verdict& whole, const Verdict& other)
{
    if (whole.State != other.State)
        return std::string("verdict differs ") + how + ": " + Name(whole.State) + " vs " + Name(other.State) + " (" +
               whole.Error + " | " + other.Error + ")";
    if (whole.State == Progress::Complete && !SameRequest(whole.Request, other.Request))
        return std::string("request differs ") + how;
    if (whole.State == Progress::Bad && whole.Error != other.Error)
        return std::string("error differs ") + how + ": " + whole.Error + " | " + other.Error;
    return {};
}

} // namespace

std::string CheckRequestReader(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    const std::size_t cutCount = data[0] & 0x07;
    const std::size_t padding = (std::size_t{data[0]} >> 3) * 4096;
    std::size_t at = 1;
    std::vector<std::size_t> pieces;
    for (; pieces.size() < cutCount && at < size; ++at) pieces.push_back(std::size_t{data[at]} + 1);
    std::string request(reinterpret_cast<const char*>(data + at), size - at);
    request.append(padding, 'x'); // long heads and bodies without long inputs

    std::string complaint;
    const Verdict whole = Run(request, {}, complaint);
    if (!complaint.empty()) return "whole: " + complaint;
    const Verdict cut = Run(request, pieces, complaint);
    if (!complaint.empty()) return "in pieces: " + complaint;
    if (std::string differs = Compare("in pieces", whole, cut); !differs.empty()) return differs;
    if (request.size() <= ByteByByteLimit) {
        const Verdict bytes = Run(request, {1}, complaint);
        if (!complaint.empty()) return "byte by byte: " + complaint;
        if (std::string differs = Compare("byte by byte", whole, bytes); !differs.empty()) return differs;
    }
    return {};
}

} // namespace brisvane::fuzz
