// A host name looked up within a time limit. The system's resolver may take
// seconds (a name is asked on the network: DNS, LLMNR, NetBIOS, mDNS), and the
// command client waits on the GUI thread, so the lookup runs on a thread of
// its own and the caller waits for it only as long as its connect may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brisvane {

// A blocking lookup of one IPv4 host name: the address in network byte
// order, or empty when the name is unknown. The system's in the program, a
// scripted one in the tests.
using NameLookup = std::function<std::optional<std::uint32_t>(const std::string& name)>;

// Lookups that may still be running, left behind by callers that stopped
// waiting: a resolver that never answers costs no more threads than these.
inline constexpr int MaxLookupsUnderWay = 4;

// Runs `lookup` for `name` on a thread of its own and waits at most waitMs for
// its answer. Empty when the name is unknown, the wait ran out (the lookup
// then finishes alone and its answer is dropped), MaxLookupsUnderWay are
// still running, or no thread could be started.
std::optional<std::uint32_t> LookUpWithin(const std::string& name, std::uint32_t waitMs, const NameLookup& lookup);

// How many lookups run now, those left behind included.
int LookupsUnderWayNow();

} // namespace brisvane
