// The seven envelopes and the request head, byte for byte.
#include "udap/Envelopes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/GetRequest.h"

namespace brisvane {
namespace {

const std::string Declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// One row of the table: a request already built by the code under test, beside the path, body and
// length it must have.
struct EnvelopeCase {
    const char* Name;
    UdapRequest Request;
    std::string Path;
    std::string Body;
    std::size_t Length; // the Content-Length the television must see
};

// Bodies are written out in full and lengths as literal numbers, so neither is derived from the
// request being checked. The lengths follow from one another: a key input with a 2-digit code is
// 129 bytes, so the 10-digit code gives 129 + 8 = 137. A touch move is 127 bytes plus its digits
// and signs, so -12 and 3 give 127 + 3 + 1 = 131.
std::vector<EnvelopeCase> EnvelopeCases()
{
    return {
        {"show key", MakeShowKey(), "/udap/api/pairing",
         Declaration + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)", 105},
        {"hello, empty key", MakePairingHello(""), "/udap/api/pairing",
         Declaration +
             R"(<envelope><api type="pairing"><name>hello</name><value></value><port></port></api></envelope>)",
         131},
        {"hello, key with & and <", MakePairingHello("12&<34"), "/udap/api/pairing",
         Declaration +
             R"(<envelope><api type="pairing"><name>hello</name><value>12&<34</value><port></port></api></envelope>)",
         131 + 6},
        {"key input 24", MakeKeyInput(24), "/udap/api/command",
         Declaration + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>24</value></api></envelope>)",
         129},
        {"key input 2147483647", MakeKeyInput(INT_MAX), "/udap/api/command",
         Declaration +
             R"(<envelope><api type="command"><name>HandleKeyInput</name><value>2147483647</value></api></envelope>)",
         137},
        {"cursor", MakeCursor(), "/udap/api/event",
         Declaration +
             R"(<envelope><api type="event"><name>CursorVisible</name><value>true</value><mode>auto</mode></api></envelope>)",
         145},
        {"drag 1", MakeDragMode(1), "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag -1", MakeDragMode(-1), "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>true</value></api></envelope>)", 123},
        {"drag 0", MakeDragMode(0), "/udap/api/event",
         Declaration + R"(<envelope><api type="event"><name>DragMode</name><value>false</value></api></envelope>)",
         124},
        {"move -12,3", MakeTouchMove(-12, 3), "/udap/api/command",
         Declaration +
             R"(<envelope><api type="command"><name>HandleTouchMove</name><x>-12</x><y>3</y></api></envelope>)",
         131},
        {"move min,0", MakeTouchMove(INT_MIN, 0), "/udap/api/command",
         Declaration +
             R"(<envelope><api type="command"><name>HandleTouchMove</name><x>-2147483648</x><y>0</y></api></envelope>)",
         127 + 11 + 1},
        {"click", MakeTouchClick(), "/udap/api/command",
         Declaration + R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)", 114},
    };
}

// The length is compared with the body's size in bytes, so a wrong literal in the table fails here
// even when the body text matches.
TEST(Envelopes, EachKindHasItsPathBodyAndLength)
{
    for (const EnvelopeCase& c : EnvelopeCases()) {
        // Names the row in any failure message, since the three checks below are shared by the
        // whole table.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Request.Path, c.Path);
        EXPECT_EQ(c.Request.Body, c.Body);
        EXPECT_EQ(c.Request.Body.size(), c.Length);
    }
}

// INT_MIN is the edge to keep: its magnitude, 2147483648, does not fit in a 32-bit signed integer,
// so a conversion that negates first and then prints digits would overflow.
TEST(Envelopes, DecimalTextHasSignButNoPlusOrLeadingZeros)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {100, "100"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(DecimalText(value), text);
}

// Pins the order and spelling of the headers as well as their values, because the whole text is
// compared at once. A reordered header fails just as a missing one does.
TEST(Envelopes, WireRequestIsRequestLineSixHeadersEmptyLineAndBody)
{
    const UdapRequest request = MakeKeyInput(21);
    // The length 129 belongs to a 2-digit key code; a code with another number of digits would
    // need a different value here. The body is taken from the request itself, so this test proves
    // the head and leaves the body's text to the table test above.
    const std::string expected = "POST /udap/api/command HTTP/1.1\r\n"
                                 "Connection: close\r\n"
                                 "Content-Type: text/xml\r\n"
                                 "Content-Length: 129\r\n"
                                 "Host: 192.168.0.40:8080\r\n"
                                 "Accept: */*\r\n"
                                 "User-Agent: UDAP/2.0\r\n"
                                 "\r\n" +
                                 request.Body;
    // The host is passed without a port; the expected Host line shows that the port is added when
    // the head is built.
    EXPECT_EQ(WireRequest("192.168.0.40", request), expected);
}

// The host text goes into a header line, where CR LF would end that line and start another. Empty
// text, spaces at any position, control characters and DEL (0x7f) are refused, while bytes above
// 0x7f pass.
TEST(Envelopes, HostTextThatCouldBreakTheHeadIsRefused)
{
    // The NUL case gives its length, 12 characters plus the NUL, because a string built from the
    // bare literal would stop at the NUL and become the first, accepted host.
    const std::pair<std::string, bool> cases[] = {
        {"192.168.0.40", true},
        {"tv.local", true},
        {"", false},
        {" 192.168.0.40", false},
        {"192.168.0.40 ", false},
        {"192.168. 0.40", false},
        {"192.168.0.40\r\nX-Evil: 1", false},
        {"192.168.0.40\n", false},
        {"192.168.0.40\t", false},
        {std::string("192.168.0.40\0", 13), false},
        {"192.168.0.40\x1f", false},
        {"192.168.0.40\x7f", false},
        {"t\xe9l\xe9", true}, // 8-bit text is the user's choice; only the head's syntax matters
    };
    for (const auto& [host, usable] : cases) {
        // PrintToString escapes control characters, so a failing CR LF or NUL case stays readable
        // in the output.
        SCOPED_TRACE(testing::PrintToString(host));
        EXPECT_EQ(IsUsableHostText(host), usable);
    }
}

} // namespace
} // namespace brisvane
