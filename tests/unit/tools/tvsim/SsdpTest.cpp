/*
 * Checks how the simulator is found on the network, working on datagram text and addresses without
 * opening a socket. ReadSearch turns a datagram into a way, a target and a wait; AnswersWay and
 * AnswersTarget decide whether that search deserves an answer; SearchAnswer writes it, with a
 * LOCATION for the description that DescriptionDocument produces. A search has to pass both
 * decisions, and the tests join them the same way. The last tests cover the identifier derived
 * from address and port, and the choice of the network whose senders the set belongs with.
 */
#include "tools/tvsim/Ssdp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tvsim {
namespace {

// The wait is passed as text so that tests can send values that are negative or no number at all.
std::string MSearch(const std::string& target, const std::string& mx = "2")
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " + mx +
           "\r\nST: " + target + "\r\n\r\n";
}

// The broadcast search as the remote sends it, byte for byte.
std::string BSearch(const std::string& target)
{
    return "B-SEARCH * HTTP/1.1\r\nHOST: 255.255.255.255:1990\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + target +
           "\r\nUSER-AGENT: UDAP/2.0\r\n\r\n";
}

// The remote's M-SEARCH: the same shape as its B-SEARCH.
std::string RemoteMSearch(const std::string& target)
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + target +
           "\r\nUSER-AGENT: UDAP/2.0\r\n\r\n";
}

const std::string Netrcu = "urn:schemas-udap:service:netrcu:1";
const std::string Root = "udap:rootservice";

Identity Sample()
{
    // Name and model hold an ampersand, angle brackets, quotes and a non-ASCII letter, which the
    // description has to escape or pass on.
    return Identity{"127.0.0.3", 8080, "0f0e-11", "A&B <x> \xC3\xA9", "tvsim \"42\"", "Linux/6.1.0"};
}

TEST(Ssdp, ReadsSearchesAndClampsTheWait)
{
    constexpr auto M = SearchWay::Multicast;
    constexpr auto B = SearchWay::Broadcast;
    struct Case {
        std::string Datagram;
        SearchWay Way;
        std::string Target;
        int Wait;
    };
    // The wait is clamped to 1 through 5 seconds: 120 becomes 5, while 0, -3, "x" and a missing MX
    // all become 1. Header names match in either case, the target loses its surrounding spaces,
    // and MAN is accepted with or without quotes. Bare newlines and a missing empty line at the
    // end are tolerated.
    const std::vector<Case> cases{
        {MSearch("urn:schemas-udap:service:netrcu:1"), M, "urn:schemas-udap:service:netrcu:1", 2},
        {MSearch("ssdp:all", "5"), M, "ssdp:all", 5},
        {MSearch("ssdp:all", "120"), M, "ssdp:all", 5},
        {MSearch("ssdp:all", "0"), M, "ssdp:all", 1},
        {MSearch("ssdp:all", "-3"), M, "ssdp:all", 1},
        {MSearch("ssdp:all", "x"), M, "ssdp:all", 1},
        {"M-SEARCH * HTTP/1.1\nst:  upnp:rootdevice \nman:ssdp:discover\n", M, "upnp:rootdevice", 1},
        {RemoteMSearch(Root), M, Root, 2},
        {BSearch(Root), B, Root, 2},
        {BSearch(Netrcu), B, Netrcu, 2},
        {BSearch("ssdp:all"), B, "ssdp:all", 2},
        {"B-SEARCH * HTTP/1.1\nMAN: ssdp:discover\nST: udap:rootservice\n", B, Root, 1},
    };
    for (const Case& c : cases) {
        const std::optional<Search> search = ReadSearch(c.Datagram);
        // Stops the test here if there is no search, since the lines below dereference the
        // optional.
        ASSERT_TRUE(search.has_value()) << c.Datagram;
        EXPECT_EQ(search->Way, c.Way) << c.Datagram;
        EXPECT_EQ(search->Target, c.Target) << c.Datagram;
        EXPECT_EQ(search->MaxWaitSeconds, c.Wait) << c.Datagram;
    }
}

