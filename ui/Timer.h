// A message timer of a form. Enabling a disabled timer starts a fresh full period;
// enabling an enabled one changes nothing; disabling stops it.
#pragma once

#include <windows.h>

#include <functional>

namespace brisvane::ui {

class Form;

class Timer {
public:
    Timer(Form& owner, UINT intervalMs, bool enabled, std::function<void()> onTimer);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetEnabled(bool enabled);
    [[nodiscard]] bool Enabled() const { return enabled_; }
    [[nodiscard]] UINT_PTR Id() const { return id_; }
    void Fire();

private:
    Form& owner_;
    UINT interval_;
    UINT_PTR id_;
    bool enabled_ = false;
    std::function<void()> onTimer_;
};

} // namespace brisvane::ui
