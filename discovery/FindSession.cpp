// The rules of a search: the rounds of M-SEARCH and B-SEARCH on every
// interface, the answers read as they come, and the description fetches (one
// per place a set names, within the caps of FoundSets), each a polled
// exchange with the request limits.
#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "discovery/DeviceDescription.h"
#include "discovery/FindNetwork.h"
#include "discovery/FoundSets.h"
#include "discovery/Ipv4.h"
#include "discovery/Ssdp.h"
#include "net/GetRequest.h"
#include "net/PolledExchange.h"
#include "udap/UserAgent.h"

namespace brisvane {
namespace {

using std::chrono::milliseconds;

// The limits of a description fetch: those of the remote's own requests, ended
// as soon as the outcome is known, within one deadline over every step, and
// reading at most ReadsPerAdvance times (each up to the session's 64 KiB
// buffer) in one Poll: a description at full speed takes one or two Polls,
// and a sender that never stops cannot hold the GUI thread.
constexpr ExchangeLimits FetchLimits = [] {
    ExchangeLimits limits;
    limits.DrainWaitMs = 0;
    limits.WholeMs = 10000; // from the start of the connect to the end of the answer
    limits.ReadsPerAdvance = 16;
    return limits;
}();

// One description: the exchange that fetches it, and the fetch of FoundSets it
// reports to.
class DescriptionFetch {
public:
    DescriptionFetch(FoundSets::Fetch what, Network& network, std::string_view address, std::string request,
                     milliseconds now)
        : what_(std::move(what)),
          exchange_(network, address, what_.Port, std::move(request), FetchLimits, now, MaxDescriptionBytes)
    {
    }

    // Moves the fetch on as far as it can go without waiting. True once it has
    // ended; `sets` then knows the outcome.
    bool Advance(milliseconds now, std::span<char> buffer, FoundSets& sets)
    {
        if (!exchange_.Advance(now, buffer)) return false;
        Report(sets);
        return true;
    }

    // Ended already: right after it was made, when the connect failed at once.
    [[nodiscard]] bool Ended() const { return exchange_.Ended(); }

    void Report(FoundSets& sets) const
    {
        if (exchange_.Outcome() == ExchangeOutcome::Success) {
            if (const std::optional<DeviceDescription> description = ReadDeviceDescription(exchange_.Body())) {
                sets.Describe(what_, *description);
                return;
            }
        }
        sets.DescriptionFailed(what_);
    }

private:
    FoundSets::Fetch what_;
    PolledExchange exchange_;
};

// One datagram of a round: where it goes is the group, or the interface's
// directed broadcast address.
struct RoundDatagram {
    std::string Bytes;
    bool Broadcast = false;
};

// The searches of one round from one interface: the group searches first, then
// the broadcast ones some sets answer instead.
std::vector<RoundDatagram> RoundDatagrams()
{
    return {
        {MSearchRequest(UdapSearchTarget), false}, {MSearchRequest(RootServiceSearchTarget), false},
        {MSearchRequest(AllSearchTarget), false},  {BSearchRequest(RootServiceSearchTarget), true},
        {BSearchRequest(UdapSearchTarget), true},
    };
}

// What every answer the session believes starts with.
constexpr std::string_view SsdpAnswerStart = "HTTP/1.1 200";

// A search socket and the interface it searches from.
struct InterfaceSearch {
    std::unique_ptr<SearchSocket> Socket;
    std::uint32_t Address = 0;
    int PrefixLength = 32;
    std::optional<std::uint32_t> Broadcast; // none for a /31 or /32
};

class PolledFindSession final : public FindSession {
public:
    PolledFindSession(InterfaceSource& interfaces, Clock& clock, std::unique_ptr<Network> network)
        : interfaces_(interfaces), clock_(clock), network_(std::move(network)), round_(RoundDatagrams()),
          group_(*ParseDottedIpv4(SsdpGroupAddress)), buffer_(MaxSsdpAnswerBytes + 1)
    {
    }

