// Where the keyboard and the input macro send a television key.
#pragma once

namespace brisvane {

class KeySender {
public:
    virtual ~KeySender() = default;
    virtual void SendKey(int code) = 0; // one "key" command to the active TV
};

} // namespace brisvane
