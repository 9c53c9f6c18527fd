// The answer rules, fed whole, split at every byte and one byte at a time.
#include "net/AnswerReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brisvane {
namespace {

// Checks the verdict an AnswerReader reaches on raw HTTP answers: whether it succeeded, failed or
// still waits for bytes. Cases() lists the answers with their expected outcome, Judge runs one of
// them through a new default reader, and a feeder chosen by the test cuts the bytes, so the
// verdict must not depend on the cutting. The remaining tests drive a reader by hand to look at
// what a single verdict can't show: how many bytes were taken, the status seen so far, the
// draining of failing answers and bodies of many pieces.
enum class Outcome { Succeeds, Fails, NeedsMore };

struct AnswerCase {
    const char* Name;
    std::string Bytes;
    // Sent only after the bytes have been fed. It decides cases that are otherwise alike: three of
    // five body bytes need more while open and succeed once closed.
    bool CloseAfter; // the television closes the connection after these bytes
    // NeedsMore means that the reader was not done after all the bytes and, if asked for, the
    // close.
    Outcome Expected;
};

// Fills the line with 'a' to exactly the given length, without its line end. A line already longer
// than that would be cut, so the length must be at least that of the text.
std::string Pad(std::string line, std::size_t length)
{
    line.resize(length, 'a');
    return line;
}

// A complete success without a body. Put after other bytes, it shows whether the reader got
// through them: it succeeds after "100 Continue" and fails after a stray empty line.
const std::string OkEmpty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// Has no header lines, so repeating it uses up only the limit on interim answers.
const std::string Interim = "HTTP/1.1 100 Continue\r\n\r\n";
// One whole header line, so a repeat count is the number of lines it adds. With the Content-Length
// line that follows, 99 of them make 100 and 100 make 101.
const std::string Header = "X-Pad: v\r\n";

// Most groups set a passing case next to a failing one that differs in a single point, so a
// changed rule shows up by name. The line limit is an example: 1023 bytes and CRLF put the
// carriage return at byte 1024 and pass, 1024 and CRLF make 1025 and fail, while 1024 and a bare
// line feed still pass.
std::vector<AnswerCase> Cases()
{
    // The body cases fix which header wins. A length of 3 beats chunked, but a length of 0 does
    // not, so that answer still waits for its last chunk. A length that is negative or not a
    // number counts as none, and the body runs until the close. A chunked answer is over at the
    // line with size 0, without waiting for the empty line after it. The 204, 304, 101 and 199
    // answers end with their header block although they give no length.
    return {
        // The status and the Location rule.
        {"200 with length 0", OkEmpty, false, Outcome::Succeeds},
        {"200 without reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, Outcome::Succeeds},
        {"299", "HTTP/1.1 299 X\r\nContent-Length: 0\r\n\r\n", false, Outcome::Succeeds},
        {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", false, Outcome::Succeeds},
        {"204 without body or length", "HTTP/1.1 204 No Content\r\n\r\n", false, Outcome::Succeeds},
        {"200 with Location", "HTTP/1.1 200 OK\r\nLocation: http://x/\r\nContent-Length: 0\r\n\r\n", false,
         Outcome::Fails},
        {"204 with Location", "HTTP/1.1 204 OK\r\nlocation: /elsewhere\r\n\r\n", false, Outcome::Fails},
        {"200 with empty Location", "HTTP/1.1 200 OK\r\nLocation:   \r\nContent-Length: 0\r\n\r\n", false,
         Outcome::Succeeds},
        {"302", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"302 without Location", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"304", "HTTP/1.1 304 Not Modified\r\n\r\n", false, Outcome::Fails},
        {"300", "HTTP/1.1 300 X\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"401", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"407", "HTTP/1.1 407 Proxy\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"500", "HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"199", "HTTP/1.1 199 X\r\n\r\n", false, Outcome::Fails},
        {"101", "HTTP/1.1 101 Switching\r\n\r\n", false, Outcome::Fails},
        {"99", "HTTP/1.1 99 X\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"huge status", "HTTP/1.1 99999999999999999999 X\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\n" + OkEmpty, false, Outcome::Succeeds},
        {"100, 100 then 204",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 204 N\r\n\r\n", false,
         Outcome::Succeeds},
        {"100 then 404", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 N\r\nContent-Length: 0\r\n\r\n", false,
         Outcome::Fails},
        {"100 alone, still open", "HTTP/1.1 100 Continue\r\n\r\n", false, Outcome::NeedsMore},
        {"100 alone, then closed", "HTTP/1.1 100 Continue\r\n\r\n", true, Outcome::Fails},
        // A command's answer is a status line and a few headers: 100 header
        // lines in all and 4 interim answers, and an answer that goes on past
        // either fails at once, however much more is on its way.
        {"100 header lines", "HTTP/1.1 200 OK\r\n" + Repeat(Header, 99) + "Content-Length: 0\r\n\r\n", false,
         Outcome::Succeeds},
        {"101 header lines", "HTTP/1.1 200 OK\r\n" + Repeat(Header, 100) + "Content-Length: 0\r\n\r\n", false,
         Outcome::Fails},
        {"header lines without end", "HTTP/1.1 200 OK\r\n" + Repeat(Header, 101), false, Outcome::Fails},
        {"4 interim answers, then 200", Repeat(Interim, 4) + OkEmpty, false, Outcome::Succeeds},
        {"5 interim answers, then 200", Repeat(Interim, 5) + OkEmpty, false, Outcome::Fails},
        {"interim answers without end", Repeat(Interim, 5), false, Outcome::Fails},
        {"interim answers' header lines count too",
         "HTTP/1.1 100 Continue\r\n" + Repeat(Header, 60) + "\r\nHTTP/1.1 200 OK\r\n" + Repeat(Header, 40) +
             "Content-Length: 0\r\n\r\n",
         false, Outcome::Fails},
        // The status word.
        {"version glued to OK", "HTTP/1.1OK\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"second word not a number", "HTTP/1.1 OK 200\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"number with letters", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"signed number", "HTTP/1.1 +200 OK\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"two spaces before the code", "HTTP/1.1  200 OK\r\nContent-Length: 0\r\n\r\n", false, Outcome::Fails},
        {"empty status line", "\r\n" + OkEmpty, false, Outcome::Fails},
        // The line limit: at most 1024 bytes before the line feed, CR counted.
        {"header line of 1023 + CRLF", "HTTP/1.1 200 OK\r\n" + Pad("X-Pad: ", 1023) + "\r\nContent-Length: 0\r\n\r\n",
         false, Outcome::Succeeds},
        {"header line of 1024 + CRLF", "HTTP/1.1 200 OK\r\n" + Pad("X-Pad: ", 1024) + "\r\nContent-Length: 0\r\n\r\n",
         false, Outcome::Fails},
        {"header line of 1024 + LF", "HTTP/1.1 200 OK\r\n" + Pad("X-Pad: ", 1024) + "\nContent-Length: 0\r\n\r\n",
         false, Outcome::Succeeds},
        {"header line of 1025 + LF", "HTTP/1.1 200 OK\r\n" + Pad("X-Pad: ", 1025) + "\nContent-Length: 0\r\n\r\n",
         false, Outcome::Fails},
        {"status line of 1023 + CRLF", Pad("HTTP/1.1 200 ", 1023) + "\r\nContent-Length: 0\r\n\r\n", false,
         Outcome::Succeeds},
        {"status line of 1024 + CRLF", Pad("HTTP/1.1 200 ", 1024) + "\r\nContent-Length: 0\r\n\r\n", false,
         Outcome::Fails},
        {"endless line never ending", "HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'z'), false, Outcome::Fails},
        {"long line in a 100 answer", "HTTP/1.1 100 C\r\n" + Pad("X: ", 1100) + "\r\n\r\n" + OkEmpty, false,
         Outcome::Fails},
        // Bodies.
        {"length 5, all there", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Outcome::Succeeds},
        {"length 5, three bytes, open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", false, Outcome::NeedsMore},
        {"length 5, early close", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, Outcome::Succeeds},
        {"length with spaces, any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH:   2  \r\n\r\nab", false,
         Outcome::Succeeds},
        {"length beats chunked", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nxyz", false,
         Outcome::Succeeds},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n",
         false, Outcome::Succeeds},
        {"chunked, upper-case hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n",
         false, Outcome::Succeeds},
        {"chunked among codings", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, CHUNKED\r\n\r\n1\r\nx\r\n0\r\n", false,
         Outcome::Succeeds},
        {"chunked with length 0",
         "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", false,
         Outcome::NeedsMore},
        {"chunked, closed before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", true,
         Outcome::Fails},
        {"chunked, bad size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, Outcome::Fails},
        {"chunked, absurd size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n", false,
         Outcome::Fails},
        {"no length: until close, open", "HTTP/1.1 200 OK\r\n\r\nsome body", false, Outcome::NeedsMore},
        {"no length: until close, closed", "HTTP/1.1 200 OK\r\n\r\nsome body", true, Outcome::Succeeds},
        {"length not a number: until close", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nxy", false,
         Outcome::NeedsMore},
        {"negative length: until close", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nxy", true, Outcome::Succeeds},
        // Incomplete head.
        {"nothing, then closed", "", true, Outcome::Fails},
        {"closed inside the status line", "HTTP/1.1 200", true, Outcome::Fails},
        {"closed after the status line", "HTTP/1.1 200 OK\r\n", true, Outcome::Fails},
        {"closed inside a header", "HTTP/1.1 200 OK\r\nContent-Len", true, Outcome::Fails},
        {"closed before the empty line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", true, Outcome::Fails},
        // Failing answers are read to their end before they are reported.
        {"404 with body, partly there", "HTTP/1.1 404 N\r\nContent-Length: 5\r\n\r\nabc", false, Outcome::NeedsMore},
        {"404 with body, all there", "HTTP/1.1 404 N\r\nContent-Length: 5\r\n\r\nabcde", false, Outcome::Fails},
        {"404 until close, closed", "HTTP/1.1 404 N\r\n\r\nabc", true, Outcome::Fails},
    };
}

using Feeder = std::function<void(AnswerReader&, const std::string&)>;

// The reader is built without arguments, so the default limits on header lines and interim answers
// apply to the whole table.
Outcome Judge(const AnswerCase& c, const Feeder& feed)
{
    AnswerReader reader;
    feed(reader, c.Bytes);
    // Must come after the feed, as the close settles how the bytes so far are judged: "some body"
    // without a length succeeds, a chunked body without its last chunk fails.
    if (c.CloseAfter) reader.EndOfStream();
    // Asked before Succeeded(), which can't tell an answer that is still open from one that
    // failed.
    if (!reader.Done()) return Outcome::NeedsMore;
    return reader.Succeeded() ? Outcome::Succeeds : Outcome::Fails;
}

// Turns an outcome into a word for failure messages, as the test library has no readable form for
// a plain enum class.
const char* Describe(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Succeeds:
        return "succeeds";
    case Outcome::Fails:
        return "fails";
    case Outcome::NeedsMore:
        return "needs more";
    }
    // Reached only by a value outside the three enumerators. With no default label in the switch,
    // a compiler can warn when a new enumerator is left out.
    return "?";
}

// The simplest feeding, and the one to look at first: a case that fails here has a wrong rule,
// while one that fails only in the split tests points to state lost between calls.
TEST(AnswerReader, RulesFedWhole)
{
    for (const AnswerCase& c : Cases()) {
        const Outcome got = Judge(c, [](AnswerReader& r, const std::string& b) { r.Feed(b); });
        EXPECT_EQ(got, c.Expected) << c.Name << ": " << Describe(got);
    }
}

TEST(AnswerReader, RulesSplitAtEveryByte)
{
    for (const AnswerCase& c : Cases()) {
        // Both ends are included, so each case is also run with an empty first piece and an empty
        // second piece.
        for (std::size_t split = 0; split <= c.Bytes.size(); ++split) {
            const Outcome got = Judge(c, [split](AnswerReader& r, const std::string& b) {
                const std::size_t used = r.Feed(std::string_view(b).substr(0, split));
                // The second piece follows only if the first was taken whole. Otherwise the answer
                // ended before the cut, and feeding from split would leave a gap in the stream.
                if (used == split) r.Feed(std::string_view(b).substr(split));
            });
            // Stops at the first bad split of a case and goes on with the next case. A wrong rule
            // would otherwise be reported once for each position.
            if (got != c.Expected) {
                ADD_FAILURE() << c.Name << " split at " << split << ": " << Describe(got);
                break;
            }
        }
    }
}

TEST(AnswerReader, RulesFedOneByteAtATime)
{
    for (const AnswerCase& c : Cases()) {
        const Outcome got = Judge(c, [](AnswerReader& r, const std::string& b) {
            // Cuts within each line end, number and header name of a case in a single run. Bytes
            // offered after an early failure must not change the verdict, since the loop doesn't
            // stop for them. Each view lasts only until its call returns.
            for (const char byte : b) r.Feed(std::string_view(&byte, 1));
        });
        EXPECT_EQ(got, c.Expected) << c.Name << ": " << Describe(got);
    }
}

TEST(AnswerReader, LeavesBytesAfterTheAnswerAlone)
{
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab";
    AnswerReader reader;
    // What follows is a 404, so a reader that ran on into it would give a wrong count and could
    // also lose its success.
    EXPECT_EQ(reader.Feed(answer + "HTTP/1.1 404 N\r\n\r\n"), answer.size());
    EXPECT_TRUE(reader.Succeeded());
    // A finished reader takes nothing more, and the offer leaves its verdict alone.
    EXPECT_EQ(reader.Feed("more"), 0u);
    EXPECT_TRUE(reader.Succeeded());
}

// A line over the limit ends the answer at the byte that broke the rule, so
// the count taken does not depend on how the bytes were cut.
TEST(AnswerReader, TakesALineOverTheLimitOnlyUpToTheByteThatBrokeIt)
{
    const std::string head = "HTTP/1.1 200 OK\r\n";
    // Long enough that bytes remain after the breaking one, so stopping there differs from taking
    // the whole input.
    const std::string longLine(AnswerReader::MaxLineBytes + 40, 'x');
    AnswerReader whole;
    // The line may hold MaxLineBytes, and the one byte beyond is what breaks the rule. It is taken
    // too, hence the + 1.
    EXPECT_EQ(whole.Feed(head + longLine + "\r\n\r\n"), head.size() + AnswerReader::MaxLineBytes + 1);
    EXPECT_TRUE(whole.Done());
    EXPECT_FALSE(whole.Succeeded());

    AnswerReader pieces;
    // 1000 bytes are still within the limit of 1024, so the line has to break in the second call.
    // That works only if the reader carries the line's length over: it takes 25 more bytes, and
    // 1000 + 25 is 1025.
    std::size_t used = pieces.Feed(head + longLine.substr(0, 1000));
    used += pieces.Feed(longLine.substr(1000) + "\r\n\r\n");
    EXPECT_EQ(used, head.size() + AnswerReader::MaxLineBytes + 1);
    EXPECT_FALSE(pieces.Succeeded());
}

TEST(AnswerReader, ReportsTheFinalStatusAfterContinue)
{
    AnswerReader reader;
    reader.Feed("HTTP/1.1 100 Continue\r\n\r\n");
    // The interim status can be read as soon as its empty line has arrived, but it doesn't finish
    // the reader.
    EXPECT_EQ(reader.Status(), 100);
    EXPECT_FALSE(reader.Done());
    reader.Feed("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    // The final answer replaces the 100, and the verdict rests on the final status alone.
    EXPECT_EQ(reader.Status(), 201);
    EXPECT_TRUE(reader.Succeeded());
}

// DrainingFailure() holds between the end of a failing answer's header block and the end of its
// body. The three readers stand for that stretch, for a body of a good answer and for a header
// block not yet closed.
TEST(AnswerReader, DrainsOnlyFailingAnswers)
{
    AnswerReader failing;
    // Two of the five announced bytes, so the failure is known while three bytes are still to
    // come.
    failing.Feed("HTTP/1.1 404 N\r\nContent-Length: 5\r\n\r\nab");
    EXPECT_TRUE(failing.DrainingFailure());
    // Brings exactly the missing three bytes, which ends the draining and lets the failure be
    // reported.
    failing.Feed("cde");
    EXPECT_TRUE(failing.Done());
    EXPECT_FALSE(failing.DrainingFailure());
    EXPECT_FALSE(failing.Succeeded());

    AnswerReader succeeding;
    // The same body, equally unfinished, but with a status of 200: waiting for the rest is not
    // draining.
    succeeding.Feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab");
    EXPECT_FALSE(succeeding.DrainingFailure());
    EXPECT_FALSE(succeeding.Done());

    AnswerReader headOnly;
    // The empty line is missing, so more headers may still follow, even though the status is
    // already 404.
    headOnly.Feed("HTTP/1.1 404 N\r\nContent-Length: 5\r\n");
    EXPECT_FALSE(headOnly.DrainingFailure()) << "the verdict waits for the whole header block";
}

// Ten megabytes pass through without being kept: the reader only counts them.
TEST(AnswerReader, LargeBodiesPassInPieces)
{
    const std::string piece(64 * 1024, 'b');
    // 160 pieces of 65536 bytes are 10485760 bytes in all.
    constexpr std::size_t pieces = 160;

    AnswerReader counted;
    counted.Feed("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(piece.size() * pieces) + "\r\n\r\n");
    for (std::size_t i = 0; i < pieces; ++i) {
        // ASSERT ends the test at once, as each further Feed on a finished reader would add
        // another failure. The check stands before the feed because the last piece does complete
        // the answer.
        ASSERT_FALSE(counted.Done()) << "ended early at piece " << i;
        EXPECT_EQ(counted.Feed(piece), piece.size());
    }
    EXPECT_TRUE(counted.Succeeded());

    AnswerReader untilClose;
    untilClose.Feed("HTTP/1.1 200 OK\r\n\r\n");
    for (std::size_t i = 0; i < pieces; ++i) untilClose.Feed(piece);
    // Without a length no amount of bytes ends the body. Only the close does.
    EXPECT_FALSE(untilClose.Done());
    untilClose.EndOfStream();
    EXPECT_TRUE(untilClose.Succeeded());

    AnswerReader chunked;
    chunked.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (std::size_t i = 0; i < pieces; ++i) {
        // Chunk sizes are hexadecimal: 10000 is 65536, the size of piece. The two must be changed
        // together, or the reader would look for the chunk's end at the wrong byte.
        chunked.Feed("10000\r\n");
        chunked.Feed(piece);
        // The line end after the chunk's data is not part of its size, and must be there before
        // the next size line.
        chunked.Feed("\r\n");
    }
    // All the data has arrived, but a chunked body stays open until the chunk of size 0.
    EXPECT_FALSE(chunked.Done());
    chunked.Feed("0\r\n\r\n");
    EXPECT_TRUE(chunked.Succeeded());
}

} // namespace
} // namespace brisvane