    void Start() override
    {
        fetches_.clear();
        toStart_.clear();
        searchSockets_.clear();
        ownAddresses_.clear();
        sets_.Clear();
        roundsSent_ = 0;
        startedAt_ = clock_.Now();
        for (const Ipv4Interface& up : interfaces_.UpIpv4Interfaces()) {
            const std::optional<std::uint32_t> address = ParseDottedIpv4(up.Address);
            if (!address) continue;
            ownAddresses_.push_back(*address);
            // An interface whose socket cannot be opened is left out; the others still search.
            if (std::unique_ptr<SearchSocket> socket = network_->OpenSearchSocket(up.Address)) {
                searchSockets_.push_back(
                    {std::move(socket), *address, up.PrefixLength, DirectedBroadcast(*address, up.PrefixLength)});
            }
        }
        searching_ = true;
        SendDueRound(startedAt_);
    }

    void Poll() override
    {
        const milliseconds now = clock_.Now();
        if (searching_) {
            SendDueRound(now);
            ReadAnswers(now);
            if (now - startedAt_ >= milliseconds(FindTimes::SearchMs)) {
                ReadQueuedAnswers();
                searching_ = false;
                searchSockets_.clear();
            }
        }
        StartDueFetches();
        AdvanceFetches(now);
    }

    bool Searching() const override { return searching_; }
    bool Busy() const override { return searching_ || !fetches_.empty() || !toStart_.empty(); }
    const std::vector<FoundSet>& Sets() const override { return sets_.All(); }
    std::size_t NotListed() const override { return sets_.NotListed(); }

private:
    // At most one round per Poll, so that a late Poll does not send two at once.
    void SendDueRound(milliseconds now)
    {
        if (roundsSent_ >= FindTimes::Rounds) return;
        if (now - startedAt_ < milliseconds(FindTimes::RoundGapMs * roundsSent_)) return;
        for (const InterfaceSearch& search : searchSockets_) {
            for (const RoundDatagram& datagram : round_) {
                if (!datagram.Broadcast) {
                    (void)search.Socket->SendTo(datagram.Bytes, group_, SsdpPort);
                } else if (search.Broadcast) {
                    (void)search.Socket->SendTo(datagram.Bytes, *search.Broadcast, BSearchPort);
                }
            }
        }
        ++roundsSent_;
    }

    // Reads what has arrived, one datagram from each socket in turn, for at
    // most IntakeMs of the clock: a flood on one interface neither holds the
    // GUI thread nor starves the others, and a queue of junk is emptied at the
    // speed the machine reads rather than a fixed few per Poll.
    void ReadAnswers(milliseconds now)
    {
        std::vector<bool> drained(searchSockets_.size(), false);
        std::size_t waiting = searchSockets_.size();
        int reads = 0;
        while (waiting > 0 && reads < FindTimes::MaxDatagramsPerPoll &&
               clock_.Now() - now < milliseconds(FindTimes::IntakeMs)) {
            for (std::size_t i = 0; i < searchSockets_.size(); ++i) {
                if (drained[i]) continue;
                ++reads;
                if (!ReadOne(searchSockets_[i])) {
                    drained[i] = true;
                    --waiting;
                }
            }
        }
    }

    // Reads what the sockets still hold as the search ends, up to the safety
    // cap each: an answer that came in time counts, however little reading a
    // busy machine let the Polls do, since the system kept it for us.
    void ReadQueuedAnswers()
    {
        for (const InterfaceSearch& search : searchSockets_) {
            for (int reads = 0; reads < FindTimes::MaxDatagramsPerPoll && ReadOne(search); ++reads) {}
        }
    }

