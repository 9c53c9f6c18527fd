// A find session on the system's sockets.
#include "discovery/FindNetwork.h"

namespace brisvane {

std::unique_ptr<FindSession> MakeFindSession(InterfaceSource& interfaces, Clock& clock)
{
    return MakeFindSession(interfaces, clock, MakeSystemNetwork());
}

} // namespace brisvane
