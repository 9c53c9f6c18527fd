// The find session's tests over the fake network, with the interfaces the
// test chooses.
#pragma once

#include <utility>
#include <vector>

#include "discovery/FindNetwork.h"
#include "support/net/FakeNetwork.h"

namespace brisvane::test {

// Interfaces the test chooses.
class ListedInterfaces final : public InterfaceSource {
public:
    explicit ListedInterfaces(std::vector<Ipv4Interface> interfaces) : Interfaces(std::move(interfaces)) {}
    std::vector<Ipv4Interface> UpIpv4Interfaces() override { return Interfaces; }
    std::vector<Ipv4Interface> Interfaces;
};

} // namespace brisvane::test
