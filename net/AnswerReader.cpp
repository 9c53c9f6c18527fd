#include "net/AnswerReader.h"

#include <algorithm>
#include <limits>

#include "base/AsciiText.h"

namespace brisvane {
namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A run of decimal digits, saturating instead of overflowing; false when the
// text is empty or holds anything else.
bool ParseDecimal(std::string_view text, std::uint64_t& value)
{
    if (text.empty()) return false;
    std::uint64_t result = 0;
    constexpr std::uint64_t cap = std::numeric_limits<std::uint64_t>::max() / 16;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = std::min(cap, result * 10 + static_cast<std::uint64_t>(c - '0'));
    }
    value = result;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = AsciiToLower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// The size at the start of a chunk line, before any extension; false when it
// is missing, malformed or too large to be real.
bool ParseChunkSize(std::string_view line, std::uint64_t& size)
{
    line = Trim(line);
    const std::size_t end = std::min(line.find(';'), line.size());
    const std::string_view digits = Trim(line.substr(0, end));
    if (digits.empty() || digits.size() > 15) return false;
    std::uint64_t result = 0;
    for (const char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        result = result * 16 + static_cast<std::uint64_t>(digit);
    }
    size = result;
    return true;
}

} // namespace

AnswerReader::AnswerReader(AnswerLimits limits) : limits_(limits)
{
    line_.reserve(MaxLineBytes);
}

AnswerReader::AnswerReader(std::size_t maxBodyBytes, AnswerLimits limits) : AnswerReader(limits)
{
    keepBody_ = true;
    maxBodyBytes_ = maxBodyBytes;
}

bool AnswerReader::InLinePhase() const
{
    return phase_ == Phase::StatusLine || phase_ == Phase::HeaderLines || phase_ == Phase::ChunkSizeLine ||
           phase_ == Phase::ChunkDataEnd;
}

std::size_t AnswerReader::Feed(std::string_view bytes)
{
    std::size_t used = 0;
    while (used < bytes.size() && phase_ != Phase::Done) {
        const std::string_view rest = bytes.substr(used);
        used += InLinePhase() ? FeedLine(rest) : FeedBody(rest);
    }
    return used;
}

// Takes bytes up to and including the next line feed; a line that grows past
// the limit fails the answer without being buffered any further.
std::size_t AnswerReader::FeedLine(std::string_view bytes)
{
    const std::size_t feed = bytes.find('\n');
    const std::size_t take = feed == std::string_view::npos ? bytes.size() : feed;
    if (line_.size() + take > MaxLineBytes) {
        // The answer ends at the byte that broke the limit; what follows is not its.
        FailNow();
        return MaxLineBytes - line_.size() + 1;
    }
    line_.append(bytes.substr(0, take));
    if (feed == std::string_view::npos) return take;

    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LineComplete(line);
    line_.clear();
    return take + 1;
}

std::size_t AnswerReader::FeedBody(std::string_view bytes)
{
    if (phase_ == Phase::BodyUntilClose) return KeepBody(bytes);

    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    const std::size_t kept = KeepBody(bytes.substr(0, take));
    if (kept < take) return kept; // over the cap: the answer has ended there
    remaining_ -= take;
    if (remaining_ == 0) phase_ = phase_ == Phase::FixedBody ? Phase::Done : Phase::ChunkDataEnd;
    return take;
}

// Only a succeeding answer's body is kept; a failing one is drained as always.
bool AnswerReader::BodyWouldOverflow(std::uint64_t more) const
{
    return keepBody_ && !failed_ && more > maxBodyBytes_ - body_.size();
}

// Keeps body bytes as they pass and returns how many belong to the answer: all
// of them, or up to the byte that broke the cap.
std::size_t AnswerReader::KeepBody(std::string_view bytes)
{
    if (!keepBody_ || failed_) return bytes.size();
    if (BodyWouldOverflow(bytes.size())) {
        const std::size_t upToTheBreak = maxBodyBytes_ - body_.size() + 1;
        FailNow();
        return upToTheBreak;
    }
    body_.append(bytes);
    return bytes.size();
}

