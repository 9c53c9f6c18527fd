/*
 * Checks both directions of a small HTTP exchange: reading a request that arrives in pieces, and
 * building the answer to it. A RequestReader is fed bytes until it reports Complete or Bad; both
 * are final, and later bytes leave the state as it is. The parsed request is looked at after
 * Complete and the error text after Bad, while Raw holds what was received up to a fixed limit.
 * One request text is cut in different ways and has to give the same result. Answers are compared
 * as strings, with Content-Length counted in bytes.
 */
#include "tools/tvsim/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tvsim {
namespace {

using Progress = RequestReader::Progress;

const std::string Body = "<envelope><api type=\"command\"><name>HandleTouchClick</name></api></envelope>";

// Content-Length is taken from the body given, so the request stays consistent for a body of any
// length. The line ending is a parameter so that bare line feeds can be tried with the same
// headers.
std::string Request(const std::string& body, const std::string& lineEnd = "\r\n")
{
    return "POST /udap/api/command HTTP/1.1" + lineEnd + "Connection: close" + lineEnd + "Content-Type: text/xml" +
           lineEnd + "Content-Length: " + std::to_string(body.size()) + lineEnd + "Host: 127.0.0.1:8080" + lineEnd +
           "Accept: */*" + lineEnd + "User-Agent: UDAP/2.0" + lineEnd + lineEnd + body;
}

// Tied to the headers that Request writes: there are six, and index 4, counted from zero, is
// Accept. Adding or moving a header there means changing the numbers here.
void ExpectParsed(const RequestReader& reader, const std::string& body)
{
    ASSERT_EQ(reader.State(), Progress::Complete) << reader.Error();
    const HttpRequest& request = reader.Request();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/udap/api/command");
    EXPECT_EQ(request.Version, "HTTP/1.1");
    EXPECT_EQ(request.Body, body);
    ASSERT_EQ(request.Headers.size(), 6u);
    EXPECT_EQ(request.Headers[4].first, "Accept");
    EXPECT_EQ(request.Headers[4].second, "*/*");
    // Asked for in lower case though sent as User-Agent, so the lookup has to ignore case. A
    // missing header is a null pointer, hence the stop before it is dereferenced.
    ASSERT_NE(request.Header("user-agent"), nullptr);
    EXPECT_EQ(*request.Header("user-agent"), "UDAP/2.0");
    EXPECT_EQ(request.Header("Cookie"), nullptr);
}

TEST(RequestReader, ReadsAWholeRequest)
{
    RequestReader reader;
    EXPECT_EQ(reader.Feed(Request(Body)), Progress::Complete);
    ExpectParsed(reader, Body);
    EXPECT_EQ(reader.Raw(), Request(Body));
}

TEST(RequestReader, ReadsARequestSplitAtEveryByte)
{
    const std::string wire = Request(Body);
    // Both ends are included: split 0 feeds nothing first and must leave the reader waiting, and
    // the last split feeds nothing second and must not disturb a finished request.
    for (std::size_t split = 0; split <= wire.size(); ++split) {
        RequestReader reader;
        const Progress first = reader.Feed(std::string_view(wire).substr(0, split));
        EXPECT_EQ(first, split == wire.size() ? Progress::Complete : Progress::NeedMore) << split;
        reader.Feed(std::string_view(wire).substr(split));
        ExpectParsed(reader, Body);
    }
}

TEST(RequestReader, ReadsARequestByteByByte)
{
    const std::string wire = Request(Body);
    RequestReader reader;
    for (std::size_t i = 0; i + 1 < wire.size(); ++i)
        ASSERT_EQ(reader.Feed(wire.substr(i, 1)), Progress::NeedMore) << i;
    EXPECT_EQ(reader.Feed(wire.substr(wire.size() - 1)), Progress::Complete);
    ExpectParsed(reader, Body);
}

TEST(RequestReader, AcceptsBareLineFeeds)
{
    RequestReader reader;
    reader.Feed(Request(Body, "\n"));
    ExpectParsed(reader, Body);
}

// Content-Length ends the body, so EXTRA stays out of it. Raw has it because it came in the same
// piece; what is fed after Complete is not recorded.
TEST(RequestReader, KeepsBytesAfterTheBodyInTheRawRecordOnly)
{
    RequestReader reader;
    const std::string wire = Request(Body) + "EXTRA";
    reader.Feed(wire);
    ExpectParsed(reader, Body);
    EXPECT_EQ(reader.Raw(), wire);
    // One request per connection: later bytes change nothing.
    EXPECT_EQ(reader.Feed("more"), Progress::Complete);
    EXPECT_EQ(reader.Raw(), wire);
}

// Found by fuzzing: a request with a flood behind it, or a bad head followed
// by one, arriving in a single piece was kept whole.
TEST(RequestReader, RawNeverHoldsMoreThanOneRequestCanNeed)
{
    // The flood alone is longer than the limit, so both wires overflow it whatever stands in
    // front. What is kept is the start of the wire, after a complete request as well as after a
    // bad one.
    const std::size_t limit = RequestReader::MaxHead + RequestReader::MaxBody;
    const std::string flood(limit + 5000, 'x');
    for (const std::string& wire : {Request(Body) + flood, "bad request line\r\n\r\n" + flood}) {
        RequestReader reader;
        reader.Feed(wire);
        EXPECT_NE(reader.State(), Progress::NeedMore);
        EXPECT_EQ(reader.Raw(), wire.substr(0, limit));
    }
    RequestReader reader;
    reader.Feed(Request(Body));
    ExpectParsed(reader, Body);
}

// The end of the head is searched only in what is new since the last piece
// (and the two bytes before it, which may begin it): every way of ending
// the head, cut anywhere, is found at its last byte and not before.
TEST(RequestReader, FindsTheEndOfTheHeadInPiecesOfAnySize)
{
    const std::vector<std::string> heads{
        "POST /x HTTP/1.1\r\nContent-Length: 2\r\nA: \r\r\n\r\n", // CR LF CR LF after a lone CR
        "POST /x HTTP/1.1\nContent-Length: 2\nA: b\n\n",          "POST /x HTTP/1.1\r\nContent-Length: 2\r\nA: b\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: 2\r\nA: b\r\n\n",    "POST /x HTTP/1.1\nContent-Length: 2\n\r\n",
    };
    for (const std::string& head : heads) {
        const std::string wire = head + "ab";
        for (std::size_t piece = 1; piece <= 5; ++piece) {
            RequestReader reader;
            std::size_t fed = 0;
            // Feeds until the head is in. The last piece may already carry body bytes: a piece of
            // 5 can take the end of the head and both bytes of ab, and then the request is
            // complete inside the loop.
            while (fed < head.size()) {
                const std::size_t size = std::min(piece, wire.size() - fed);
                const Progress progress = reader.Feed(std::string_view(wire).substr(fed, size));
                fed += size;
                ASSERT_EQ(progress == Progress::Complete, fed == wire.size()) << head << " piece " << piece;
                ASSERT_NE(progress, Progress::Bad) << reader.Error() << " in " << head << " piece " << piece;
            }
            // The rest is empty if the loop already took both body bytes, and Complete has to hold
            // then too.
            EXPECT_EQ(reader.Feed(std::string_view(wire).substr(fed)), Progress::Complete) << head;
            EXPECT_EQ(reader.Request().Body, "ab") << head << " piece " << piece;
            // The last head has no A line and so one header, the others two.
            EXPECT_EQ(reader.Request().Headers.size(), head.find("A:") == std::string::npos ? 1u : 2u) << head;
        }
    }
}

TEST(RequestReader, WithoutContentLengthTheBodyIsEmpty)
{
    RequestReader reader;
    EXPECT_EQ(reader.Feed("POST /udap/api/event HTTP/1.0\r\nHost: x\r\n\r\n"), Progress::Complete);
    EXPECT_EQ(reader.Request().Body, "");
    EXPECT_EQ(reader.Request().Version, "HTTP/1.0");
}

TEST(RequestReader, WaitsForTheWholeBody)
{
    RequestReader reader;
    const std::string wire = Request(Body);
    EXPECT_EQ(reader.Feed(wire.substr(0, wire.size() - 1)), Progress::NeedMore);
    EXPECT_EQ(reader.Feed(wire.substr(wire.size() - 1)), Progress::Complete);
}

// Each head has its empty line, so it is refused at once; a Content-Length of 65537 is refused
// before any body arrives. Two lengths that differ are an error, even though the four bytes behind
// them would satisfy the larger. Transfer-Encoding is refused rather than ignored, since ignoring
// it would leave the chunks behind as bytes after an empty body.
TEST(RequestReader, RefusesMalformedHeads)
{
    const char* cases[] = {
        "garbage\r\n\r\n",
        "\r\n\r\n",
        "POST /x HTTP/2.0\r\n\r\n",
        "POST /x\r\n\r\n",
        "POST  /x HTTP/1.1\r\n\r\n",
        "POST /x HTTP/1.1 extra\r\n\r\n",
        "POST /x HTTP/1.1\r\nNoColon\r\n\r\n",
        "POST /x HTTP/1.1\r\n: empty name\r\n\r\n",
        "POST /x HTTP/1.1\r\nBad Name: 1\r\n\r\n",
        "POST /x HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: \r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: 65537\r\n\r\n",
        "POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
    };
    for (const char* wire : cases) {
        RequestReader reader;
        EXPECT_EQ(reader.Feed(wire), Progress::Bad) << wire;
        EXPECT_FALSE(reader.Error().empty()) << wire;
        // A well-formed head afterwards does not revive a reader that has gone bad.
        EXPECT_EQ(reader.Feed("POST /x HTTP/1.1\r\n\r\n"), Progress::Bad) << wire;
    }
}

// The two names differ in case but count as the same header, and the values agree, unlike the 3
// and 4 refused above.
TEST(RequestReader, RepeatedEqualContentLengthsAreFine)
{
    RequestReader reader;
    EXPECT_EQ(reader.Feed("POST /x HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab"), Progress::Complete);
    EXPECT_EQ(reader.Request().Body, "ab");
}

TEST(RequestReader, BoundsTheHead)
{
    const std::string start = "POST /x HTTP/1.1\r\nX-Fill: ";
    // A head of exactly the limit, its empty line included, is read.
    {
        // The 4 leaves room for the two closing line ends, so the head comes to exactly the limit;
        // taking off 3, as in the next block, makes it one byte longer.
        std::string wire = start + std::string(RequestReader::MaxHead - start.size() - 4, 'a') + "\r\n\r\n";
        ASSERT_EQ(wire.size(), RequestReader::MaxHead);
        RequestReader reader;
        EXPECT_EQ(reader.Feed(wire), Progress::Complete) << reader.Error();
    }
    // One byte more is refused, also when it has not ended yet.
    {
        std::string wire = start + std::string(RequestReader::MaxHead - start.size() - 3, 'a') + "\r\n\r\n";
        RequestReader reader;
        EXPECT_EQ(reader.Feed(wire), Progress::Bad);
    }
    {
        RequestReader reader;
        // As many bytes as the limit, with no end yet, still wait. The next byte goes past it, so
        // no ending could make the head acceptable.
        EXPECT_EQ(reader.Feed(start + std::string(RequestReader::MaxHead - start.size(), 'a')), Progress::NeedMore);
        EXPECT_EQ(reader.Feed("a"), Progress::Bad);
    }
}

// 65536 is the largest length accepted; its neighbour 65537 is among the refused heads above.
TEST(RequestReader, TakesTheLargestBody)
{
    const std::string body(RequestReader::MaxBody, 'b');
    RequestReader reader;
    EXPECT_EQ(reader.Feed("POST /x HTTP/1.1\r\nContent-Length: 65536\r\n\r\n" + body), Progress::Complete);
    EXPECT_EQ(reader.Request().Body.size(), RequestReader::MaxBody);
}

TEST(Answer, IsASmallCompleteHttpAnswer)
{
    const std::string answer = BuildAnswer(200);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ";
    ASSERT_EQ(answer.rfind(head, 0), 0u) << answer;
    const auto headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    const std::string body = answer.substr(headEnd + 4);
    EXPECT_FALSE(body.empty());
    // Between the prefix and the empty line stand the true body length and then Connection, as the
    // last header.
    EXPECT_EQ(answer.substr(head.size(), headEnd - head.size()), std::to_string(body.size()) + "\r\nConnection: close");
}

TEST(Answer, StatusLinesAndBodies)
{
    EXPECT_EQ(BuildAnswer(401).rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u);
    EXPECT_EQ(BuildAnswer(400).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    // 599 has no phrase of its own and gets the word Status.
    EXPECT_EQ(BuildAnswer(599).rfind("HTTP/1.1 599 Status\r\n", 0), 0u);
    // No body and no Content-Length where HTTP forbids a body.
    EXPECT_EQ(BuildAnswer(204), "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(BuildAnswer(304), "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(BuildAnswer(100), "HTTP/1.1 100 Continue\r\nConnection: close\r\n\r\n");
}

} // namespace
} // namespace tvsim

namespace tvsim {
namespace {

// The length counts bytes: 3 for the opening tag, 2 for the accented letter and 4 for the closing
// tag make 9, where counting characters would give 8.
TEST(Http, DocumentAnswerCarriesItsBody)
{
    const std::string body = "<a>\xC3\xA9</a>";
    EXPECT_EQ(BuildDocumentAnswer(body), "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                                         "Content-Length: 9\r\nConnection: close\r\n\r\n" +
                                             body);
}

} // namespace
} // namespace tvsim
