// The address arithmetic of a search: where an interface's broadcast search
// goes, and which addresses share its network.
#include "discovery/Ipv4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisvane {
namespace {

// Runs the IPv4 helpers over tables of literal addresses, one call per row. Dotted text is first
// turned into a 32-bit number by this helper, the arithmetic under test works on those numbers,
// and broadcast results are turned back into text so that a failure prints a readable address. The
// round-trip test therefore underlies the others: if parsing were wrong, the later tables would
// judge the wrong numbers. The tests share no state and can run in any order.
std::uint32_t Address(const char* dotted)
{
    // value() throws std::bad_optional_access on text the parser refuses, so a typo in a table
    // ends the test instead of comparing some other number.
    return ParseDottedIpv4(dotted).value();
}

TEST(Ipv4, DottedTextRoundTripsAndRefusesOddForms)
{
    for (const char* text : {"0.0.0.0", "127.0.0.1", "192.168.0.40", "255.255.255.255"}) {
        ASSERT_TRUE(ParseDottedIpv4(text).has_value()) << text;
        EXPECT_EQ(DottedIpv4(*ParseDottedIpv4(text)), text);
    }
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "01.2.3.4", "1.2.3.256", "1..3.4", "1.2.3.4.", " 1.2.3.4",
                             "0x7f.0.0.1", "2130706433"}) {
        EXPECT_FALSE(ParseDottedIpv4(text).has_value()) << text;
    }
}

TEST(Ipv4, TheDirectedBroadcastIsTheAddressWithEveryHostBitSet)
{
    const struct {
        const char* Interface;
        int Prefix;
        const char* Broadcast; // nullptr: none
    } cases[] = {
        {"192.168.0.17", 24, "192.168.0.255"},
        {"192.168.0.17", 16, "192.168.255.255"},
        {"10.1.2.3", 8, "10.255.255.255"},
        {"172.16.5.4", 20, "172.16.15.255"},
        {"192.168.0.17", 30, "192.168.0.19"},
        {"127.0.0.1", 8, "127.255.255.255"},
        {"127.0.0.2", 32, "127.255.255.255"}, // loopback is one /8, whatever is reported
        {"127.0.0.1", 0, "127.255.255.255"},
        {"192.168.0.17", 31, nullptr}, // a point-to-point pair has no broadcast address
        {"192.168.0.17", 32, nullptr},
        {"192.168.0.17", 0, "192.255.255.255"}, // never the limited broadcast: read as a /8
        {"192.168.0.17", -5, "192.255.255.255"},
        {"255.1.2.3", 8, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Interface) + "/" + std::to_string(c.Prefix));
        const std::optional<std::uint32_t> broadcast = DirectedBroadcast(Address(c.Interface), c.Prefix);
        // The null check comes first because a null pointer cannot be compared as text.
        if (c.Broadcast == nullptr) {
            EXPECT_FALSE(broadcast.has_value());
        } else {
            ASSERT_TRUE(broadcast.has_value());
            EXPECT_EQ(DottedIpv4(*broadcast), c.Broadcast);
        }
    }
}

TEST(Ipv4, SameNetworkComparesThePrefix)
{
    const struct {
        const char* Interface;
        int Prefix;
        const char* Other;
        bool Same;
    } cases[] = {
        {"192.168.0.17", 24, "192.168.0.40", true}, {"192.168.0.17", 24, "192.168.1.40", false},
        {"192.168.0.17", 23, "192.168.1.40", true}, {"10.0.0.1", 8, "10.200.3.4", true},
        {"10.0.0.1", 8, "11.0.0.1", false},         {"127.0.0.1", 32, "127.9.9.9", true},
        {"127.0.0.1", 8, "128.0.0.1", false},       {"192.168.0.17", 32, "192.168.0.18", false},
        {"192.168.0.17", 32, "192.168.0.17", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameNetwork(Address(c.Interface), c.Prefix, Address(c.Other)), c.Same)
            << c.Interface << "/" << c.Prefix << " " << c.Other;
    }
}

TEST(Ipv4, OnlyPlausibleSendersAreHeard)
{
    // The same own addresses go into each row. They refuse a sender on the two ordinary interfaces
    // but not on the loopback one.
    const std::vector<std::uint32_t> own = {Address("192.168.0.17"), Address("10.0.0.5"), Address("127.0.0.1")};
    const struct {
        const char* Interface;
        int Prefix;
        const char* Sender;
        bool Heard;
    } cases[] = {
        {"192.168.0.17", 24, "192.168.0.40", true},
        {"192.168.0.17", 24, "192.168.0.1", true},
        {"192.168.0.17", 24, "192.168.0.0", true},    // a host may hold the network's first address
        {"192.168.0.17", 24, "192.168.0.255", false}, // the interface's broadcast address
        {"192.168.0.17", 24, "192.168.0.17", false},  // the PC itself
        {"192.168.0.17", 16, "192.168.255.255", false},
        {"192.168.0.17", 16, "192.168.0.255", true}, // an ordinary host in a /16
        {"192.168.0.17", 24, "192.168.1.40", false}, // outside the interface's network
        {"192.168.0.17", 24, "10.0.0.5", false},
        {"192.168.0.17", 24, "127.0.0.1", false},
        {"192.168.0.17", 24, "0.0.0.0", false},
        {"192.168.0.17", 24, "0.1.2.3", false},
        {"192.168.0.17", 24, "224.0.0.1", false},
        {"192.168.0.17", 24, "239.255.255.250", false},
        {"192.168.0.17", 24, "240.0.0.1", false},
        {"192.168.0.17", 24, "255.255.255.255", false},
        {"10.0.0.5", 8, "10.0.0.17", true},
        {"10.0.0.5", 8, "10.255.255.255", false},
        {"10.0.0.5", 8, "10.0.0.5", false},
        {"10.0.0.5", 8, "192.168.0.17", false}, // the PC's other interface
        {"127.0.0.1", 8, "127.0.0.1", true},    // loopback: the PC's own addresses are the simulators
        {"127.0.0.1", 8, "127.0.0.21", true},
        {"127.0.0.1", 8, "127.255.255.255", false},
        {"127.0.0.1", 8, "192.168.0.17", false},
        {"127.0.0.1", 8, "192.168.0.40", false},
        {"127.0.0.1", 8, "0.0.0.0", false},
        {"127.0.0.1", 8, "224.0.0.1", false},
        {"127.0.0.2", 32, "127.0.0.9", true}, // loopback is one /8 whatever is reported
    };
    for (const auto& c : cases) {
        // Sender and interface are both plain 32-bit numbers, so swapping them would still
        // compile; the sender goes first.
        EXPECT_EQ(IsPlausibleSender(Address(c.Sender), Address(c.Interface), c.Prefix, own), c.Heard)
            << c.Sender << " on " << c.Interface << "/" << c.Prefix;
    }
}

} // namespace
} // namespace brisvane
