// A reader made to keep the body: what it keeps, fed whole, split at every
// byte and one byte at a time, and the cap that fails an answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/AnswerReader.h"

namespace brisvane {
namespace {

// Feeds raw HTTP answers to an AnswerReader and checks its verdict, the body it holds and, in some
// tests, how many bytes it took. The table from Cases() runs through Judge, which feeds a new
// reader, closes the stream if the case asks for it and then reads the state. The feeder handed to
// Judge decides how the bytes are cut, so the same expectations must hold for each way of cutting.
// The later tests run without the table and look at the byte where an answer ends or breaks a
// limit.
enum class Outcome { Succeeds, Fails, NeedsMore };

struct BodyCase {
    const char* Name;
    std::string Bytes;
    bool CloseAfter; // the television closes the connection after these bytes
    // Largest body that still passes: with a cap of 5, five bytes succeed and a sixth fails.
    std::size_t Cap;
    Outcome Expected;
    // Stays empty for a failing answer, even if bytes within the cap came first.
    std::string Body; // what Body() holds afterwards
};

// The chunks of 5 and 6 bytes join to the 11 bytes of "hello world". Caps of 11, 10 and 4 in the
// table therefore let it pass, break on the second chunk and break on the first.
const std::string Chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                            "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n";

// Cases that differ in one field show what that field decides. "some body" is 9 bytes without a
// length: under a cap of 9 it needs more while the connection is open and succeeds once closed,
// and under a cap of 8 it fails without any close.
std::vector<BodyCase> Cases()
{
    return {
        // A body of a fixed length.
        {"fixed, at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 5, Outcome::Succeeds,
         "hello"},
        {"fixed, under the cap", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 64, Outcome::Succeeds,
         "hello"},
        {"fixed, announced over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhello!", false, 5,
         Outcome::Fails, ""},
        {"fixed, announced far over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false, 5,
         Outcome::Fails, ""},
        {"fixed, partly there", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", false, 5, Outcome::NeedsMore, "hel"},
        {"fixed, early close", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, 5, Outcome::Succeeds, "hel"},
        {"length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, 5, Outcome::Succeeds, ""},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", false, 5, Outcome::Succeeds, ""},
        // Chunked bodies: the chunks joined, without sizes or extensions.
        {"chunked, at the cap", Chunked, false, 11, Outcome::Succeeds, "hello world"},
        {"chunked, a chunk over the cap", Chunked, false, 10, Outcome::Fails, ""},
        {"chunked, first chunk over the cap", Chunked, false, 4, Outcome::Fails, ""},
        {"chunked, closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
         true, 64, Outcome::Fails, ""},
        // A body until the close.
        {"until close, closed", "HTTP/1.1 200 OK\r\n\r\nsome body", true, 9, Outcome::Succeeds, "some body"},
        {"until close, still open", "HTTP/1.1 200 OK\r\n\r\nsome body", false, 9, Outcome::NeedsMore, "some body"},
        {"until close, one byte over", "HTTP/1.1 200 OK\r\n\r\nsome body", false, 8, Outcome::Fails, ""},
        // Failing answers keep nothing and are drained as before, cap or not.
        {"404 with a body", "HTTP/1.1 404 N\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'x'), false, 5,
         Outcome::Fails, ""},
        {"200 with Location", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nab", false, 5,
         Outcome::Fails, ""},
        // The interim answer carries no body.
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab", false, 5,
         Outcome::Succeeds, "ab"},
    };
}

using Feeder = std::function<void(AnswerReader&, const std::string&)>;

struct Result {
    Outcome Got;
    std::string Body;
};

// Takes the verdict and the body from the same reader, so a case can't pass with the right outcome
// and the wrong bytes.
Result Judge(const BodyCase& c, const Feeder& feed)
{
    AnswerReader reader(c.Cap);
    feed(reader, c.Bytes);
    if (c.CloseAfter) reader.EndOfStream();
    // Done() has to be asked first: Succeeded() gives only two answers, so an unfinished body such
    // as "hel" of 5 bytes would otherwise never come out as NeedsMore.
    if (!reader.Done()) return {Outcome::NeedsMore, reader.Body()};
    return {reader.Succeeded() ? Outcome::Succeeds : Outcome::Fails, reader.Body()};
}

// Uses EXPECT, so a wrong outcome doesn't hide a wrong body and the remaining cases still run.
void Check(const BodyCase& c, const Result& result, const std::string& how)
{
    EXPECT_EQ(result.Got, c.Expected) << c.Name << " " << how;
    EXPECT_EQ(result.Body, c.Body) << c.Name << " " << how;
}

TEST(AnswerReaderBody, KeptFedWhole)
{
    for (const BodyCase& c : Cases()) {
        Check(c, Judge(c, [](AnswerReader& r, const std::string& b) { r.Feed(b); }), "whole");
    }
}

TEST(AnswerReaderBody, KeptSplitAtEveryByte)
{
    for (const BodyCase& c : Cases()) {
        // Runs up to and including the size, so the first and the last round feed one empty piece,
        // which must change nothing.
        for (std::size_t split = 0; split <= c.Bytes.size(); ++split) {
            const Result result = Judge(c, [split](AnswerReader& r, const std::string& b) {
                const std::size_t used = r.Feed(std::string_view(b).substr(0, split));
                // A smaller count means that the reader ended before the cut. Going on from split
                // would then jump over the bytes it left.
                if (used == split) r.Feed(std::string_view(b).substr(split));
            });
            // Compares by hand instead of through Check, so that a broken case is reported once,
            // at its first bad split, and not again for each later one.
            if (result.Got != c.Expected || result.Body != c.Body) {
                ADD_FAILURE() << c.Name << " split at " << split;
                break;
            }
        }
    }
}

TEST(AnswerReaderBody, KeptOneByteAtATime)
{
    for (const BodyCase& c : Cases()) {
        Check(c,
              Judge(c,
                    [](AnswerReader& r, const std::string& b) {
                        // The counts are ignored on purpose of the loop's simplicity: a reader
                        // that fails early is still offered the remaining bytes and must keep its
                        // verdict. The view points at the loop variable and is valid only during
                        // the call.
                        for (const char byte : b) r.Feed(std::string_view(&byte, 1));
                    }),
              "byte by byte");
    }
}

// The answer ends at the byte that broke the cap, however the bytes were cut,
// and what follows is left alone.
TEST(AnswerReaderBody, TakesABodyOverTheCapOnlyUpToTheByteThatBrokeIt)
{
    // No length is given, so the body would run until the close and only the cap can end it.
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    const std::string body(100, 'b');
    AnswerReader whole(10);
    // Ten bytes fit and the eleventh breaks the cap. It counts as taken: 19 bytes of head and 11
    // of body make 30.
    EXPECT_EQ(whole.Feed(head + body), head.size() + 11);
    EXPECT_TRUE(whole.Done());
    EXPECT_FALSE(whole.Succeeded());
    EXPECT_EQ(whole.Feed("more"), 0u);

    AnswerReader pieces(10);
    // Seven bytes stay under the cap, so the next call takes four of the 93 left, and 7 + 4 is
    // again 11.
    std::size_t used = pieces.Feed(head + body.substr(0, 7));
    used += pieces.Feed(body.substr(7));
    EXPECT_EQ(used, head.size() + 11);
    EXPECT_FALSE(pieces.Succeeded());
    EXPECT_TRUE(pieces.Body().empty());
}

TEST(AnswerReaderBody, LeavesBytesAfterTheAnswerAlone)
{
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab";
    AnswerReader reader(64);
    // The count stops at the second body byte, so a caller can tell where the next answer begins.
    EXPECT_EQ(reader.Feed(answer + "HTTP/1.1 200 OK\r\n\r\ncd"), answer.size());
    EXPECT_TRUE(reader.Succeeded());
    EXPECT_EQ(reader.Body(), "ab");
}

// A reader made without a cap keeps nothing and fails nothing for its size:
// the commands' answers are judged exactly as before.
TEST(AnswerReaderBody, TheDefaultReaderKeepsNoBody)
{
    const std::string piece(64 * 1024, 'b');
    AnswerReader fixed;
    fixed.Feed("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(piece.size() * 4) + "\r\n\r\n");
    // Four pieces of 65536 bytes are exactly the announced 262144, so this answer is complete
    // without a close.
    for (int i = 0; i < 4; ++i) fixed.Feed(piece);
    EXPECT_TRUE(fixed.Succeeded());
    EXPECT_TRUE(fixed.Body().empty());

    AnswerReader untilClose;
    untilClose.Feed("HTTP/1.1 200 OK\r\n\r\n" + piece);
    untilClose.EndOfStream();
    EXPECT_TRUE(untilClose.Succeeded());
    EXPECT_TRUE(untilClose.Body().empty());
}

} // namespace
} // namespace brisvane

namespace brisvane {
namespace {

// Gives each line its own number in the name and leaves out the empty line, so the caller decides
// where the header block ends.
std::string HeaderLines(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "X-Line-" + std::to_string(i) + ": v\r\n";
    return lines;
}

std::string Interims(int count)
{
    std::string answers;
    for (int i = 0; i < count; ++i) answers += "HTTP/1.1 100 Continue\r\n\r\n";
    return answers;
}

TEST(AnswerReaderLimits, HeaderLinesAndInterimAnswersUpToTheLimitsAndNotOneMore)
{
    // Header lines first, then interim answers.
    const AnswerLimits limits{100, 4};
    // Already holds one header line, so HeaderLines(99) brings the total to 100 and
    // HeaderLines(100) to 101. The status line and the empty line are not counted. In the case
    // with an interim answer the sum is 60 + 1 + 40 = 101.
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    const struct {
        const char* Name;
        std::string Bytes;
        bool Succeeds;
    } cases[] = {
        {"100 header lines", ok + HeaderLines(99) + "\r\nab", true},
        {"101 header lines", ok + HeaderLines(100) + "\r\nab", false},
        {"4 interim answers", Interims(4) + ok + "\r\nab", true},
        {"5 interim answers", Interims(5) + ok + "\r\nab", false},
        {"interim answers' header lines count too",
         "HTTP/1.1 100 Continue\r\n" + HeaderLines(60) + "\r\n" + ok + HeaderLines(40) + "\r\nab", false},
        {"an endless header block", ok + HeaderLines(100000), false},
        {"an endless run of interim answers", Interims(100000), false},
    };
    for (const auto& c : cases) {
        // The cap of 64 is far above the two body bytes, so a failure here can only come from the
        // limits.
        AnswerReader reader(64, limits);
        const std::size_t used = reader.Feed(c.Bytes);
        EXPECT_TRUE(reader.Done()) << c.Name;
        EXPECT_EQ(reader.Succeeded(), c.Succeeds) << c.Name;
        EXPECT_EQ(reader.Body(), c.Succeeds ? "ab" : "") << c.Name;
        if (!c.Succeeds) {
            // Each failing case has bytes left after the breaking point, so a reader that took
            // them all would have noticed the limit too late.
            EXPECT_LT(used, c.Bytes.size()) << c.Name << ": read past the limit";
        }
    }
}

// Every reader has the caps, a command's as a description's; a reader told
// to have none takes any number of lines and interim answers.
TEST(AnswerReaderLimits, EveryReaderHasTheCapsUnlessToldOtherwise)
{
    // Goes over both limits at once, with 50 interim answers and 1001 header lines.
    const std::string bytes = Interims(50) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + HeaderLines(1000) + "\r\nab";
    // Copies each reader, because the elements of an initializer list are const and Feed changes
    // the reader.
    for (AnswerReader reader : {AnswerReader(), AnswerReader(64)}) {
        EXPECT_LT(reader.Feed(bytes), bytes.size());
        EXPECT_TRUE(reader.Done());
        EXPECT_FALSE(reader.Succeeded());
    }
    // The cast is needed because braces refuse to turn a negative constant into an unsigned type.
    const AnswerLimits none{static_cast<std::size_t>(-1), -1};
    for (AnswerReader reader : {AnswerReader(none), AnswerReader(64, none)}) {
        EXPECT_EQ(reader.Feed(bytes), bytes.size());
        EXPECT_TRUE(reader.Succeeded());
    }
}

} // namespace
} // namespace brisvane
