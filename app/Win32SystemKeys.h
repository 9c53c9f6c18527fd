// The system's own NumLock toggle.
#pragma once

#include "keypad/SystemKeys.h"

namespace brisvane {

class Win32SystemKeys final : public SystemKeys {
public:
    bool IsNumLockOn() override;
    void ToggleNumLock() override;
};

} // namespace brisvane
