#include "tools/tvsim/Ssdp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tvsim {
namespace {

std::string MSearch(const std::string& target, const std::string& mx = "2")
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: " + mx +
           "\r\nST: " + target + "\r\n\r\n";
}

Identity Sample()
{
    return Identity{"127.0.0.3", 8080, "0f0e-11", "A&B <x> \xC3\xA9", "tvsim \"42\"", "Linux/6.1.0"};
}

TEST(Ssdp, ReadsSearchesAndClampsTheWait)
{
    struct Case {
        std::string Datagram;
        std::string Target;
        int Wait;
    };
    const std::vector<Case> cases{
        {MSearch("urn:schemas-udap:service:netrcu:1"), "urn:schemas-udap:service:netrcu:1", 2},
        {MSearch("ssdp:all", "5"), "ssdp:all", 5},
        {MSearch("ssdp:all", "120"), "ssdp:all", 5},
        {MSearch("ssdp:all", "0"), "ssdp:all", 1},
        {MSearch("ssdp:all", "-3"), "ssdp:all", 1},
        {MSearch("ssdp:all", "x"), "ssdp:all", 1},
        {"M-SEARCH * HTTP/1.1\nst:  upnp:rootdevice \nman:ssdp:discover\n", "upnp:rootdevice", 1},
    };
    for (const Case& c : cases) {
        const std::optional<Search> search = ReadSearch(c.Datagram);
        ASSERT_TRUE(search.has_value()) << c.Datagram;
        EXPECT_EQ(search->Target, c.Target) << c.Datagram;
        EXPECT_EQ(search->MaxWaitSeconds, c.Wait) << c.Datagram;
    }
}

TEST(Ssdp, IgnoresWhatIsNotASearch)
{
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
    };
    for (const std::string& datagram : datagrams) EXPECT_FALSE(ReadSearch(datagram).has_value()) << datagram;
}

TEST(Ssdp, AnswersItsOwnTargetAndAllOnly)
{
    EXPECT_TRUE(AnswersTarget("urn:schemas-udap:service:netrcu:1"));
    EXPECT_TRUE(AnswersTarget("ssdp:all"));
    for (const char* other :
         {"upnp:rootdevice", "urn:schemas-udap:service:netrcu:2", "URN:SCHEMAS-UDAP:SERVICE:NETRCU:1", "ssdp:all ", "",
          "urn:schemas-upnp-org:device:MediaRenderer:1"})
        EXPECT_FALSE(AnswersTarget(other)) << other;
}

TEST(Ssdp, AnswerCarriesEveryHeader)
{
    const std::string answer = SearchAnswer(Sample(), "ssdp:all");
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    std::map<std::string, std::string> headers;
    std::size_t at = answer.find("\r\n") + 2;
    for (std::size_t end; (end = answer.find("\r\n", at)) != at; at = end + 2) {
        const std::string line = answer.substr(at, end - at);
        const auto colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        headers[line.substr(0, colon)] = line.substr(colon + 1);
    }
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
    EXPECT_NE(uuid, StableUuid("127.0.0.4", 8080));
    EXPECT_NE(uuid, StableUuid("127.0.0.3", 8081));
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(uuid[i], '-') << uuid;
        else
            EXPECT_NE(std::string("0123456789abcdef").find(uuid[i]), std::string::npos) << uuid;
    }
    EXPECT_EQ(uuid[14], '5') << uuid;
}

} // namespace
} // namespace tvsim
