// A keyboard host that records what the core asks of it, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keypad/Keyboard.h"

namespace brisvane::test {

class FakeKeyboardHost : public KeyboardHost {
public:
    bool NumLock = false;
    int NumLockReads = 0;
    std::vector<std::string> Log;    // "send N", "toggle", "close"
    std::function<void(int)> OnSend; // runs inside SendKey (a failing send, a nested message)
    std::function<void()> OnClose;   // what the window's close handler does
    bool NumLockFlipsOnRead = false; // a state that changes under our feet

    bool IsNumLockOn() override
    {
        ++NumLockReads;
        const bool state = NumLock;
        if (NumLockFlipsOnRead) NumLock = !NumLock;
        return state;
    }
    void ToggleNumLock() override
    {
        NumLock = !NumLock;
        Log.push_back("toggle");
    }
    void SendKey(int code) override
    {
        Log.push_back("send " + std::to_string(code));
        if (OnSend) OnSend(code);
    }
    void CloseMainWindow() override
    {
        Log.push_back("close");
        if (OnClose) OnClose();
    }

    std::vector<int> SentCodes() const
    {
        std::vector<int> codes;
        for (const std::string& entry : Log) {
            if (entry.rfind("send ", 0) == 0) codes.push_back(std::stoi(entry.substr(5)));
        }
        return codes;
    }
};

} // namespace brisvane::test
