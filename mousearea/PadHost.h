// What the touch pad needs of whoever opens it: whether the link is paired (a
// movement is sent only then) and the road to the active television.
#pragma once

#include "udap/TvCommand.h"

namespace brisvane {

class PadHost {
public:
    virtual ~PadHost() = default;
    [[nodiscard]] virtual bool PadPaired() const = 0;
    virtual void PostPadCommand(const TvCommand& command) = 0;
};

} // namespace brisvane
