// The system-wide NumLock toggle: the Win32 one in the program, a fake in the tests.
#pragma once

namespace brisvane {

class SystemKeys {
public:
    virtual ~SystemKeys() = default;
    virtual bool IsNumLockOn() = 0;
    virtual void ToggleNumLock() = 0;
};

} // namespace brisvane
