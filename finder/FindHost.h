// What the "Find televisions" window needs of the remote that opens it.
#pragma once

#include <string>

#include "settings/TvProfile.h"

namespace brisvane {

class FindHost {
public:
    virtual ~FindHost() = default;
    // The profiles as they stand; the window only ever changes a copy.
    [[nodiscard]] virtual const TvProfiles& CurrentProfiles() const = 0;
    // Asks the set at `address` to show its pairing key, beside the active TV's
    // link: the remote's colour and pairing stay as they are. True when it answered.
    virtual bool ShowKeyAt(const std::string& address) = 0;
};

} // namespace brisvane
