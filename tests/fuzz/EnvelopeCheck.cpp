// tvsim's envelope parser under arbitrary bodies posted to each path: it must
// decide the same way every time, accept a request only with a reason-free
// verdict on the path of its kind, and keep what it returns within the size of
// what it was given.
#include <array>
#include <string>
#include <string_view>

#include "fuzz/FuzzChecks.h"
#include "tools/tvsim/Envelope.h"

namespace brisvane::fuzz {
namespace {

// Uses the first input byte to pick a path and decodes the remaining bytes as the body posted
// there, twice, to compare the results. A refusal is then checked for its reason, and an accepted
// request against the shape of its kind and the limits on its fields. The first broken rule is
// returned as text, and an empty string means none was found.
constexpr std::array<std::string_view, 5> Paths{
    "/udap/api/pairing", "/udap/api/command", "/udap/api/event", "/udap/api/data?target=netrcu.xml", "/",
};

const tvsim::RequestShape* ShapeOf(tvsim::RequestKind kind)
{
    // Iterates by reference so that the returned pointer leads to the table's own row, not to a
    // loop variable that is gone after the return.
    for (const tvsim::RequestShape& shape : tvsim::RequestShapes)
        if (shape.Kind == kind) return &shape;
    return nullptr;
}

bool Same(const tvsim::DecodedEnvelope& a, const tvsim::DecodedEnvelope& b)
{
    // Once both sides are known to agree on having a request, testing one of them is enough before
    // both are dereferenced.
    if (a.Error != b.Error || a.Request.has_value() != b.Request.has_value()) return false;
    if (!a.Request) return true;
    const tvsim::ParsedRequest& x = *a.Request;
    const tvsim::ParsedRequest& y = *b.Request;
    return x.Kind == y.Kind && x.PairingKey == y.PairingKey && x.Code == y.Code && x.On == y.On && x.X == y.X &&
           x.Y == y.Y;
}

} // namespace

std::string CheckEnvelope(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    const std::string_view path = Paths[data[0] % Paths.size()];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    const tvsim::DecodedEnvelope decoded = tvsim::DecodeEnvelope(path, body);
    if (!Same(decoded, tvsim::DecodeEnvelope(path, body))) return "two decodes of the same body differ";
    if (!decoded.Request) {
        if (decoded.Error.empty()) return "refused without a reason";
        // The reason may quote the input but not multiply it: a 15-byte path and a 10-byte body
        // allow 153 bytes.
        if (decoded.Error.size() > 128 + path.size() + body.size()) return "a reason longer than its input";
        return {};
    }
    const tvsim::ParsedRequest& request = *decoded.Request;
    if (!decoded.Error.empty()) return "accepted with a reason to refuse: " + decoded.Error;
    const tvsim::RequestShape* shape = ShapeOf(request.Kind);
    // Must come before the path comparison, which dereferences the shape.
    if (shape == nullptr) return "a request of no known kind";
    if (shape->Path != path) return "accepted on the wrong path";
    if (request.Kind != tvsim::RequestKind::PairingHello && !request.PairingKey.empty())
        return "a pairing key outside hello";
    if (request.PairingKey.size() > body.size()) return "a pairing key longer than the body";
    if (request.Kind == tvsim::RequestKind::KeyInput && request.Code <= 0) return "a key code that is not a key";
    const std::string described = tvsim::Describe(request);
    // The allowance grows only with the pairing key: a 6-byte key allows 70 bytes.
    if (described.empty() || described.size() > 64 + request.PairingKey.size()) return "a description out of bounds";
    return {};
}

} // namespace brisvane::fuzz
