// The search datagram byte for byte, and which answers the remote believes.
#include "discovery/Ssdp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisvane {
namespace {

// Pins the text of the two search requests and feeds hand-made answers to ReadSsdpAnswer().
// Answer() puts header lines between a status line and an empty line; AcceptedCases() and
// RefusedCases() build their tables mostly from it, and one test walks each table with Sender as
// the address the datagram came from. Usual is the baseline: it is accepted as it stands, so a
// refused variant of it points to the one thing that was changed. The later tests take the size
// limit, the sender's form and the location rule on their own.
TEST(MSearchRequest, IsExactlyTheSearchDatagram)
{
    // The neighbouring literals join into one string. The target appears in the ST line alone, and
    // the last bare line end is the empty line that closes the header block.
    EXPECT_EQ(MSearchRequest("urn:schemas-udap:service:netrcu:1"), "M-SEARCH * HTTP/1.1\r\n"
                                                                   "HOST: 239.255.255.250:1900\r\n"
                                                                   "MAN: \"ssdp:discover\"\r\n"
                                                                   "MX: 2\r\n"
                                                                   "ST: urn:schemas-udap:service:netrcu:1\r\n"
                                                                   "USER-AGENT: UDAP/2.0\r\n"
                                                                   "\r\n");
    // Also pins AllSearchTarget itself, since its value shows up here as ssdp:all.
    EXPECT_EQ(MSearchRequest(AllSearchTarget), "M-SEARCH * HTTP/1.1\r\n"
                                               "HOST: 239.255.255.250:1900\r\n"
                                               "MAN: \"ssdp:discover\"\r\n"
                                               "MX: 2\r\n"
                                               "ST: ssdp:all\r\n"
                                               "USER-AGENT: UDAP/2.0\r\n"
                                               "\r\n");
}

TEST(BSearchRequest, IsExactlyTheBroadcastSearchDatagram)
{
    // Both targets get the same frame, so the two rows differ in their ST line and nowhere else.
    const struct {
        std::string_view Target;
        const char* Datagram;
    } cases[] = {
        {RootServiceSearchTarget, "B-SEARCH * HTTP/1.1\r\n"
                                  "HOST: 255.255.255.255:1990\r\n"
                                  "MAN: \"ssdp:discover\"\r\n"
                                  "MX: 2\r\n"
                                  "ST: udap:rootservice\r\n"
                                  "USER-AGENT: UDAP/2.0\r\n"
                                  "\r\n"},
        {UdapSearchTarget, "B-SEARCH * HTTP/1.1\r\n"
                           "HOST: 255.255.255.255:1990\r\n"
                           "MAN: \"ssdp:discover\"\r\n"
                           "MX: 2\r\n"
                           "ST: urn:schemas-udap:service:netrcu:1\r\n"
                           "USER-AGENT: UDAP/2.0\r\n"
                           "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(BSearchRequest(c.Target), c.Datagram) << c.Target;
    EXPECT_EQ(MSearchRequest(RootServiceSearchTarget), "M-SEARCH * HTTP/1.1\r\n"
                                                       "HOST: 239.255.255.250:1900\r\n"
                                                       "MAN: \"ssdp:discover\"\r\n"
                                                       "MX: 2\r\n"
                                                       "ST: udap:rootservice\r\n"
                                                       "USER-AGENT: UDAP/2.0\r\n"
                                                       "\r\n");
}

// The address the datagrams are said to come from. A LOCATION has to name exactly this host to be
// accepted, which is why the accepted rows all point at 127.0.0.7.
const std::string Sender = "127.0.0.7";

// A set's answer with the given headers after the status line.
std::string Answer(const std::string& headers, const std::string& status = "HTTP/1.1 200 OK")
{
    // Each header passed in must bring its own line end; the one added last forms the empty line.
    // With no headers at all the result is the status line followed directly by the empty line.
    return status + "\r\n" + headers + "\r\n";
}

// UsualWith() counts characters into these values, so changing one moves the places where its rows
// insert bytes. The SERVER value is 24 characters long and the ST value 33, and rows use both
// numbers to insert at the very end.
const std::string Usual = "CACHE-CONTROL: max-age=1800\r\n"
                          "LOCATION: http://127.0.0.7:8080/udap/api/data?target=netrcu.xml\r\n"
                          "SERVER: Linux/2.6 UDAP/2.0 Set/1\r\n"
                          "ST: urn:schemas-udap:service:netrcu:1\r\n"
                          "USN: uuid:0a1b-2c3d::urn:schemas-udap:service:netrcu:1\r\n";

// One datagram and what must be read from it. The address is not listed, as it has to equal Sender
// in each row.
struct Accepted {
    const char* Name;
    std::string Datagram;
    std::uint16_t Port;
    std::string Path;
    // Empty when USN is missing or holds no usable uuid; that alone does not refuse the answer.
    std::string Uuid;
};

std::vector<Accepted> AcceptedCases()
{
    // Enough to name a UDAP set when joined by a LOCATION. Rows built on it expect an empty Uuid
    // unless they add a USN of the form uuid:abc-123.
    const std::string st = "ST: urn:schemas-udap:service:netrcu:1\r\n";
    // A one-letter document name, the shortest that passes: a refused row shows that an empty name
    // does not.
    const std::string d = "/udap/api/data?target=d";
    // Each row bends one thing that real answers may vary: line ends, letter case, blanks,
    // folding, a missing port or a repeated header. A fold joins the next line to the value, so a
    // LOCATION that starts on its second line still reads as port 1990. The 64-byte name is the
    // longest allowed, with its 65-byte partner among the refused rows. Control bytes after the
    // empty line do no harm, because they are no longer headers.
    return {
        {"the usual answer", Answer(Usual), 8080, "/udap/api/data?target=netrcu.xml", "0a1b-2c3d"},
        {"no reason phrase", Answer(Usual, "HTTP/1.1 200"), 8080, "/udap/api/data?target=netrcu.xml", "0a1b-2c3d"},
        {"bare LF line ends", "HTTP/1.1 200 OK\nLOCATION: http://127.0.0.7:1990" + d + "\nST: urn:schemas-udap:x\n\n",
         1990, d, ""},
        {"no empty line at the end", "HTTP/1.1 200 OK\r\nST: urn:schemas-udap:x\r\nLOCATION: http://127.0.0.7" + d, 80,
         d, ""},
        {"lower-case names, blanks around values",
         Answer("location:   http://127.0.0.7:8080" + d + "  \r\nst:\turn:SCHEMAS-UDAP:service:netrcu:1\r\n"), 8080, d,
         ""},
        {"mixed-case scheme", Answer(st + "LOCATION: HTTP://127.0.0.7:1024" + d + "\r\n"), 1024, d, ""},
        {"no port means 80", Answer(st + "LOCATION: http://127.0.0.7" + d + "\r\n"), 80, d, ""},
        {"port 80 named", Answer(st + "LOCATION: http://127.0.0.7:80" + d + "\r\n"), 80, d, ""},
        {"highest port", Answer(st + "LOCATION: http://127.0.0.7:65535" + d + "\r\n"), 65535, d, ""},
        {"fragment dropped", Answer(st + "LOCATION: http://127.0.0.7:1990" + d + "#part\r\n"), 1990, d, ""},
        {"document names of every allowed character",
         Answer(st + "LOCATION: http://127.0.0.7:8080/udap/api/data?target=A-z_0.9\r\n"), 8080,
         "/udap/api/data?target=A-z_0.9", ""},
        {"a document name of 64 bytes",
         Answer(st + "LOCATION: http://127.0.0.7:8080/udap/api/data?target=" + std::string(64, 'n') + "\r\n"), 8080,
         "/udap/api/data?target=" + std::string(64, 'n'), ""},
        {"ssdp:all answer named by SERVER",
         Answer("ST: upnp:rootdevice\r\nSERVER: WebOS/1 UDAP/2.0\r\nLOCATION: http://127.0.0.7:1990" + d + "\r\n"),
         1990, d, ""},
        {"NT names the service",
         Answer("NT: urn:schemas-udap:service:netrcu:1\r\nLOCATION: http://127.0.0.7:9000" + d + "\r\n"), 9000, d, ""},
        {"ST is the root service", Answer("ST: udap:rootservice\r\nLOCATION: http://127.0.0.7:9000" + d + "\r\n"), 9000,
         d, ""},
        {"NT is the root service, upper case",
         Answer("NT: UDAP:ROOTSERVICE\r\nLOCATION: http://127.0.0.7:9000" + d + "\r\n"), 9000, d, ""},
        {"folded LOCATION", Answer(st + "LOCATION:\r\n http://127.0.0.7:1990" + d + "\r\n"), 1990, d, ""},
        {"folded SERVER", Answer("SERVER: Linux/2.6\r\n\tUDAP/2.0\r\nLOCATION: http://127.0.0.7:5000" + d + "\r\n"),
         5000, d, ""},
        {"identical duplicate LOCATION",
         Answer(st + "LOCATION: http://127.0.0.7:5000" + d + "\r\nLOCATION: http://127.0.0.7:5000" + d + "\r\n"), 5000,
         d, ""},
        {"USN without a type", Answer(st + "LOCATION: http://127.0.0.7:5000" + d + "\r\nUSN: uuid:abc-123\r\n"), 5000,
         d, "abc-123"},
        {"USN without uuid:", Answer(st + "LOCATION: http://127.0.0.7:5000" + d + "\r\nUSN: abc-123::x\r\n"), 5000, d,
         ""},
        {"USN with odd bytes", Answer(st + "LOCATION: http://127.0.0.7:5000" + d + "\r\nUSN: uuid:a<b>::x\r\n"), 5000,
         d, ""},
        {"body after the headers ignored", Answer(Usual) + "\x01\x02 anything", 8080,
         "/udap/api/data?target=netrcu.xml", "0a1b-2c3d"},
        {"other headers with odd names",
         Answer(st + "X-Weird_Header.1: \t\r\nLOCATION: http://127.0.0.7:5000" + d + "\r\n"), 5000, d, ""},
    };
}

TEST(ReadSsdpAnswer, AcceptsAnswersOfASetAtItsSendersAddress)
{
    for (const Accepted& c : AcceptedCases()) {
        SCOPED_TRACE(c.Name);
        const std::optional<SsdpAnswer> answer = ReadSsdpAnswer(c.Datagram, Sender);
        // The fields below are read through the optional, so an empty one has to stop the test
        // here; rows after the failing one are then not run.
        ASSERT_TRUE(answer.has_value());
        // The result carries the sender's address in the form it was passed in.
        EXPECT_EQ(answer->Address, Sender);
        EXPECT_EQ(answer->Port, c.Port);
        EXPECT_EQ(answer->Path, c.Path);
        EXPECT_EQ(answer->Uuid, c.Uuid);
    }
}

// No reason is recorded, because the reader answers with an empty optional whatever went wrong.
// Each row must therefore differ from an accepted answer in one respect, or it could be refused
// for another cause than its name says.
struct Refused {
    const char* Name;
    std::string Datagram;
};

// The usual answer (which is accepted) with `bytes` put inside the value of
// its header `name`, after the value's first `keep` characters: only those
// bytes can be what refuses it.
std::string UsualWith(const std::string& name, std::size_t keep, const std::string& bytes)
{
    std::string datagram = Answer(Usual);
    // The leading line end keeps the search from matching inside a value or another header's name.
    // The 4 covers that line end and the colon with its blank; adding the name's length lands on
    // the first character of the value. The name must be one that Usual carries, since a failed
    // find would wrap round to a wrong position.
    const std::size_t value = datagram.find("\r\n" + name + ": ") + 4 + name.size();
    // With keep 9 in SERVER the bytes land right after "Linux/2.6"; with 5 in USN they land
    // between "uuid:" and "0a1b". Passing a std::string keeps a NUL byte that a plain C string
    // would end at.
    return datagram.insert(value + keep, bytes);
}

std::vector<Refused> RefusedCases()
{
    const std::string st = "ST: urn:schemas-udap:service:netrcu:1\r\n";
    // Places one LOCATION value in an answer that already names a UDAP set, so the outcome depends
    // on the location alone.
    auto located = [&](const std::string& location) { return Answer(st + "LOCATION: " + location + "\r\n"); };
    // ST names no UDAP service here: the answer stands or falls by its SERVER.
    const std::string byServer = "ST: upnp:rootdevice\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n";
    return {
        // Status lines.
        {"404", Answer(Usual, "HTTP/1.1 404 Not Found")},
        {"HTTP/1.0", Answer(Usual, "HTTP/1.0 200 OK")},
        {"other reason phrase", Answer(Usual, "HTTP/1.1 200 Fine")},
        {"status line with a trailing blank", Answer(Usual, "HTTP/1.1 200 OK ")},
        {"a search, not an answer", Answer(Usual, "M-SEARCH * HTTP/1.1")},
        {"a notification", Answer(Usual, "NOTIFY * HTTP/1.1")},
        {"empty datagram", ""},
        {"status line only", "HTTP/1.1 200 OK\r\n\r\n"},
        // Not a UDAP set.
        {"another device", Answer("ST: upnp:rootdevice\r\nSERVER: Linux UPnP/1.0\r\n"
                                  "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"urn not at the start",
         Answer("ST: x-urn:schemas-udap:y\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"root service with more after it",
         Answer("ST: udap:rootservice:x\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"another udap: name", Answer("NT: udap:other\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"UDAP/1.0 server",
         Answer("SERVER: Linux UDAP/1.0\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"named only in another header",
         Answer("X-ST: urn:schemas-udap:y\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        // LOCATION: only http to the sender itself.
        {"no LOCATION", Answer(st)},
        {"empty LOCATION", located("")},
        {"third address", located("http://127.0.0.8:1990/udap/api/data?target=d")},
        {"third address on the default port", located("http://10.0.0.1/udap/api/data?target=d")},
        {"https", located("https://127.0.0.7:1990/udap/api/data?target=d")},
        {"no scheme", located("127.0.0.7:1990/udap/api/data?target=d")},
        {"host name", located("http://localhost:1990/udap/api/data?target=d")},
        {"host name that starts with the address", located("http://127.0.0.7.example:1990/udap/api/data?target=d")},
        {"user part", located("http://user@127.0.0.7:1990/udap/api/data?target=d")},
        {"user part naming the sender", located("http://127.0.0.7@127.0.0.8:1990/udap/api/data?target=d")},
        {"leading zero (octal reading)", located("http://127.0.0.07:1990/udap/api/data?target=d")},
        {"octal first part", located("http://0177.0.0.7:1990/udap/api/data?target=d")},
        {"hex part", located("http://0x7f.0.0.7:1990/udap/api/data?target=d")},
        {"three parts", located("http://127.0.7:1990/udap/api/data?target=d")},
        {"five parts", located("http://127.0.0.7.1:1990/udap/api/data?target=d")},
        {"part over 255", located("http://127.0.0.263:1990/udap/api/data?target=d")},
        {"empty part", located("http://127..0.7:1990/udap/api/data?target=d")},
        {"trailing dot", located("http://127.0.0.7.:1990/udap/api/data?target=d")},
        {"single number", located("http://2130706439:1990/udap/api/data?target=d")},
        {"port 0", located("http://127.0.0.7:0/udap/api/data?target=d")},
        {"port 65536", located("http://127.0.0.7:65536/udap/api/data?target=d")},
        {"port 99999999999", located("http://127.0.0.7:99999999999/udap/api/data?target=d")},
        {"port with a leading zero", located("http://127.0.0.7:01990/udap/api/data?target=d")},
        {"empty port", located("http://127.0.0.7:/udap/api/data?target=d")},
        {"signed port", located("http://127.0.0.7:+80/udap/api/data?target=d")},
        {"query right after the host", located("http://127.0.0.7?x")},
        {"IPv6 literal", located("http://[::1]:1990/udap/api/data?target=d")},
        {"blank inside the path", located("http://127.0.0.7:1990/udap/api/data?target=a b")},
        // Only where a set serves its description: port 80 or above 1023, and
        // a document of its data interface.
        {"port 1", located("http://127.0.0.7:1/udap/api/data?target=netrcu.xml")},
        {"port 22", located("http://127.0.0.7:22/udap/api/data?target=netrcu.xml")},
        {"port 79", located("http://127.0.0.7:79/udap/api/data?target=netrcu.xml")},
        {"port 81", located("http://127.0.0.7:81/udap/api/data?target=netrcu.xml")},
        {"port 443", located("http://127.0.0.7:443/udap/api/data?target=netrcu.xml")},
        {"port 1023", located("http://127.0.0.7:1023/udap/api/data?target=netrcu.xml")},
        {"no path", located("http://127.0.0.7:8080")},
        {"the root", located("http://127.0.0.7:8080/")},
        {"another document", located("http://127.0.0.7:8080/udap/description.xml")},
        {"a router's page", located("http://127.0.0.7:8080/cgi-bin/reboot?now=1")},
        {"the data path, other case", located("http://127.0.0.7:8080/UDAP/api/data?target=netrcu.xml")},
        {"the data path without a document", located("http://127.0.0.7:8080/udap/api/data?target=")},
        {"the data path, a second parameter", located("http://127.0.0.7:8080/udap/api/data?target=a.xml&x=1")},
        {"the data path, an escaped byte", located("http://127.0.0.7:8080/udap/api/data?target=%2e%2e")},
        {"the data path, a slash in the name", located("http://127.0.0.7:8080/udap/api/data?target=../x")},
        {"the data path, a document name of 65 bytes",
         located("http://127.0.0.7:8080/udap/api/data?target=" + std::string(65, 'n'))},
        {"a command path", located("http://127.0.0.7:8080/udap/api/command")},
        {"a path above the data path", located("http://127.0.0.7:8080/udap/../admin?target=x")},
        {"different duplicate LOCATION", Answer(st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n"
                                                     "LOCATION: http://127.0.0.8:1990/udap/api/data?target=d\r\n")},
        {"different duplicate LOCATION, other case",
         Answer(st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n"
                     "location: http://127.0.0.7:1991/udap/api/data?target=d\r\n")},
        {"different duplicate ST",
         Answer(st + "ST: upnp:rootdevice\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"different duplicate SERVER", Answer(Usual + "SERVER: Linux/2.6 UDAP/2.0 Set/2\r\n")},
        {"different duplicate SERVER, one not naming the set", Answer(byServer + "SERVER: Linux UDAP/2.0\r\n"
                                                                                 "server: Linux UPnP/1.0\r\n")},
        {"different duplicate USN", Answer(Usual + "USN: uuid:0a1b-2c3e::urn:schemas-udap:service:netrcu:1\r\n")},
        {"different duplicate NT", Answer(st + "NT: urn:schemas-udap:a\r\nNT: urn:schemas-udap:b\r\n"
                                               "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        // Bytes that no honest answer carries.
        {"NUL in a value",
         Answer(st + std::string("LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\0x\r\n", 58))},
        {"lone CR inside a header", Answer(st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\rX: y\r\n")},
        {"escape byte", Answer(st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\x1b[2J\r\n")},
        {"DEL byte", Answer(st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\x7f\r\n")},
        {"NUL in SERVER", UsualWith("SERVER", 6, std::string(1, '\0'))},
        {"escape sequence in SERVER", UsualWith("SERVER", 0, "\x1b[2J")},
        {"DEL at the end of SERVER", UsualWith("SERVER", 24, "\x7f")},
        {"lone CR inside SERVER", UsualWith("SERVER", 9, "\r")},
        {"backspace in a SERVER that alone names the set", Answer(byServer + "SERVER: Linux UDAP/2.0\b\r\n")},
        {"control byte in a folded SERVER line", Answer(byServer + "SERVER: Linux/2.6\r\n\tUDAP/2.0\x01\r\n")},
        {"NUL in USN", UsualWith("USN", 9, std::string(1, '\0'))},
        {"bell in the uuid of USN", UsualWith("USN", 5, "\a")},
        {"escape byte in the type of USN", UsualWith("USN", 20, "\x1b")},
        {"DEL in USN", UsualWith("USN", 0, "\x7f")},
        {"NUL in ST", UsualWith("ST", 17, std::string(1, '\0'))},
        {"unit separator in ST", UsualWith("ST", 0, "\x1f")},
        {"vertical tab in ST", UsualWith("ST", 33, "\v")},
        {"form feed in NT",
         Answer(
             "NT: urn:schemas-udap:\fservice:netrcu:1\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"control byte in a header nobody reads", Answer(Usual + "X-Note: a\x02-b\r\n")},
        // Header block shape.
        {"line without a colon", Answer(st + "garbage\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"blank before the colon", Answer(st + "LOCATION : http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"empty name", Answer(st + ": x\r\nLOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"fold before any header",
         Answer(" folded\r\n" + st + "LOCATION: http://127.0.0.7:1990/udap/api/data?target=d\r\n")},
        {"oversized datagram",
         Answer(Usual + "X-Pad: " + std::string(MaxSsdpAnswerBytes, 'a') + "\r\n").substr(0, MaxSsdpAnswerBytes + 1)},
    };
}

TEST(ReadSsdpAnswer, RefusesAnythingElse)
{
    // The names are traced because a failure would otherwise print just "false" for one of many
    // similar datagrams.
    for (const Refused& c : RefusedCases()) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(ReadSsdpAnswer(c.Datagram, Sender).has_value());
    }
}

TEST(ReadSsdpAnswer, AnAnswerMayFillTheDatagramUpToItsLimit)
{
    // Ends inside an open X-Pad value, so the size can be tuned byte by byte with harmless
    // letters.
    const std::string head = "HTTP/1.1 200 OK\r\nST: urn:schemas-udap:x\r\n"
                             "LOCATION: http://127.0.0.7:8080/udap/api/data?target=netrcu.xml\r\nX-Pad: ";
    // Fills up to the limit exactly. The head has to stay shorter than MaxSsdpAnswerBytes, as the
    // subtraction is unsigned and would wrap.
    const std::string full = head + std::string(MaxSsdpAnswerBytes - head.size(), 'p');
    // Checks the test's own arithmetic first: a datagram one byte short would still be accepted
    // below and would prove nothing about the limit.
    ASSERT_EQ(full.size(), MaxSsdpAnswerBytes);
    const std::optional<SsdpAnswer> answer = ReadSsdpAnswer(full, Sender);
    ASSERT_TRUE(answer.has_value());
    // Shows that the headers before the padding were read as usual, although the last line has no
    // line end.
    EXPECT_EQ(answer->Path, "/udap/api/data?target=netrcu.xml");
    // One more padding letter changes nothing but the size, so the limit is what refuses it.
    EXPECT_FALSE(ReadSsdpAnswer(full + "p", Sender).has_value());
}

// The rule on its own, for the session that checks each place again before it fetches.
TEST(IsDescriptionLocation, Port80OrAbove1023AndADocumentOfTheDataInterface)
{
    const std::string usual(UsualDescriptionPath);
    // The constants are compared with literals here because the rows below use the path constant;
    // a change of its value would otherwise move the expectations along with it.
    EXPECT_EQ(UsualDescriptionPort, 8080);
    EXPECT_EQ(usual, "/udap/api/data?target=netrcu.xml");
    // The port rows sit on both sides of each edge: 79, 80 and 81, then 1023 and 1024. The path
    // rows go from a one-letter name, which passes, to an empty name, a blank, a slash, a second
    // question mark and a fragment, which do not.
    const struct {
        std::uint16_t Port;
        std::string Path;
        bool Allowed;
    } cases[] = {
        {8080, usual, true},
        {80, usual, true},
        {1024, usual, true},
        {65535, usual, true},
        {0, usual, false},
        {79, usual, false},
        {81, usual, false},
        {1023, usual, false},
        {8080, "/udap/api/data?target=x", true},
        {8080, "/udap/api/data?target=", false},
        {8080, "/udap/api/data?target=a b", false},
        {8080, "/udap/api/data?target=a/b", false},
        {8080, "/udap/api/data?target=a?b", false},
        {8080, "/udap/api/data?target=a#b", false},
        {8080, "/udap/api/data", false},
        {8080, "", false},
        {8080, "/", false},
    };
    // Takes a port and path already split, so the rule can be asked without a datagram or a
    // sender.
    for (const auto& c : cases) EXPECT_EQ(IsDescriptionLocation(c.Port, c.Path), c.Allowed) << c.Port << c.Path;
}

TEST(ReadSsdpAnswer, TheSenderMustBeADottedAddress)
{
    const std::string datagram = Answer(Usual);
    // The same datagram with a proper sender passes, so the refusals below come from the sender's
    // text.
    ASSERT_TRUE(ReadSsdpAnswer(datagram, "127.0.0.7").has_value());
    for (const char* sender : {"", "127.0.0.07", "127.0.0", "localhost", "127.0.0.7 "}) {
        SCOPED_TRACE(sender);
        EXPECT_FALSE(ReadSsdpAnswer(datagram, sender).has_value());
    }
}

TEST(ReadSsdpAnswer, AddressIsTheSendersWhateverTheLocationLooksLike)
{
    const std::optional<SsdpAnswer> answer =
        ReadSsdpAnswer(Answer("ST: urn:schemas-udap:x\r\nLOCATION: http://10.1.20.255:1990/udap/api/data?target=d\r\n"),
                       "10.1.20.255");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Address, "10.1.20.255");
}

// Many folded lines, many headers, one huge fold: each read in one pass and
// refused (no LOCATION), without a crash.
TEST(ReadSsdpAnswer, HostileHeaderBlocksAreRefused)
{
    // The LOCATION line inserted later is 56 bytes long, so 64 spare bytes keep each block within
    // the limit after the insertion too.
    const std::size_t room = MaxSsdpAnswerBytes - 64; // leaves room for a LOCATION
    // One SERVER value continued over as many lines as fit, each fold adding four bytes: a line
    // end, a blank and a letter.
    std::string folds = "HTTP/1.1 200 OK\r\nSERVER: UDAP/2.0";
    while (folds.size() + 4 <= room) folds += "\r\n b";
    // The same ST header over and over, 30 bytes a time. The copies are identical, so the rule
    // about differing duplicates does not apply.
    std::string headers = "HTTP/1.1 200 OK\r\n";
    while (headers.size() + 30 <= room) headers += "ST: urn:schemas-udap:service\r\n";
    // Many headers of the shortest kind, a one-letter name with an empty value, after an ST that
    // names a set.
    std::string names = "HTTP/1.1 200 OK\r\nST: urn:schemas-udap:x\r\n";
    while (names.size() + 4 <= room) names += "a:\r\n";

    EXPECT_FALSE(ReadSsdpAnswer(folds, Sender).has_value());
    EXPECT_FALSE(ReadSsdpAnswer(headers, Sender).has_value());
    EXPECT_FALSE(ReadSsdpAnswer(names, Sender).has_value());
    // The same blocks with a LOCATION in front are answers: the size alone refuses nothing.
    const std::string location = "LOCATION: http://127.0.0.7:8080/udap/api/data?target=d\r\n";
    // The length of the status line with its line end, 17 bytes, is the offset at which the first
    // header starts.
    const std::size_t statusEnd = std::string("HTTP/1.1 200 OK\r\n").size();
    // Pointers are used so that the insertion changes the blocks themselves and copies none of
    // them.
    for (std::string* block : {&folds, &headers, &names}) {
        // The line goes in front because the folded block ends without a line end; appended there,
        // LOCATION would become part of the last SERVER line.
        block->insert(statusEnd, location);
        EXPECT_TRUE(ReadSsdpAnswer(*block, Sender).has_value());
    }
}

} // namespace
} // namespace brisvane
