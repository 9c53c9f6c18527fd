// The application object: message loop, application-wide message hook, pending
// message processing, termination and the standard error box.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

namespace brisvane::ui {

class Form;

// Called for every message taken from the queue before it is translated or
// dispatched; returning true drops the message.
using MessageHook = std::function<bool(MSG&)>;

// Made on the GUI thread before any form, gone after the last one: WinMain
// makes one, a window test one per test, so that every test starts with a
// fresh run state (not terminated, no hook, the real error box).
class Application {
public:
    // The application made last that still lives. Asking while none lives is
    // a fault of the program and ends it.
    static Application& Instance();

    // Becomes the application of the thread until it goes, or until another
    // is made; when the last one made goes, the one made before is again.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void SetMessageHook(MessageHook hook) { hook_ = std::move(hook); }

    // Shows the main form and runs the loop until the application terminates.
    void Run(Form& mainForm);
    // Handles every message that is pending now, then returns.
    void ProcessMessages();
    // Ends the loops at the next turn; every modal loop ends too.
    void Terminate();
    [[nodiscard]] bool Terminated() const { return terminated_; }

    // Runs a modal loop until `done` holds or the application terminates.
    void RunModalLoop(const std::function<bool()>& done);

    // The error box for an error that escaped a handler. The program goes on after it.
    void ShowError(const std::string& message);
    // Runs a handler; whatever it throws ends in the error box, never in Win32.
    template <typename F>
    void Guard(F&& handler) noexcept
    {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowErrorNoThrow(error.what());
        } catch (...) {
            ShowErrorNoThrow("Unknown error");
        }
    }

    // The box's caption: the executable's name without its folder, cut before its
    // first full stop, every character after the first in lower case.
    [[nodiscard]] std::string Title() const;
    // The box's text: the message, with a full stop added when its last character
    // sorts after ".".
    static std::string ErrorBoxText(const std::string& message);
    static std::string TitleFromModulePath(const std::string& path);

    // Tests replace the box to read what it would have said.
    using ErrorSink = std::function<void(const std::string& caption, const std::string& text)>;
    void SetErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }

private:
    void Dispatch(MSG& msg);
    bool HandleTabKey(const MSG& msg);
    void ShowErrorNoThrow(const char* message) noexcept;

    MessageHook hook_;
    ErrorSink errorSink_;
    bool terminated_ = false;
};

} // namespace brisvane::ui
