// The remote's main window for the window tests that go through it: over an
// in-memory registry and fake televisions on loopback addresses, with the
// requests a television must see written out in full.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/BrisvaneForm.h"
#include "app/Win32Clock.h"
#include "support/faketv/FakeTv.h"
#include "support/faketv/Requests.h"
#include "support/keypad/FakeSystemKeys.h"
#include "support/net/CountingNetwork.h"
#include "support/settings/FakeDataProtection.h"
#include "support/settings/InMemoryRegistry.h"
#include "support/settings/StoredProfile.h"
#include "support/window/WindowHarness.h"
#include "ui/Application.h"

namespace brisvane::test {

struct ErrorBoxSeen {
    std::string Caption;
    std::string Text;
};

// An application of its own for its lifetime, so the program's run state
// starts afresh, whose error box shows nothing: every error it would have
// shown is kept here.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder();
    ~ErrorBoxRecorder();
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    [[nodiscard]] const std::vector<ErrorBoxSeen>& Seen() const { return seen_; }

private:
    ui::Application application_;
    std::vector<ErrorBoxSeen> seen_;
};

// The main window as the program builds it, its services replaced by test
// doubles except the real socket connector (every connection attempt counted):
// the one place the window tests build it.
class MainWindowRig {
public:
    MainWindowRig();
    ~MainWindowRig();
    MainWindowRig(const MainWindowRig&) = delete;
    MainWindowRig& operator=(const MainWindowRig&) = delete;

    // The searches of the Find window, given to the main window when it is
    // made. Unset: the window opens nothing.
    FindSessionMaker FindSessions;

    // Makes the main window as start-up does (it loads the profiles from the
    // registry and pairs with TV 1), shows it and handles what that queued.
    void OpenMainWindow();
    // Destroys the main window.
    void CloseMainWindow() { form_.reset(); }

    TFormBrisvane& Form() { return *form_; }
    brisvane::test::InMemoryRegistry& Registry() { return registry_; }
    brisvane::test::FakeDataProtection& Protection() { return protection_; }
    FakeSystemKeys& Keys() { return keys_; }
    CountingNetwork& Connections() { return connector_; }
    // What the error box would have shown, in order.
    [[nodiscard]] const std::vector<ErrorBoxSeen>& Errors() const { return errorBoxes_.Seen(); }

protected:
    ErrorBoxRecorder errorBoxes_; // made first, gone last: it outlives the window
    brisvane::test::InMemoryRegistry registry_;
    brisvane::test::FakeDataProtection protection_;
    CountingNetwork connector_;
    FakeSystemKeys keys_;
    Win32Clock clock_;
    std::unique_ptr<TFormBrisvane> form_;
};

// The main window over one fake television: TV 1 there, TV 2 where nothing listens.
class Remote : public MainWindowRig {
public:
    // The television of TV 1 listens on tvAddress (port 8080) and answers every
    // request with `answer`. TV 2 points at an address where nothing listens.
    explicit Remote(std::string tvAddress, Answer answer = Answer::Ok());
    ~Remote();
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;

    // The values in the registry before the main window loads them.
    StoredProfile Tv1;
    StoredProfile Tv2;
    void StoreProfiles();

    // Creates and shows the main window (which pairs with TV 1) and waits until the
    // television has seen that pairing hello.
    void Start();
    // Destroys the main window and creates a new one over the same registry.
    void Restart();

    FakeTv& Tv() { return *tv_; }
    GuiThread& Gui() { return *gui_; }

    // Puts the pointer at a screen position from the GUI thread and holds that
    // thread until the position has settled (SettlePointerAt). Under Wine's
    // virtual desktop a warp from another thread, or a second warp right after
    // the first (the pad's wrap), can be overwritten by the late report of the
    // earlier position. No tick runs while the GUI thread waits, so the pad sees
    // only settled positions. A pointer that does not settle fails the test.
    bool MovePointer(int x, int y);

    // Requests the television has finished with, from index `from` on.
    [[nodiscard]] std::vector<RecordedRequest> RequestsFrom(std::size_t from) const;
    [[nodiscard]] std::size_t RequestCount() const { return tv_->Requests().size(); }

    // DriveModal on this remote's GUI thread.
    void DriveModal(const std::function<void()>& modal, const char* windowClass,
                    const std::function<void(HWND window)>& script);

private:
    std::string address_;
    std::unique_ptr<FakeTv> tv_;
    std::unique_ptr<GuiThread> gui_;
};

} // namespace brisvane::test
