// The seven UDAP 2.0 requests the remote sends, as the simulated television
// understands them once the HTTP layer and the XML envelope are taken apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvsim {

enum class RequestKind {
    PairingHello,
    ShowKey,
    KeyInput,
    CursorVisible,
    DragMode,
    TouchMove,
    TouchClick,
};

// Where each request is posted and how its envelope names it.
struct RequestShape {
    std::string_view Path;
    std::string_view ApiType;
    std::string_view Name;
    RequestKind Kind;
};

inline constexpr std::array RequestShapes{
    RequestShape{"/udap/api/pairing", "pairing", "hello", RequestKind::PairingHello},
    RequestShape{"/udap/api/pairing", "pairing", "showKey", RequestKind::ShowKey},
    RequestShape{"/udap/api/command", "command", "HandleKeyInput", RequestKind::KeyInput},
    RequestShape{"/udap/api/event", "event", "CursorVisible", RequestKind::CursorVisible},
    RequestShape{"/udap/api/event", "event", "DragMode", RequestKind::DragMode},
    RequestShape{"/udap/api/command", "command", "HandleTouchMove", RequestKind::TouchMove},
    RequestShape{"/udap/api/command", "command", "HandleTouchClick", RequestKind::TouchClick},
};

// One request as the television read it from its envelope. Only the fields of
// its kind carry meaning.
struct ParsedRequest {
    RequestKind Kind = RequestKind::ShowKey;
    std::string PairingKey; // PairingHello: the key offered by the client
    std::int32_t Code = 0;  // KeyInput
    bool On = false;        // CursorVisible, DragMode
    std::int32_t X = 0;     // TouchMove
    std::int32_t Y = 0;     // TouchMove
};

// Short readable text for the log, e.g. "key 24 (Vol+)" or "touch move -12,3".
std::string Describe(const ParsedRequest& request);

} // namespace tvsim