TEST(Ssdp, IgnoresWhatIsNotASearch)
{
    // Unlike the header names, the method is case-sensitive, and version and asterisk must match
    // exactly. One line without a colon spoils the whole datagram, even if MAN and ST are fine.
    // The entry with a zero byte needs its length, 60, spelled out; otherwise the string would end
    // at that byte and the headers after it would be lost.
    const std::vector<std::string> datagrams{
        "",
        "\r\n\r\n",
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: urn:schemas-udap:service:netrcu:1\r\nNTS: "
        "ssdp:alive\r\n\r\n",
        "HTTP/1.1 200 OK\r\nST: ssdp:all\r\n\r\n",
        "M-SEARCH * HTTP/1.0\r\nMAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n",
        "M-SEARCH / HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n",
        "M-SEARCH * HTTP/1.1\r\nST: ssdp:all\r\n\r\n",                         // no MAN
        "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:update\"\r\nST: ssdp:all\r\n\r\n", // another MAN
        "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\n\r\n",               // no ST
        "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST:\r\n\r\n",        // empty ST
        "M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nno colon\r\nST: ssdp:all\r\n\r\n",
        std::string("M-SEARCH * HTTP/1.1\0\r\nMAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n", 60),
        "B-SEARCH * HTTP/1.0\r\nMAN: \"ssdp:discover\"\r\nST: udap:rootservice\r\n\r\n",
        "b-search * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: udap:rootservice\r\n\r\n",
        "B-SEARCH * HTTP/1.1\r\nST: udap:rootservice\r\n\r\n",   // no MAN
        "B-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\n\r\n", // no ST
        "X-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: udap:rootservice\r\n\r\n",
    };
    for (const std::string& datagram : datagrams) EXPECT_FALSE(ReadSearch(datagram).has_value()) << datagram;
}

TEST(Ssdp, AnswersItsOwnTargetTheRootServiceAndAllOnly)
{
    for (const SearchWay way : {SearchWay::Multicast, SearchWay::Broadcast}) {
        EXPECT_TRUE(AnswersTarget("urn:schemas-udap:service:netrcu:1", way));
        EXPECT_TRUE(AnswersTarget("udap:rootservice", way));
        // The comparison is exact: another version number, other letter case or a trailing space
        // is enough to miss. AnswersTarget does no trimming of its own; that has happened in
        // ReadSearch.
        for (const char* other :
             {"upnp:rootdevice", "urn:schemas-udap:service:netrcu:2", "URN:SCHEMAS-UDAP:SERVICE:NETRCU:1", "ssdp:all ",
              "", "udap:rootservice ", "UDAP:ROOTSERVICE", "udap:rootservice:1",
              "urn:schemas-upnp-org:device:MediaRenderer:1"})
            EXPECT_FALSE(AnswersTarget(other, way)) << other;
    }
    // ssdp:all is a multicast search; the broadcast search names its target.
    EXPECT_TRUE(AnswersTarget("ssdp:all", SearchWay::Multicast));
    EXPECT_FALSE(AnswersTarget("ssdp:all", SearchWay::Broadcast));
}

TEST(Ssdp, EachChoiceOfWaysAnswersOnlyItsSearches)
{
    constexpr auto M = AnsweredWays::Multicast;
    constexpr auto B = AnsweredWays::Broadcast;
    constexpr auto Both = AnsweredWays::Both;
    struct Case {
        AnsweredWays Ways;
        std::string Datagram;
        bool Answered;
    };
    // With Both, a broadcast search for ssdp:all still goes unanswered, because the target check
    // refuses it. With Broadcast only, a multicast search for the root service has a good target
    // but comes the wrong way.
    const std::vector<Case> cases{
        {Both, RemoteMSearch(Netrcu), true},
        {Both, RemoteMSearch(Root), true},
        {Both, RemoteMSearch("ssdp:all"), true},
        {Both, BSearch(Root), true},
        {Both, BSearch(Netrcu), true},
        {Both, BSearch("ssdp:all"), false},
        {Both, BSearch("upnp:rootdevice"), false},
        {Both, RemoteMSearch("upnp:rootdevice"), false},
        {M, RemoteMSearch(Netrcu), true},
        {M, RemoteMSearch(Root), true},
        {M, RemoteMSearch("ssdp:all"), true},
        {M, BSearch(Root), false},
        {M, BSearch(Netrcu), false},
        {B, RemoteMSearch(Netrcu), false},
        {B, RemoteMSearch(Root), false},
        {B, RemoteMSearch("ssdp:all"), false},
        {B, BSearch(Root), true},
        {B, BSearch(Netrcu), true},
    };
    for (const Case& c : cases) {
        const std::optional<Search> search = ReadSearch(c.Datagram);
        ASSERT_TRUE(search.has_value()) << c.Datagram;
        // Both checks are needed: the first compares the way with the set's choice, the second the
        // target with the way it came.
        EXPECT_EQ(AnswersWay(c.Ways, search->Way) && AnswersTarget(search->Target, search->Way), c.Answered)
            << static_cast<int>(c.Ways) << " " << c.Datagram;
    }
}

