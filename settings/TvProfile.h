// The two television profiles: what the remote knows of each set.
#pragma once

#include <array>
#include <string>

namespace brisvane {

// One television's settings. Texts are 8-bit, used exactly as the user typed them.
struct TvProfile {
    std::string Name;       // caption of the TV button; never sent
    std::string IpAddress;  // goes verbatim into the request URL and Host header
    std::string PairingKey; // goes verbatim into the pairing hello
};

// Exactly two profiles, numbered 1 and 2, alive for the whole run.
class TvProfiles {
public:
    static constexpr int Count = 2;

    TvProfile& operator[](int number) { return profiles_.at(static_cast<std::size_t>(number - 1)); }
    const TvProfile& operator[](int number) const { return profiles_.at(static_cast<std::size_t>(number - 1)); }
    static bool IsValidNumber(int number) { return number == 1 || number == 2; }

private:
    std::array<TvProfile, Count> profiles_{};
};

// The built-in defaults. No pairing key is built in.
inline TvProfile DefaultProfile(int number)
{
    if (number == 1) return {"TV1-47", "192.168.0.40", ""};
    return {"TV2-27", "192.168.0.50", ""};
}

} // namespace brisvane
