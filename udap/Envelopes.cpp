/*
 * Turns the values of a command into the bytes of one HTTP POST, in two stages. Build picks a row
 * of a constant table by request kind and joins its fixed XML pieces around up to two values; the
 * Make functions only supply the kind and those values as text. WireRequest then puts the request
 * line and the headers in front of that body and takes the length from it. Nothing is remembered
 * between calls.
 */
#include "udap/Envelopes.h"

#include <array>
#include <charconv>
#include <cstddef>

#include "net/GetRequest.h"
#include "udap/UserAgent.h"

namespace brisvane {
namespace {

constexpr std::string_view XmlDeclaration = R"(<?xml version="1.0" encoding="utf-8"?>)";

// Each envelope is Open, the first value, Middle, the second value, Close; the
// kinds without values have only Open, and only the touch move has a Middle.
struct EnvelopeForm {
    RequestKind Kind;
    std::string_view Path;
    std::string_view Open;
    std::string_view Middle;
    std::string_view Close;
};

// FormOf finds a row by position, so a new kind needs its row at the same place as in the enum,
// and the array size raised. A size raised without a row leaves a zero Kind at the end, which the
// static_assert below refuses.
constexpr std::array<EnvelopeForm, 7> EnvelopeForms{{
    {RequestKind::PairingHello, "/udap/api/pairing", R"(<envelope><api type="pairing"><name>hello</name><value>)", "",
     R"(</value><port></port></api></envelope>)"},
    {RequestKind::ShowKey, "/udap/api/pairing",
     R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)", "", ""},
    {RequestKind::KeyInput, "/udap/api/command", R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)",
     "", R"(</value></api></envelope>)"},
    {RequestKind::Cursor, "/udap/api/event",
     R"(<envelope><api type="event"><name>CursorVisible</name><value>true</value><mode>auto</mode></api></envelope>)",
     "", ""},
    {RequestKind::DragMode, "/udap/api/event", R"(<envelope><api type="event"><name>DragMode</name><value>)", "",
     R"(</value></api></envelope>)"},
    {RequestKind::TouchMove, "/udap/api/command", R"(<envelope><api type="command"><name>HandleTouchMove</name><x>)",
     "</x><y>", R"(</y></api></envelope>)"},
    {RequestKind::TouchClick, "/udap/api/command",
     R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)", "", ""},
}};

// The six header lines of every request, in their order, and no others.
enum class HeaderSource { Fixed, BodyLength, Host };
struct HeaderLine {
    std::string_view Name;
    HeaderSource Source;
    std::string_view Text; // the value, or what follows the host
};

constexpr std::array<HeaderLine, 6> HeaderLines{{
    {"Connection", HeaderSource::Fixed, "close"},
    {"Content-Type", HeaderSource::Fixed, "text/xml"},
    {"Content-Length", HeaderSource::BodyLength, ""},
    {"Host", HeaderSource::Host, ":8080"},
    {"Accept", HeaderSource::Fixed, "*/*"},
    {"User-Agent", HeaderSource::Fixed, UdapUserAgent},
}};

// The kind's number is the row's index: KeyInput, with value 2, gets the third row.
constexpr const EnvelopeForm& FormOf(RequestKind kind)
{
    return EnvelopeForms[static_cast<std::size_t>(kind)];
}

// The table is indexed by kind; keep its order in step with the enum.
constexpr bool TableFollowsEnum()
{
    for (std::size_t i = 0; i < EnvelopeForms.size(); ++i) {
        if (static_cast<std::size_t>(EnvelopeForms[i].Kind) != i) return false;
    }
    return true;
}
static_assert(TableFollowsEnum());

// Copies both values into Body, so they may point into temporaries, as the texts from DecimalText
// do.
UdapRequest Build(RequestKind kind, std::string_view first = {}, std::string_view second = {})
{
    const EnvelopeForm& form = FormOf(kind);
    UdapRequest request{kind, form.Path, {}};
    request.Body.reserve(XmlDeclaration.size() + form.Open.size() + first.size() + form.Middle.size() + second.size() +
                         form.Close.size());
    // An empty piece adds nothing, so one chain serves the kinds with two values, one or none. For
    // a touch move by -3, 12 the text -3 follows Open and 12 follows Middle.
    request.Body.append(XmlDeclaration)
        .append(form.Open)
        .append(first)
        .append(form.Middle)
        .append(second)
        .append(form.Close);
    return request;
}

} // namespace

std::string DecimalText(std::int32_t value)
{
    // The longest result, -2147483648, has 11 characters, so to_chars cannot run out of room and
    // its error code needs no look.
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    // to_chars writes no terminator; result.ptr marks the end of the digits.
    return std::string(digits.data(), result.ptr);
}

UdapRequest MakePairingHello(std::string_view pairingKey)
{
    return Build(RequestKind::PairingHello, pairingKey);
}

UdapRequest MakeShowKey()
{
    return Build(RequestKind::ShowKey);
}

UdapRequest MakeKeyInput(std::int32_t code)
{
    return Build(RequestKind::KeyInput, DecimalText(code));
}

UdapRequest MakeCursor()
{
    return Build(RequestKind::Cursor);
}

UdapRequest MakeDragMode(std::int32_t code)
{
    return Build(RequestKind::DragMode, code != 0 ? "true" : "false");
}

UdapRequest MakeTouchMove(std::int32_t x, std::int32_t y)
{
    return Build(RequestKind::TouchMove, DecimalText(x), DecimalText(y));
}

UdapRequest MakeTouchClick()
{
    return Build(RequestKind::TouchClick);
}

std::string WireRequest(std::string_view host, const UdapRequest& request)
{
    const std::string length = std::to_string(request.Body.size());
    std::string wire;
    // The fixed text takes 147 bytes with a command path and a three-digit length, so 160 avoids a
    // second allocation.
    wire.reserve(160 + host.size() + request.Body.size());
    wire.append("POST ").append(request.Path).append(" HTTP/1.1\r\n");
    for (const HeaderLine& header : HeaderLines) {
        wire.append(header.Name).append(": ");
        switch (header.Source) {
        case HeaderSource::Fixed:
            wire.append(header.Text);
            break;
        case HeaderSource::BodyLength:
            wire.append(length);
            break;
        case HeaderSource::Host:
            // The port is fixed text from the table, so it has to agree with TvLink's TvPort, the
            // port the link connects to.
            wire.append(host).append(header.Text);
            break;
        }
        wire.append("\r\n");
    }
    wire.append("\r\n");
    wire.append(request.Body);
    return wire;
}

} // namespace brisvane