    // Reads and judges one datagram; false when nothing was waiting.
    bool ReadOne(const InterfaceSearch& search)
    {
        std::size_t size = 0;
        const DatagramStatus status = search.Socket->Receive(buffer_, size, sender_);
        if (status == DatagramStatus::None) return false;
        if (status != DatagramStatus::Got || size > MaxSsdpAnswerBytes) return true;
        const std::string_view datagram(buffer_.data(), size);
        // The cheap tests first: most of a flood is not even an answer.
        if (!datagram.starts_with(SsdpAnswerStart) || !FromPlausibleSender(search)) return true;
        TakeAnswer(datagram);
        return true;
    }

    // The datagram just read came from an address a set can have on this interface.
    bool FromPlausibleSender(const InterfaceSearch& search) const
    {
        const std::optional<std::uint32_t> sender = ParseDottedIpv4(sender_);
        return sender && IsPlausibleSender(*sender, search.Address, search.PrefixLength, ownAddresses_);
    }

    void TakeAnswer(std::string_view datagram)
    {
        const std::optional<SsdpAnswer> answer = ReadSsdpAnswer(datagram, sender_);
        if (!answer) return;
        if (std::optional<FoundSets::Fetch> fetch = sets_.Add(*answer)) toStart_.push_back(std::move(*fetch));
    }

    // Starts the fetches the answers asked for, in the order they came, for at
    // most IntakeMs of the clock (at least one), apart from the reading of
    // answers. Opening a connection costs far more than reading a datagram, on
    // a slow machine several milliseconds: a flood of answers from new
    // addresses each started as it was read would leave the answers behind it
    // unread until the search is over.
    void StartDueFetches()
    {
        const milliseconds begin = clock_.Now();
        std::size_t started = 0;
        while (started < toStart_.size() &&
               (started == 0 || clock_.Now() - begin < milliseconds(FindTimes::IntakeMs))) {
            StartFetch(std::move(toStart_[started]), clock_.Now());
            ++started;
        }
        toStart_.erase(toStart_.begin(), toStart_.begin() + static_cast<std::ptrdiff_t>(started));
    }

    // Nothing is fetched from a place where no set of this protocol serves its
    // description, whatever let it through.
    void StartFetch(FoundSets::Fetch fetch, milliseconds now)
    {
        const FoundSet* set = sets_.Find(fetch.Set);
        if (set == nullptr) return;
        std::string request = IsDescriptionLocation(fetch.Port, fetch.Path)
                                  ? WireGetRequest(set->Address, fetch.Port, fetch.Path, UdapUserAgent)
                                  : std::string();
        if (request.empty()) {
            sets_.DescriptionFailed(fetch);
            return;
        }
        auto started =
            std::make_unique<DescriptionFetch>(std::move(fetch), *network_, set->Address, std::move(request), now);
        if (started->Ended()) {
            started->Report(sets_);
            return;
        }
        fetches_.push_back(std::move(started));
    }

    void AdvanceFetches(milliseconds now)
    {
        std::erase_if(fetches_, [&](const std::unique_ptr<DescriptionFetch>& fetch) {
            return fetch->Advance(now, buffer_, sets_);
        });
    }

    InterfaceSource& interfaces_;
    Clock& clock_;
    std::unique_ptr<Network> network_;
    const std::vector<RoundDatagram> round_;
    const std::uint32_t group_;
    std::vector<char> buffer_; // one datagram one byte past the limit; reused for every read
    std::string sender_;       // reused too: a flood costs no allocation
    std::vector<InterfaceSearch> searchSockets_;
    std::vector<std::uint32_t> ownAddresses_; // of every interface that is up
    std::vector<std::unique_ptr<DescriptionFetch>> fetches_;
    std::deque<FoundSets::Fetch> toStart_; // asked for by answers, not started yet
    FoundSets sets_;
    milliseconds startedAt_{0};
    int roundsSent_ = 0;
    bool searching_ = false;
};

} // namespace

std::unique_ptr<FindSession> MakeFindSession(InterfaceSource& interfaces, Clock& clock,
                                             std::unique_ptr<Network> network)
{
    return std::make_unique<PolledFindSession>(interfaces, clock, std::move(network));
}

} // namespace brisvane
