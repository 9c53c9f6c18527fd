// The rules of the "Find televisions" window, apart from any window: the
// search and its status, the lines of the list, and the profile a found set
// becomes. The window shows what this says and forwards its buttons here.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "discovery/FindSession.h"
#include "finder/FindHost.h"
#include "settings/TvProfile.h"

namespace brisvane {

inline constexpr const char* SearchingText = "Searching...";
inline constexpr const char* NoAnswerText =
    "No television answered. Check that the set is switched on and in the same network as this PC, and that a "
    "firewall does not block the answers (UDP ports 1900 and 1990).";
inline constexpr const char* NothingChosenText = "Choose a television in the list first.";
inline constexpr const char* KeyShownText = "Type the key shown on the set, then press Ok.";
inline constexpr const char* NoShowKeyAnswerText = "The set did not answer.";
inline constexpr const char* LeftListText = "That television is no longer in the list. Choose a set again.";
// After the status of a search that did not list the set chosen before it.
inline constexpr const char* ChosenNotListedText = "The set chosen before did not answer this search.";

// What Ok hands to the remote: the profile of TV 1 or TV 2 as it is to become.
struct FoundChoice {
    int Tv = 0;
    TvProfile Profile;
};

// "127.0.0.21, Living room, LX-42": the address first, so that no name can
// push it out of sight; the address alone until the description is read, or
// when it cannot be.
std::string FoundSetLine(const FoundSet& set);
// "Searching...", the no-answer advice, or how many sets were found and how
// many more answers the list had no room for.
std::string SearchStatus(bool searching, std::size_t found, std::size_t notListed = 0);
// The profile a found set makes of `current`: the set's address, and its name
// while the profile still has TV `tv`'s default name. The key stays only when
// `current` already points at that set; another set's key is still to be typed.
TvProfile ProfileForFoundSet(const TvProfile& current, int tv, const FoundSet& set);

class FindFlow {
public:
    FindFlow(FindSession& session, FindHost& host) : session_(session), host_(host) {}

    // A fresh search: on opening and on "Search again". A choice made before stands.
    void Search();
    // While answers pour in, the list is shown again at most this often: on a
    // slow machine each showing costs tens of milliseconds that the reading of
    // answers needs more.
    static constexpr std::chrono::milliseconds ShowGap{200};

    // Does what is due while Busy; true when the list or the status changed.
    bool Poll();
    // The same, for a window that shows the list at `now`: a change of the list
    // alone waits until ShowGap has passed since the last showing. A change of
    // the status, the first lines of a search and the last state once it is no
    // longer Busy show at once; a change held back shows at a later Poll.
    bool Poll(std::chrono::milliseconds now);
    [[nodiscard]] bool Busy() const { return session_.Busy(); }

    // The lines of the sets found so far, as the session has them now.
    [[nodiscard]] std::vector<std::string> Lines() const;
    // The lines as the window shows them: as of the last Poll that returned
    // true, or of the search's start.
    [[nodiscard]] const std::vector<std::string>& ShownLines() const { return shownLines_; }
    [[nodiscard]] std::string Status() const;

    // "Use as TV 1" / "Use as TV 2" for the line `line` of the list the window
    // shows (ShownLines): the set of that line, found by its address, whatever
    // the session has listed since. Takes a copy of that TV's profile for the
    // set and asks the set to show its key. True when the set answered; the
    // choice stands either way. A set no longer listed is not chosen.
    bool UseAsTv(int tv, std::optional<std::size_t> line);
    [[nodiscard]] bool HasChoice() const { return chosen_.has_value(); }
    // Ok takes a chosen set with the key typed into `key`; with the field empty
    // only when the chosen TV already holds that set and a key, which then stays.
    [[nodiscard]] bool CanConfirm(const std::string& key) const;
    // Ok: the chosen copy with the typed key, or with the key it holds when
    // nothing was typed. Empty whenever CanConfirm(key) is false.
    [[nodiscard]] std::optional<FoundChoice> Confirm(const std::string& key) const;

private:
    bool PollAndCompare(std::optional<std::chrono::milliseconds> now);
    [[nodiscard]] const FoundSet* ListedAt(const std::string& address) const;

    FindSession& session_;
    FindHost& host_;
    std::optional<FoundChoice> chosen_;
    std::string note_; // what the last "Use as" said; a new search clears it
    std::vector<std::string> shownLines_;
    std::vector<std::string> shownAddresses_; // the address of each shown line
    std::string shownStatus_;
    std::optional<std::chrono::milliseconds> lastShown_; // none since the search began
};

} // namespace brisvane
