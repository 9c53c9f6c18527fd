#include "net/NameLookup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace brisvane {
namespace {

// What the waiting caller and the lookup's thread share; whichever lets go
// last frees it.
struct LookupState {
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    std::optional<std::uint32_t> Address;
};

std::atomic<int>& LookupsUnderWay()
{
    static std::atomic<int> count{0};
    return count;
}

// Counts a lookup as under way unless MaxLookupsUnderWay already are.
bool ReserveLookup()
{
    int count = LookupsUnderWay().load();
    while (count < MaxLookupsUnderWay) {
        if (LookupsUnderWay().compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
}

} // namespace

int LookupsUnderWayNow()
{
    return LookupsUnderWay().load();
}

std::optional<std::uint32_t> LookUpWithin(const std::string& name, std::uint32_t waitMs, const NameLookup& lookup)
{
    if (!lookup || !ReserveLookup()) return std::nullopt;
    std::shared_ptr<LookupState> state;
    try {
        state = std::make_shared<LookupState>();
        std::thread([state, name, lookup] {
            std::optional<std::uint32_t> address;
            try {
                address = lookup(name);
            } catch (...) {
                address.reset(); // a resolver that throws knows no address
            }
            {
                const std::lock_guard<std::mutex> hold(state->Lock);
                --LookupsUnderWay(); // before Done: a caller that sees it finished sees its place free
                state->Address = address;
                state->Done = true;
            }
            state->Finished.notify_all();
        }).detach();
    } catch (...) {
        --LookupsUnderWay(); // no thread: nothing is under way
        return std::nullopt;
    }
    std::unique_lock<std::mutex> hold(state->Lock);
    if (!state->Finished.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return state->Done; })) {
        return std::nullopt;
    }
    return state->Address;
}

} // namespace brisvane
