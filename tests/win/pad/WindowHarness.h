// Shared set-up of the window tests: the remote's main window over an in-memory
// registry and a fake television on a loopback address, a way to run code on the
// GUI thread from a helper thread, and a driver for modal windows.
#pragma once

#include <windows.h>

#include "app/BrisvaneForm.h"
#include "faketv/FakeTv.h"
#include "settings/testing/FakeDataProtection.h"
#include "settings/testing/InMemoryRegistry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisvane::test {

// NumLock as a plain flag: tests never touch the real keyboard state.
class FakeSystemKeys final : public SystemKeys {
public:
    bool IsNumLockOn() override { return numLockOn_; }
    void ToggleNumLock() override
    {
        numLockOn_ = !numLockOn_;
        ++toggles_;
    }
    void SetNumLock(bool on) { numLockOn_ = on; }
    [[nodiscard]] int Toggles() const { return toggles_; }

private:
    bool numLockOn_ = false;
    int toggles_ = 0;
};

// Runs functions on the thread that created it (the GUI thread) through a
// message-only window, so helper threads can look at window objects safely.
class GuiThread {
public:
    GuiThread();
    ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    // From any other thread: false when the GUI thread did not run it in time.
    bool Run(std::function<void()> task, std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // Run with a result; empty when it did not run in time.
    template <typename F>
    auto Get(F&& task, std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) -> std::optional<decltype(task())>
    {
        std::optional<decltype(task())> result;
        auto* out = &result;
        if (!Run([out, &task] { *out = task(); }, bound)) return std::nullopt;
        return result;
    }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};

// Polls `condition` every few milliseconds; false when it did not hold within `bound`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

// A visible top-level window of this process with that class, or null after `bound`.
HWND WaitForWindow(const char* className, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

// Runs `modal` (which shows a modal window and returns when it has gone) on
// this thread while `script` runs on a helper thread. When the script leaves
// the window open, the helper closes it and the test fails, so no test hangs.
void DriveModal(GuiThread& gui, const std::function<void()>& modal, const char* windowClass,
                const std::function<void(HWND window)>& script);

struct StoredProfile {
    std::string Name;
    std::string Address;
    std::string Key;
};

// The main window as the program builds it, with its services replaced by
// test doubles except the real socket connector.
class Remote {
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

    TFormBrisvane& Form() { return *form_; }
    FakeTv& Tv() { return *tv_; }
    brisvane::testing::InMemoryRegistry& Registry() { return registry_; }
    brisvane::testing::FakeDataProtection& Protection() { return protection_; }
    FakeSystemKeys& Keys() { return keys_; }
    GuiThread& Gui() { return *gui_; }

    // What the error box would have shown: "caption|text" per error.
    [[nodiscard]] std::vector<std::string> Errors() const { return errors_; }

    // Puts the pointer at a screen position from the GUI thread and holds that
    // thread a little. Under Wine's virtual desktop the X side reports a warp late:
    // a warp from another thread, or a second warp right after the first (the
    // pad's wrap), can be overwritten by the report of the earlier position. No
    // tick runs while the GUI thread waits, so the pad sees only settled positions.
    // On Windows the pointer moves at once and the wait changes nothing.
    bool MovePointer(int x, int y);

    // Requests the television has finished with, from index `from` on.
    [[nodiscard]] std::vector<RecordedRequest> RequestsFrom(std::size_t from) const;
    [[nodiscard]] std::size_t RequestCount() const { return tv_->Requests().size(); }

    // DriveModal on this remote's GUI thread.
    void DriveModal(const std::function<void()>& modal, const char* windowClass,
                    const std::function<void(HWND window)>& script);

private:
    void CreateForm();

    std::string address_;
    brisvane::testing::InMemoryRegistry registry_;
    brisvane::testing::FakeDataProtection protection_;
    FakeSystemKeys keys_;
    std::unique_ptr<Connector> connector_;
    std::unique_ptr<FakeTv> tv_;
    std::unique_ptr<GuiThread> gui_;
    std::unique_ptr<TFormBrisvane> form_;
    std::vector<std::string> errors_;
};

// ---- the requests as the television must see them, written out in full ----

// The whole request: request line, the six header lines in their order, the
// empty line and the body.
std::string ExpectedWire(const std::string& host, const std::string& path, const std::string& body);

inline const std::string XmlHead = R"(<?xml version="1.0" encoding="utf-8"?>)";
std::string PairingHelloBody(const std::string& key);
std::string ShowKeyBody();
std::string KeyInputBody(int code);
std::string CursorBody();
std::string DragModeBody(bool on);
std::string TouchMoveBody(int x, int y);
std::string TouchClickBody();

// What a recorded request was, for readable failure messages: "hello", "key 20",
// "move 10,-3", "click", "drag true", "cursor", "showKey" or the raw body.
std::string Describe(const RecordedRequest& request);
std::vector<std::string> Describe(const std::vector<RecordedRequest>& requests);

// Posts a press or release of a key to a window, with the usual lParam bits.
void PostKey(HWND window, UINT message, WPARAM key);
inline void PostKeyPress(HWND window, WPARAM key)
{
    PostKey(window, WM_KEYDOWN, key);
    PostKey(window, WM_KEYUP, key);
}

} // namespace brisvane::test
