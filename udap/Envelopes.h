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

// A GET of pathAndQuery (a document a set serves, such as its description):
// request line, Host as host:port, Connection: close and the User-Agent of the
// commands, then the empty line. Empty when the host is not usable (below), the
// port is 0, or the path does not start with "/" or holds a byte that could
// split the request line (0x20 and below, or 0x7F).
std::string WireGetRequest(std::string_view host, std::uint16_t port, std::string_view pathAndQuery);

// The address text goes verbatim into the Host header, so a text that could end
// or split a header line (empty, a space, CR, LF or any other control byte) is
// refused before anything is sent.
bool IsUsableHostText(std::string_view host);

} // namespace brisvane
