/*
 * Reads one HTTP request from bytes that arrive in pieces, and builds the answers as text. Feed
 * gathers the bytes in raw_ until FindHeadEnd sees the empty line, has ParseHead fill request_ and
 * bodyLength_, then lets TakeBody wait for the rest of the body. progress_ carries the state
 * between calls: once it is Complete or Bad, later calls to Feed change nothing. BuildAnswer and
 * BuildDocumentAnswer share no state with the reader and announce that the connection closes.
 */
#include "tools/tvsim/Http.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "tools/tvsim/HeaderText.h"

namespace tvsim {
namespace {

struct Reason {
    int Status;
    std::string_view Phrase;
};

constexpr std::array Reasons{
    Reason{100, "Continue"},
    Reason{200, "OK"},
    Reason{201, "Created"},
    Reason{202, "Accepted"},
    Reason{204, "No Content"},
    Reason{301, "Moved Permanently"},
    Reason{302, "Found"},
    Reason{304, "Not Modified"},
    Reason{400, "Bad Request"},
    Reason{401, "Unauthorized"},
    Reason{403, "Forbidden"},
    Reason{404, "Not Found"},
    Reason{405, "Method Not Allowed"},
    Reason{407, "Proxy Authentication Required"},
    Reason{408, "Request Timeout"},
    Reason{413, "Content Too Large"},
    Reason{431, "Request Header Fields Too Large"},
    Reason{500, "Internal Server Error"},
    Reason{503, "Service Unavailable"},
};

// Offset just past the empty line that ends the head, or npos. Lines may end
// in CR LF or in a bare LF. The search starts at `from` and moves `from` to
// where the next search, with more bytes, has to begin: only the last two
// bytes can still start the end of the head.
std::size_t FindHeadEnd(std::string_view raw, std::size_t& from)
{
    for (std::size_t lf = raw.find('\n', from); lf != std::string_view::npos; lf = raw.find('\n', lf + 1)) {
        if (lf + 1 < raw.size() && raw[lf + 1] == '\n') return lf + 2;
        if (lf + 2 < raw.size() && raw[lf + 1] == '\r' && raw[lf + 2] == '\n') return lf + 3;
    }
    // With 40 bytes ending in LF CR, `from` becomes 38, the place of that LF. If the next byte is
    // LF, the search starts there and returns 41.
    from = raw.size() < 2 ? 0 : raw.size() - 2;
    return std::string_view::npos;
}

// Refuses empty text and blanks or control characters anywhere in it, so "Host " before a colon is
// no valid header name.
bool IsToken(std::string_view text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c));
    });
}

} // namespace

