// The real NumLock toggle of the system.
#pragma once

#include "app/BrisvaneForm.h"

namespace brisvane {

class Win32SystemKeys final : public SystemKeys {
public:
    bool IsNumLockOn() override;
    void ToggleNumLock() override;
};

} // namespace brisvane
