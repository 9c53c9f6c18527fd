// The seven UDAP requests: their paths, their XML envelopes and the bytes on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane {

enum class RequestKind {
    PairingHello,
    ShowKey,
    KeyInput,
    Cursor,
    DragMode,
    TouchMove,
    TouchClick,
};

// One request before it goes out: where it is posted and the envelope it carries.
struct UdapRequest {
    RequestKind Kind{};
    std::string_view Path; // points into a static table
    std::string Body;      // one byte per character, sent as is
};

UdapRequest MakePairingHello(std::string_view pairingKey); // the key goes in unescaped
UdapRequest MakeShowKey();
UdapRequest MakeKeyInput(std::int32_t code);
UdapRequest MakeCursor();
UdapRequest MakeDragMode(std::int32_t code); // "true" when code != 0
UdapRequest MakeTouchMove(std::int32_t x, std::int32_t y);
UdapRequest MakeTouchClick();

// Decimal text of a signed 32-bit number: "-" when negative, no plus, no leading zeros.
std::string DecimalText(std::int32_t value);

// The whole request as it goes on the wire: request line, the six header lines,
// the empty line and the body, ready for a single write.
std::string WireRequest(std::string_view host, const UdapRequest& request);

} // namespace brisvane