TEST(Ssdp, AnswerBytesForEachSearchForm)
{
    // TVSIM_VERSION has to be a string literal, as it is joined to its neighbours by placing them
    // side by side.
    const std::string head = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
                             "LOCATION: http://127.0.0.3:8080/udap/api/data?target=netrcu.xml\r\n"
                             "SERVER: Linux/6.1.0 UDAP/2.0 tvsim/" TVSIM_VERSION "\r\n";
    // The USN names the netrcu service whichever target was searched for; only ST repeats the
    // target of the search.
    const std::string usn = "USN: uuid:0f0e-11::urn:schemas-udap:service:netrcu:1\r\n\r\n";
    struct Case {
        std::string Datagram;
        std::string Answer;
    };
    const std::vector<Case> cases{
        {RemoteMSearch(Netrcu), head + "ST: urn:schemas-udap:service:netrcu:1\r\n" + usn},
        {RemoteMSearch(Root), head + "ST: udap:rootservice\r\n" + usn},
        {RemoteMSearch("ssdp:all"), head + "ST: ssdp:all\r\n" + usn},
        {BSearch(Root), head + "ST: udap:rootservice\r\n" + usn},
        {BSearch(Netrcu), head + "ST: urn:schemas-udap:service:netrcu:1\r\n" + usn},
    };
    for (const Case& c : cases) {
        const std::optional<Search> search = ReadSearch(c.Datagram);
        ASSERT_TRUE(search.has_value()) << c.Datagram;
        // SearchAnswer is given no way and so cannot judge one; the decision to answer is made
        // before it is called.
        ASSERT_TRUE(AnswersTarget(search->Target, search->Way)) << c.Datagram;
        EXPECT_EQ(SearchAnswer(Sample(), search->Target), c.Answer) << c.Datagram;
    }
}

TEST(Ssdp, AnswerCarriesEveryHeader)
{
    const std::string answer = SearchAnswer(Sample(), "ssdp:all");
    // Without four characters the subtraction below would wrap around and substr would throw.
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    std::map<std::string, std::string> headers;
    // Starts behind the status line, at the first header.
    std::size_t at = answer.find("\r\n") + 2;
    // Each round takes one header line. The loop ends at the empty line, where the next line end
    // is found at the very position the search began.
    for (std::size_t end; (end = answer.find("\r\n", at)) != at; at = end + 2) {
        const std::string line = answer.substr(at, end - at);
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        // The split is at the first colon, so LOCATION keeps the ones in its address. The space
        // after the colon stays in the value, which is why the expected texts begin with one and
        // the empty EXT does not.
        headers[line.substr(0, colon)] = line.substr(colon + 1);
    }
    // Counted before the lookups, since operator[] adds an entry for a name that is missing.
    EXPECT_EQ(headers.size(), 6u);
    EXPECT_EQ(headers["CACHE-CONTROL"], " max-age=1800");
    EXPECT_EQ(headers["EXT"], "");
    EXPECT_EQ(headers["LOCATION"], " http://127.0.0.3:8080/udap/api/data?target=netrcu.xml");
    EXPECT_EQ(headers["SERVER"], " Linux/6.1.0 UDAP/2.0 tvsim/" TVSIM_VERSION);
    EXPECT_EQ(headers["ST"], " ssdp:all");
    EXPECT_EQ(headers["USN"], " uuid:0f0e-11::urn:schemas-udap:service:netrcu:1");
}

