// The remote's window as a recording fake: every call of the controller becomes
// a line of Log, in order; hooks let a test act where the real window would run
// messages (pending input, the pad's and the dialog's modal loops, the close).
// Portable: the native tests of the controller use it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/RemoteView.h"

namespace brisvane::test {

inline std::string NameOf(LinkColour colour)
{
    return colour == LinkColour::Silver ? "silver" : "red";
}

class FakeRemoteView final : public RemoteView {
public:
    std::vector<std::string> Log;
    LinkColour Shown = LinkColour::Silver; // the window's colour, silver by design
    std::vector<LinkColour> Colours;
    int PendingRuns = 0;
    int Closes = 0;

    std::function<void()> Pending;               // runs once, inside the next ProcessPendingMessages
    std::function<void()> OnClose;               // what the close handler does
    std::function<void(PadHost&)> OnPadShown;    // inside the pad's modal loop
    std::function<bool(SettingsHost&)> OnDialog; // inside the dialog's modal loop: true for Ok
    // Inside the Find window's modal loop: the choice for Ok, nothing for Cancel.
    std::function<std::optional<FoundChoice>(FindHost&)> OnFind;

    void ShowColour(LinkColour colour) override
    {
        Shown = colour;
        Colours.push_back(colour);
        Log.push_back("colour " + NameOf(colour));
    }
    void ShowTvNames(const std::string& tv1, const std::string& tv2) override
    {
        Log.push_back("names " + tv1 + "|" + tv2);
    }
    void ShowActiveTv(int tv) override { Log.push_back("bold TV" + std::to_string(tv)); }
    void ProcessPendingMessages() override
    {
        ++PendingRuns;
        Log.push_back("pending");
        if (Pending) {
            const std::function<void()> queued = std::move(Pending);
            Pending = nullptr;
            queued();
        }
    }
    void CloseRemote() override
    {
        ++Closes;
        Log.push_back("close");
        if (OnClose) OnClose();
    }
    std::unique_ptr<RemotePad> MakePad(PadHost& host) override
    {
        Log.push_back("pad made " + NameOf(Shown));
        return std::make_unique<Pad>(*this, host);
    }
    std::unique_ptr<RemoteDialog> MakeSettings(SettingsHost& host) override
    {
        const TvProfiles& shown = host.EditedProfiles();
        Log.push_back("dialog made " + shown[1].Name + "|" + shown[2].Name);
        return std::make_unique<Dialog>(*this, host);
    }

    std::unique_ptr<RemoteFind> MakeFind(FindHost& host) override
    {
        Log.push_back("find made");
        return std::make_unique<Find>(*this, host);
    }

    // The lines of Log that start with `prefix`.
    [[nodiscard]] std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Log) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }

private:
    class Pad final : public RemotePad {
    public:
        Pad(FakeRemoteView& view, PadHost& host) : view_(view), host_(host) {}
        ~Pad() override { view_.Log.push_back("pad gone"); }
        void TakeColour(LinkColour colour) override { view_.Log.push_back("pad colour " + NameOf(colour)); }
        void ShowModal() override
        {
            view_.Log.push_back("pad shown");
            if (view_.OnPadShown) view_.OnPadShown(host_);
        }

    private:
        FakeRemoteView& view_;
        PadHost& host_;
    };

    class Dialog final : public RemoteDialog {
    public:
        Dialog(FakeRemoteView& view, SettingsHost& host) : view_(view), host_(host) {}
        ~Dialog() override { view_.Log.push_back("dialog gone"); }
        bool ShowModalOk() override
        {
            view_.Log.push_back("dialog shown");
            const bool ok = view_.OnDialog ? view_.OnDialog(host_) : false;
            view_.Log.push_back(ok ? "dialog ok" : "dialog cancel");
            return ok;
        }

    private:
        FakeRemoteView& view_;
        SettingsHost& host_;
    };

    class Find final : public RemoteFind {
    public:
        Find(FakeRemoteView& view, FindHost& host) : view_(view), host_(host) {}
        ~Find() override { view_.Log.push_back("find gone"); }
        std::optional<FoundChoice> ShowModalChoice() override
        {
            view_.Log.push_back("find shown");
            std::optional<FoundChoice> choice = view_.OnFind ? view_.OnFind(host_) : std::nullopt;
            view_.Log.push_back(choice ? "find ok" : "find cancel");
            return choice;
        }

    private:
        FakeRemoteView& view_;
        FindHost& host_;
    };
};

} // namespace brisvane::test