void AnswerReader::LineComplete(std::string_view line)
{
    switch (phase_) {
    case Phase::StatusLine:
        StatusLineComplete(line);
        break;
    case Phase::HeaderLines:
        HeaderLineComplete(line);
        break;
    case Phase::ChunkSizeLine:
        ChunkSizeLineComplete(line);
        break;
    case Phase::ChunkDataEnd:
        phase_ = Phase::ChunkSizeLine;
        break; // the CRLF after a chunk
    default:
        break;
    }
}

// The status code is the second space-separated word; without a number there
// is nothing to judge and the answer fails at once.
void AnswerReader::StatusLineComplete(std::string_view line)
{
    const std::size_t firstSpace = line.find(' ');
    std::uint64_t code = 0;
    if (firstSpace == std::string_view::npos) {
        FailNow();
        return;
    }
    const std::string_view afterVersion = line.substr(firstSpace + 1);
    const std::string_view word = afterVersion.substr(0, afterVersion.find(' '));
    if (!ParseDecimal(word, code)) {
        FailNow();
        return;
    }
    status_ = static_cast<int>(std::min<std::uint64_t>(code, 999999));
    hasLocation_ = false;
    hasContentLength_ = false;
    chunked_ = false;
    contentLength_ = 0;
    phase_ = Phase::HeaderLines;
}

void AnswerReader::HeaderLineComplete(std::string_view line)
{
    if (line.empty()) {
        HeaderBlockComplete();
        return;
    }
    if (++headerLines_ > limits_.MaxHeaderLines) {
        FailNow(); // an endless header block is no answer
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return; // not a header; nothing to learn from it
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));

    if (EqualsNoCase(name, "Location")) {
        hasLocation_ = hasLocation_ || !value.empty();
    } else if (EqualsNoCase(name, "Content-Length")) {
        std::uint64_t length = 0;
        if (!hasContentLength_ && ParseDecimal(value, length)) {
            hasContentLength_ = true;
            contentLength_ = length;
        }
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
        chunked_ = chunked_ || ContainsNoCase(value, "chunked");
    }
}

void AnswerReader::HeaderBlockComplete()
{
    if (status_ == 100) { // an interim answer: the real one follows
        ++interimAnswers_;
        if (limits_.MaxInterimAnswers >= 0 && interimAnswers_ > limits_.MaxInterimAnswers) {
            FailNow(); // an endless run of them is no answer
            return;
        }
        phase_ = Phase::StatusLine;
        return;
    }
    const bool success = status_ >= 200 && status_ <= 299 && !hasLocation_;
    if (!success) Fail();

    // These statuses never carry a body; waiting for one would only stall.
    const bool noBody = status_ == 204 || status_ == 304 || (status_ > 100 && status_ < 200);
    if (noBody) {
        phase_ = Phase::Done;
    } else if (hasContentLength_ && contentLength_ > 0) {
        if (BodyWouldOverflow(contentLength_)) {
            FailNow(); // announced too long: not worth receiving
            return;
        }
        remaining_ = contentLength_;
        phase_ = Phase::FixedBody;
    } else if (chunked_) {
        phase_ = Phase::ChunkSizeLine;
    } else if (!hasContentLength_) {
        phase_ = Phase::BodyUntilClose;
    } else {
        phase_ = Phase::Done; // Content-Length: 0
    }
}

void AnswerReader::ChunkSizeLineComplete(std::string_view line)
{
    std::uint64_t size = 0;
    if (!ParseChunkSize(line, size)) {
        FailNow(); // the body cannot be followed to its end
    } else if (size == 0) {
        phase_ = Phase::Done; // the last chunk; trailers, if any, are not awaited
    } else if (BodyWouldOverflow(size)) {
        FailNow();
    } else {
        remaining_ = size;
        phase_ = Phase::ChunkData;
    }
}

void AnswerReader::EndOfStream()
{
    switch (phase_) {
    case Phase::FixedBody:      // a short body still ends the answer
    case Phase::BodyUntilClose: // the close is the body's end
        phase_ = Phase::Done;
        break;
    case Phase::Done:
        break;
    default: // inside the header block or a chunked body: the answer is incomplete
        FailNow();
        break;
    }
}

// A failing answer's body is nobody's document: none is kept.
void AnswerReader::Fail()
{
    failed_ = true;
    body_.clear();
}

void AnswerReader::FailNow()
{
    Fail();
    phase_ = Phase::Done;
}

} // namespace brisvane