// Strips the line ends and drops empty lines at the end: "A\r\n\r\n" gives just "A". The views
// point into `head`, whose bytes must outlive them.
std::vector<std::string_view> SplitLines(std::string_view head)
{
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const auto lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        head.remove_prefix(lf + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Gives the first match when a header is repeated. The pointer leads into Headers and is valid
// only while that list is unchanged.
const std::string* HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (EqualsNoCase(key, name)) return &value;
    return nullptr;
}

RequestReader::Progress RequestReader::Fail(std::string error)
{
    error_ = std::move(error);
    progress_ = Progress::Bad;
    return progress_;
}

RequestReader::Progress RequestReader::Feed(std::string_view bytes)
{
    if (progress_ != Progress::NeedMore) return progress_;
    // One request never needs more; bytes sent with it beyond that are not
    // kept, so that a client cannot make the set (or its record) hold more.
    raw_.append(bytes.substr(0, MaxHead + MaxBody - raw_.size()));
    // Zero means the head has not been accepted yet. A real head end is at least 2, so the head is
    // parsed once.
    if (bodyStart_ == 0) {
        const std::size_t headEnd = FindHeadEnd(raw_, headScan_);
        const bool found = headEnd != std::string::npos;
        // Without a head end, all the bytes so far count as head; with one, body bytes that came
        // along are left out. The limit thus doesn't depend on how the bytes were split.
        if ((found ? headEnd : raw_.size()) > MaxHead)
            return Fail("request head longer than " + std::to_string(MaxHead) + " bytes");
        if (!found) return progress_;
        if (ParseHead(std::string_view(raw_).substr(0, headEnd)) == Progress::Bad) return progress_;
        bodyStart_ = headEnd;
    }
    return TakeBody();
}

// Returns the unchanged progress_ on success, since the body may still be missing; only Bad stops
// Feed from going on to TakeBody.
RequestReader::Progress RequestReader::ParseHead(std::string_view head)
{
    const std::vector<std::string_view> lines = SplitLines(head);
    if (lines.empty()) return Fail("empty request line");

    std::array<std::string_view, 3> words{};
    std::string_view rest = lines.front();
    // Splits at single spaces. "GET /a b HTTP/1.1" leaves "HTTP/1.1" in `rest` and is refused; a
    // double space makes an empty word, which fails too.
    for (std::string_view& word : words) {
        const auto space = rest.find(' ');
        word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    if (!rest.empty() || !IsToken(words[0]) || !IsToken(words[1]) || (words[2] != "HTTP/1.1" && words[2] != "HTTP/1.0"))
        return Fail("malformed request line");
    request_.Method = words[0];
    request_.Path = words[1];
    request_.Version = words[2];

    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const auto colon = line->find(':');
        const std::string_view name = line->substr(0, colon);
        // A folded line, which starts with a blank, is refused as well: it has no colon, or its
        // name begins with that blank.
        if (colon == std::string_view::npos || !IsToken(name)) return Fail("malformed header line");
        request_.Headers.emplace_back(name, Trim(line->substr(colon + 1)));
    }

    // The body's length is taken from Content-Length alone, so a chunked body could not be
    // delimited.
    if (request_.Header("Transfer-Encoding") != nullptr) return Fail("transfer codings are not supported");
    const std::string* length = nullptr;
    for (const auto& [name, value] : request_.Headers) {
        if (!EqualsNoCase(name, "Content-Length")) continue;
        // Repeats are allowed if their text is identical; "5" and "05" conflict although the
        // numbers are equal.
        if (length != nullptr && *length != value) return Fail("conflicting Content-Length headers");
        length = &value;
    }
    if (length != nullptr) {
        // Parsed unsigned and in 64 bits: "-1" is no number here, and a huge value fails as out of
        // range or against MaxBody before the cast could shorten it.
        std::uint64_t parsed = 0;
        const char* end = length->data() + length->size();
        const auto [stop, error] = std::from_chars(length->data(), end, parsed);
        if (length->empty() || error != std::errc{} || stop != end) return Fail("Content-Length is not a number");
        if (parsed > MaxBody) return Fail("body longer than " + std::to_string(MaxBody) + " bytes");
        bodyLength_ = static_cast<std::size_t>(parsed);
    }
    return progress_;
}

RequestReader::Progress RequestReader::TakeBody()
{
    // The subtraction can't wrap, as bodyStart_ is an offset within raw_. A body of permitted
    // length always fits under Feed's cap, because the head takes at most MaxHead and the body at
    // most MaxBody. Bytes after the body are left out of it.
    if (raw_.size() - bodyStart_ < bodyLength_) return progress_;
    request_.Body = raw_.substr(bodyStart_, bodyLength_);
    progress_ = Progress::Complete;
    return progress_;
}

std::string_view ReasonPhrase(int status)
{
    const auto* found = std::find_if(Reasons.begin(), Reasons.end(),
                                     [status](const Reason& reason) { return reason.Status == status; });
    // A status outside the table still gets a complete status line, such as "HTTP/1.1 299 Status".
    return found == Reasons.end() ? std::string_view("Status") : found->Phrase;
}

std::string BuildAnswer(int status)
{
    const std::string code = std::to_string(status);
    std::string answer = "HTTP/1.1 " + code + " " + std::string(ReasonPhrase(status)) + "\r\n";
    // HTTP allows no body with 1xx, 204 and 304, so these answers end at the empty line and carry
    // no Content-Length.
    const bool hasBody = status >= 200 && status != 204 && status != 304;
    std::string body;
    if (hasBody) {
        body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><envelope><status>" + code + "</status></envelope>";
        answer += "Content-Type: text/xml\r\n";
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    answer += "Connection: close\r\n\r\n";
    return answer + body;
}

// The length is counted in bytes and the document is appended as it stands, so it must already be
// UTF-8 to match the header.
std::string BuildDocumentAnswer(std::string_view document)
{
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                         std::to_string(document.size()) + "\r\nConnection: close\r\n\r\n";
    return answer.append(document);
}

} // namespace tvsim
