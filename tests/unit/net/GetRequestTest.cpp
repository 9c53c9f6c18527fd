// The GET of a document, byte for byte, and the texts it refuses to send.
#include "net/GetRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "udap/Envelopes.h"
#include "udap/UserAgent.h"

namespace brisvane {
namespace {

TEST(WireGetRequest, IsExactlyTheRequestHead)
{
    // The query stays in the request target unchanged, and the empty line at the end closes the
    // head, as a GET here has no body.
    EXPECT_EQ(WireGetRequest("192.168.0.40", 1990, "/udap/description.xml?lang=en", UdapUserAgent),
              "GET /udap/description.xml?lang=en HTTP/1.1\r\n"
              "Host: 192.168.0.40:1990\r\n"
              "Connection: close\r\n"
              "User-Agent: UDAP/2.0\r\n"
              "\r\n");
    // Port 80 is the default for HTTP, yet it is still written in the Host line.
    EXPECT_EQ(WireGetRequest("10.0.0.1", 80, "/", UdapUserAgent), "GET / HTTP/1.1\r\n"
                                                                  "Host: 10.0.0.1:80\r\n"
                                                                  "Connection: close\r\n"
                                                                  "User-Agent: UDAP/2.0\r\n"
                                                                  "\r\n");
}

// The same Host form and User-Agent as every command carries.
TEST(WireGetRequest, WritesHostAndUserAgentAsTheCommandsDo)
{
    // WireRequest is given no port here and its Host line is expected to carry 8080, so the GET is
    // built with 8080 to make the two comparable.
    const std::string post = WireRequest("10.0.0.1", MakeShowKey());
    const std::string get = WireGetRequest("10.0.0.1", 8080, "/", UdapUserAgent);
    // The line ends on both sides make each search match a complete header line, not the beginning
    // or the tail of a longer one.
    for (const char* line :
         {"\r\nHost: 10.0.0.1:8080\r\n", "\r\nUser-Agent: UDAP/2.0\r\n", "\r\nConnection: close\r\n"}) {
        EXPECT_NE(post.find(line), std::string::npos) << line;
        EXPECT_NE(get.find(line), std::string::npos) << line;
    }
}

TEST(WireGetRequest, RefusesTextsThatCouldSplitTheRequest)
{
    struct Case {
        const char* Name;
        std::string Host;
        std::uint16_t Port;
        std::string Path;
    };
    // A blank would end the request target early, and CR LF would start a header line of the
    // caller's making. The NUL case passes its length of 4, because a string built from the bare
    // literal would stop at "/a", which is a valid path.
    const Case cases[] = {
        {"empty host", "", 80, "/"},
        {"blank in the host", "10.0.0.1 x", 80, "/"},
        {"CR LF in the host", "10.0.0.1\r\nX: y", 80, "/"},
        {"port 0", "10.0.0.1", 0, "/"},
        {"empty path", "10.0.0.1", 80, ""},
        {"path without its slash", "10.0.0.1", 80, "d.xml"},
        {"blank in the path", "10.0.0.1", 80, "/a b"},
        {"tab in the path", "10.0.0.1", 80, "/a\tb"},
        {"CR LF in the path", "10.0.0.1", 80, "/a\r\nHost: evil"},
        {"NUL in the path", "10.0.0.1", 80, std::string("/a\0b", 4)},
        {"DEL in the path", "10.0.0.1", 80, "/a\x7f"},
    };
    // Refusal is reported as an empty string, which no accepted request can be, since it would at
    // least hold the request line.
    for (const Case& c : cases) {
        EXPECT_EQ(WireGetRequest(c.Host, c.Port, c.Path, UdapUserAgent), "") << c.Name;
    }
    // Bytes above DEL (UTF-8 of a name in the query) are not line breakers.
    EXPECT_NE(WireGetRequest("10.0.0.1", 80, "/\xC3\xA9?a=%20&b", UdapUserAgent), "");
}

// The client's name is the caller's: the request head knows no protocol.
TEST(WireGetRequest, NamesTheClientItIsGiven)
{
    EXPECT_EQ(WireGetRequest("10.0.0.1", 80, "/d.xml", "Probe 1.0"), "GET /d.xml HTTP/1.1\r\n"
                                                                     "Host: 10.0.0.1:80\r\n"
                                                                     "Connection: close\r\n"
                                                                     "User-Agent: Probe 1.0\r\n"
                                                                     "\r\n");
    // Unlike the host and the path, the client's name may contain a blank, as "Probe 1.0" does
    // above. A lone LF is refused just as CR LF is, and the explicit length of 3 keeps the NUL and
    // the "B" after it in the string.
    for (const std::string& userAgent :
         {std::string("A\r\nX: y"), std::string("A\nB"), std::string("A\x7f"), std::string("A\0B", 3)}) {
        EXPECT_EQ(WireGetRequest("10.0.0.1", 80, "/", userAgent), "") << userAgent;
    }
}

} // namespace
} // namespace brisvane