TEST(Ssdp, DescriptionEscapesNameAndModel)
{
    // Markup characters become entities in both name and model, while the two bytes of the
    // accented letter pass through unchanged.
    EXPECT_EQ(DescriptionDocument(Sample()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><envelope><device><deviceType>"
              "urn:schemas-udap:device:netrcu:1</deviceType><modelName>tvsim &quot;42&quot;</modelName>"
              "<friendlyName>A&amp;B &lt;x&gt; \xC3\xA9</friendlyName><uuid>0f0e-11</uuid></device></envelope>");
    EXPECT_EQ(XmlEscape("'&'"), "&apos;&amp;&apos;");
}

TEST(Ssdp, UuidIsStablePerAddressAndPort)
{
    const std::string uuid = StableUuid("127.0.0.3", 8080);
    EXPECT_EQ(uuid, StableUuid("127.0.0.3", 8080));
    // A change of either the address or the port must give another identifier, so that several
    // sets on one machine stay distinct.
    EXPECT_NE(uuid, StableUuid("127.0.0.4", 8080));
    EXPECT_NE(uuid, StableUuid("127.0.0.3", 8081));
    // Guards the indexing below: 32 hex digits and 4 hyphens make 36 characters.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // The hyphens split the text into groups of 8, 4, 4, 4 and 12.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-') << uuid;
        else
            EXPECT_NE(std::string("0123456789abcdef").find(uuid[i]), std::string::npos) << uuid;
    }
    // The first digit of the third group is the UUID version; 5 marks one derived from a name by
    // hashing, which is what makes it repeatable.
    EXPECT_EQ(uuid[14], '5') << uuid;
}

constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

TEST(Ssdp, NetworkOfTheSetsAddressAmongTheInterfaces)
{
    const std::vector<Ipv4Network> interfaces{
        {Ip(127, 0, 0, 1), 8}, {Ip(127, 0, 81, 1), 24}, {Ip(192, 168, 0, 7), 24},
        {Ip(10, 1, 2, 3), 16}, {Ip(10, 1, 2, 4), 30},
    };
    struct Case {
        std::uint32_t Address;
        std::string Network;
    };
    const std::vector<Case> cases{
        {Ip(127, 0, 0, 1), "127.0.0.0/8"},      {Ip(127, 0, 5, 1), "127.0.0.0/8"}, // not configured, in lo's network
        {Ip(127, 0, 81, 1), "127.0.81.0/24"},                                      // its own interface address
        {Ip(127, 0, 81, 9), "127.0.81.0/24"},                                      // the narrowest network holding it
        {Ip(192, 168, 0, 7), "192.168.0.0/24"}, {Ip(10, 1, 2, 4), "10.1.2.4/30"},
        {Ip(10, 1, 9, 9), "10.1.0.0/16"},       {Ip(172, 16, 0, 1), "172.16.0.1/32"}, // on no interface: itself alone
    };
    for (const Case& c : cases) EXPECT_EQ(NetworkOf(c.Address, interfaces).Text(), c.Network) << c.Network;
    // With no interfaces the address is left alone in a /32, just like one that no network holds.
    EXPECT_EQ(NetworkOf(Ip(127, 0, 0, 1), {}).Text(), "127.0.0.1/32");
}

TEST(Ssdp, NetworkHoldsItsSendersOnly)
{
    const Ipv4Network lan{Ip(192, 168, 0, 7), 24};
    EXPECT_TRUE(lan.Contains(Ip(192, 168, 0, 1)));
    EXPECT_TRUE(lan.Contains(Ip(192, 168, 0, 255)));
    EXPECT_FALSE(lan.Contains(Ip(192, 168, 1, 1)));
    EXPECT_FALSE(lan.Contains(Ip(10, 0, 0, 1)));
    EXPECT_FALSE(lan.Contains(Ip(127, 0, 0, 1)));
    // A prefix of 0 holds every address. It is the edge case of the mask, as shifting a 32-bit
    // value by 32 is undefined in C++.
    EXPECT_TRUE((Ipv4Network{0, 0}).Contains(Ip(8, 8, 8, 8)));
    // At the other end a prefix of 32 compares all bits, so only the address itself is inside.
    EXPECT_FALSE((Ipv4Network{Ip(127, 0, 0, 1), 32}).Contains(Ip(127, 0, 0, 2)));
    EXPECT_TRUE((Ipv4Network{Ip(127, 0, 0, 1), 32}).Contains(Ip(127, 0, 0, 1)));
}

} // namespace
} // namespace tvsim
