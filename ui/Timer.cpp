/*
 * Ties a timer to its form: it registers itself there for its whole life, so the form must outlive
 * it, and starts or stops the system timer as its flag changes.
 */
#include "ui/Timer.h"

#include "ui/Application.h"
#include "ui/Form.h"

namespace brisvane::ui {

Timer::Timer(Form& owner, UINT intervalMs, bool enabled, std::function<void()> onTimer)
    : owner_(owner), interval_(intervalMs), id_(owner.NextTimerId()), onTimer_(std::move(onTimer))
{
    owner_.AddTimer(this);
    SetEnabled(enabled);
}

Timer::~Timer()
{
    SetEnabled(false);
    owner_.RemoveTimer(this);
}

void Timer::SetEnabled(bool enabled)
{
    // Setting a running timer again would restart its period.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Without a window only the flag changes.
    if (owner_.Handle() == nullptr) return;
    if (enabled) {
        SetTimer(owner_.Handle(), id_, interval_, nullptr);
    } else {
        KillTimer(owner_.Handle(), id_); // also drops a WM_TIMER already queued
    }
}

void Timer::Fire()
{
    if (!enabled_ || !onTimer_) return;
    Application::Instance().Guard(onTimer_);
}

} // namespace brisvane::ui
