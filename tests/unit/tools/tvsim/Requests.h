// The simulator's parsed requests as its tests write them: one line a request.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "tools/tvsim/ParsedRequest.h"

namespace tvsim::test {

inline ParsedRequest Hello(std::string key)
{
    ParsedRequest request;
    request.Kind = RequestKind::PairingHello;
    request.PairingKey = std::move(key);
    return request;
}

inline ParsedRequest Key(std::int32_t code)
{
    ParsedRequest request;
    request.Kind = RequestKind::KeyInput;
    request.Code = code;
    return request;
}

// A request that carries nothing but its kind, and a state for the events.
inline ParsedRequest Event(RequestKind kind, bool on = false)
{
    ParsedRequest request;
    request.Kind = kind;
    request.On = on;
    return request;
}

inline ParsedRequest Move(std::int32_t x, std::int32_t y)
{
    ParsedRequest request;
    request.Kind = RequestKind::TouchMove;
    request.X = x;
    request.Y = y;
    return request;
}

inline ParsedRequest Click()
{
    return Event(RequestKind::TouchClick);
}

} // namespace tvsim::test
