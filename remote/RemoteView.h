// What the remote's controller needs of its window: the main window in the
// program, a recording fake in the tests. Everything here is drawing or a
// window's life; the rules stay in the controller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "finder/FindFlow.h"
#include "finder/FindHost.h"
#include "mousearea/PadHost.h"
#include "settings/SettingsHost.h"

namespace brisvane {

// What the main window's colour says about the link.
enum class LinkColour { Silver, Red };

// The touch pad, made over the remote and not yet shown.
class RemotePad {
public:
    virtual ~RemotePad() = default;
    virtual void TakeColour(LinkColour colour) = 0;
    virtual void ShowModal() = 0; // returns when the pad has closed
};

// The settings dialog, made and filled from the profiles, not yet shown.
class RemoteDialog {
public:
    virtual ~RemoteDialog() = default;
    // Returns when the dialog has closed: true when it closed with Ok.
    virtual bool ShowModalOk() = 0;
};

// The "Find televisions" window, made and not yet shown; it searches once shown.
class RemoteFind {
public:
    virtual ~RemoteFind() = default;
    // Returns when the window has closed: the chosen profile when it closed
    // with Ok, nothing after Cancel, Escape or the close box.
    virtual std::optional<FoundChoice> ShowModalChoice() = 0;
};

class RemoteView {
public:
    virtual ~RemoteView() = default;
    virtual void ShowColour(LinkColour colour) = 0;
    virtual void ShowTvNames(const std::string& tv1, const std::string& tv2) = 0;
    virtual void ShowActiveTv(int tv) = 0; // its button bold, the other's regular
    // The failure path lets queued messages run once; they may re-enter the controller.
    virtual void ProcessPendingMessages() = 0;
    // Runs the close handler; the program ends once the current message is handled.
    virtual void CloseRemote() = 0;
    // The pad covers the remote and starts in its current colour.
    virtual std::unique_ptr<RemotePad> MakePad(PadHost& host) = 0;
    virtual std::unique_ptr<RemoteDialog> MakeSettings(SettingsHost& host) = 0;
    // Null when no search can be made.
    virtual std::unique_ptr<RemoteFind> MakeFind(FindHost& host) = 0;
};

} // namespace brisvane
