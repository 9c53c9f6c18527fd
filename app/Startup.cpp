#include "app/Startup.h"

namespace brisvane {

HWND FindInstanceToDeferTo()
{
    HWND running = FindWindowA("TFormBrisvane", nullptr);
    if (running == nullptr) return nullptr;
    // A debugger or the open project in the development environment allows a second instance.
    if (IsDebuggerPresent()) return nullptr;
    if (FindWindowA(nullptr, DevelopmentEnvironmentTitle) != nullptr) return nullptr;
    return running;
}

} // namespace brisvane
