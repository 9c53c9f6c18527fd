// A search for televisions that a test scripts: the sets it has found and
// whether it still searches are plain fields; every call is counted. Portable:
// the flow's native tests and the Find window's layout tests use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "discovery/FindSession.h"

namespace brisvane::test {

class FakeFindSession final : public FindSession {
public:
    std::vector<FoundSet> Found;
    bool IsSearching = false;
    bool IsBusy = false;
    int Starts = 0;
    int Polls = 0;
    std::function<void()> OnStart; // after Start has cleared the sets
    std::function<void()> OnPoll;  // inside Poll: a test adds sets or ends the search here

    void Start() override
    {
        ++Starts;
        Found.clear();
        IsSearching = IsBusy = true;
        if (OnStart) OnStart();
    }
    void Poll() override
    {
        ++Polls;
        if (OnPoll) OnPoll();
    }
    [[nodiscard]] bool Searching() const override { return IsSearching; }
    [[nodiscard]] bool Busy() const override { return IsBusy; }
    [[nodiscard]] const std::vector<FoundSet>& Sets() const override { return Found; }

    void Finish() { IsSearching = IsBusy = false; }
};

// A set as the search lists it once its description has been read.
inline FoundSet DescribedSet(const std::string& address, const std::string& name, const std::string& model)
{
    FoundSet set;
    set.Address = address;
    set.DescriptionPort = 8080;
    set.DescriptionPath = "/udap/api/data?target=netrcu.xml";
    set.Name = name;
    set.Model = model;
    set.Description = DescriptionState::Read;
    return set;
}

} // namespace brisvane::test
