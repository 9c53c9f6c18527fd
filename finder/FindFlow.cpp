/*
 * Turns the session's found sets into list lines and a status text, and a picked line into a
 * changed copy of a TV profile. Search and both Poll forms end in PollAndCompare, which keeps a
 * snapshot of what was last shown. UseAsTv resolves a line number against that snapshot and not
 * against the live session, so a poll must have reported the line first. The resulting choice
 * outlives later searches until another set is taken, and Confirm hands out a copy of it.
 */
#include "finder/FindFlow.h"

#include <utility>

namespace brisvane {

std::string FoundSetLine(const FoundSet& set)
{
    if (set.Description != DescriptionState::Read) return set.Address;
    std::string line;
    for (const std::string* part : {&set.Address, &set.Name, &set.Model}) {
        if (part->empty()) continue;
        if (!line.empty()) line += ", ";
        line += *part;
    }
    return line;
}

std::string SearchStatus(bool searching, std::size_t found, std::size_t notListed)
{
    if (searching) return SearchingText;
    if (found == 0) return NoAnswerText;
    std::string status = found == 1 ? "1 television found." : std::to_string(found) + " televisions found.";
    if (notListed == 1) status += " 1 more answer was not listed.";
    if (notListed > 1) status += " " + std::to_string(notListed) + " more answers were not listed.";
    return status;
}

TvProfile ProfileForFoundSet(const TvProfile& current, int tv, const FoundSet& set)
{
    TvProfile copy = current;
    if (current.IpAddress != set.Address) copy.PairingKey.clear(); // that key pairs with another set
    copy.IpAddress = set.Address;
    if (current.Name == DefaultProfile(tv).Name && !set.Name.empty()) copy.Name = set.Name;
    return copy;
}

void FindFlow::Search()
{
    note_.clear();
    // With no last showing, the first timed Poll that finds a new line is not held back by
    // ShowGap.
    lastShown_.reset();
    session_.Start();
    Poll();
}

bool FindFlow::Poll()
{
    return PollAndCompare(std::nullopt);
}

bool FindFlow::Poll(std::chrono::milliseconds now)
{
    return PollAndCompare(now);
}

bool FindFlow::PollAndCompare(std::optional<std::chrono::milliseconds> now)
{
    if (session_.Busy()) session_.Poll();
    std::vector<std::string> lines = Lines();
    std::string status = Status();
    if (lines == shownLines_ && status == shownStatus_) return false;
    const bool listOnly = status == shownStatus_;
    // Returning before the snapshot is touched keeps the difference alive for a later Poll. With a
    // showing at 1000 ms, a new line seen at 1150 waits, and a Poll at 1200 reports it.
    if (now && lastShown_ && listOnly && session_.Busy() && *now - *lastShown_ < ShowGap) return false;
    shownLines_ = std::move(lines);
    // Rebuilt from the same sets, in the same order, as the lines, so that one index fits both.
    shownAddresses_.clear();
    for (const FoundSet& set : session_.Sets()) shownAddresses_.push_back(set.Address);
    shownStatus_ = std::move(status);
    if (now) lastShown_ = now;
    return true;
}

std::vector<std::string> FindFlow::Lines() const
{
    std::vector<std::string> lines;
    for (const FoundSet& set : session_.Sets()) lines.push_back(FoundSetLine(set));
    return lines;
}

std::string FindFlow::Status() const
{
    // A note hides the search status until the next Search clears it.
    if (!note_.empty()) return note_;
    std::string status = SearchStatus(session_.Searching(), session_.Sets().size(), session_.NotListed());
    if (chosen_ && !session_.Searching() && ListedAt(chosen_->Profile.IpAddress) == nullptr) {
        status += std::string(" ") + ChosenNotListedText;
    }
    return status;
}

const FoundSet* FindFlow::ListedAt(const std::string& address) const
{
    for (const FoundSet& set : session_.Sets()) {
        if (set.Address == address) return &set;
    }
    return nullptr;
}

bool FindFlow::UseAsTv(int tv, std::optional<std::size_t> line)
{
    if (!TvProfiles::IsValidNumber(tv) || !line || *line >= shownAddresses_.size()) {
        note_ = NothingChosenText;
        return false;
    }
    // The line the user pointed at names its set by address; the session's list
    // may have grown or started afresh since the window showed it.
    const FoundSet* listed = ListedAt(shownAddresses_[*line]);
    if (listed == nullptr) {
        note_ = LeftListText;
        return false;
    }
    const FoundSet set = *listed; // a copy: the request below may run messages
    // Stored before the request, so the choice stands even when the set stays silent.
    chosen_ = FoundChoice{tv, ProfileForFoundSet(host_.CurrentProfiles()[tv], tv, set)};
    const bool answered = host_.ShowKeyAt(set.Address);
    note_ = answered ? KeyShownText : NoShowKeyAnswerText;
    return answered;
}

bool FindFlow::CanConfirm(const std::string& key) const
{
    return chosen_ && (!key.empty() || !chosen_->Profile.PairingKey.empty());
}

std::optional<FoundChoice> FindFlow::Confirm(const std::string& key) const
{
    if (!CanConfirm(key)) return std::nullopt;
    FoundChoice choice = *chosen_;
    if (!key.empty()) choice.Profile.PairingKey = key; // a typed key always wins
    return choice;
}

} // namespace brisvane
