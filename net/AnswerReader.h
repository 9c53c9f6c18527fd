// Judges a television's HTTP answer from bytes that arrive in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane {

// How much of a header block a reader takes before the answer fails. A set's
// answer, to a command or for its description, is a status line and a few
// headers; a host that sends header lines or "100 Continue" without end would
// otherwise hold the caller until the whole-answer limit, on every request.
struct AnswerLimits {
    std::size_t MaxHeaderLines = 100; // over the whole answer, interim ones included
    int MaxInterimAnswers = 4;        // "100 Continue" before the answer; -1: any number
};

// Incremental reader of one answer. It keeps no more than one line (capped at
// the line limit) and a few numbers, so any amount of input is safe to feed:
// bodies are counted and dropped as they pass, unless the reader was made to
// keep them, and then never more than its cap.
class AnswerReader {
public:
    // A status or header line may hold at most this many bytes before its line
    // feed, a carriage return counted.
    static constexpr std::size_t MaxLineBytes = 1024;

    // Keeps no body: what a command's answer carries is never used.
    explicit AnswerReader(AnswerLimits limits = {});
    // Keeps the body of a succeeding answer (a fetched document); one of more
    // than maxBodyBytes fails the answer, at the byte that broke the cap or as
    // soon as its announced length or a chunk's size says it will.
    explicit AnswerReader(std::size_t maxBodyBytes, AnswerLimits limits = {});

    // Takes the next bytes of the answer and returns how many of them belong to
    // it; bytes after the end of the answer are left alone.
    std::size_t Feed(std::string_view bytes);

    // The television closed the connection: judges whatever is incomplete.
    void EndOfStream();

    // The answer has been judged and needs no more bytes.
    bool Done() const { return phase_ == Phase::Done; }

    // Done, and the answer counts as success.
    bool Succeeded() const { return phase_ == Phase::Done && !failed_; }

    // A failing answer whose rest is being read before the failure is reported
    // (its waits have their own limit).
    bool DrainingFailure() const { return failed_ && phase_ != Phase::Done; }

    // The status code of the last status line, or -1 before one has been read.
    int Status() const { return status_; }

    // The body kept so far (always empty for a reader that keeps none, and for
    // a failing answer); whole once Succeeded.
    const std::string& Body() const { return body_; }

private:
    enum class Phase {
        StatusLine,
        HeaderLines,
        FixedBody,
        BodyUntilClose,
        ChunkSizeLine,
        ChunkData,
        ChunkDataEnd,
        Done,
    };

    bool InLinePhase() const;
    std::size_t FeedLine(std::string_view bytes);
    std::size_t FeedBody(std::string_view bytes);
    void LineComplete(std::string_view line);
    void StatusLineComplete(std::string_view line);
    void HeaderLineComplete(std::string_view line);
    void HeaderBlockComplete();
    void ChunkSizeLineComplete(std::string_view line);
    bool BodyWouldOverflow(std::uint64_t more) const;
    std::size_t KeepBody(std::string_view bytes);
    void Fail();    // the answer fails; the rest of it is still read
    void FailNow(); // the answer fails and nothing more of it is read

    Phase phase_ = Phase::StatusLine;
    bool failed_ = false;
    std::string line_; // the line being read, never more than MaxLineBytes
    int status_ = -1;
    bool hasLocation_ = false;
    bool hasContentLength_ = false;
    bool chunked_ = false;
    std::uint64_t contentLength_ = 0;
    std::uint64_t remaining_ = 0; // bytes left of a fixed body or of a chunk
    AnswerLimits limits_;
    std::size_t headerLines_ = 0;
    int interimAnswers_ = 0;
    bool keepBody_ = false;
    std::size_t maxBodyBytes_ = 0;
    std::string body_;
};

} // namespace brisvane
