/*
 * Turns a posted XML body into a typed request, or into a refusal that says what was wrong.
 * DecodeEnvelope checks the path, parses the text, finds the `<api>` element and looks up its type
 * and name in the RequestShapes table; the shape found there must belong to the path used.
 * ReadFields then picks the children to read by the shape's kind. The first failed check ends the
 * work through Refuse, so a result holds either a request or an error text, not both.
 */
#include "tools/tvsim/Envelope.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <pugixml.hpp>
#include <string>

namespace tvsim {
namespace {

DecodedEnvelope Refuse(std::string error)
{
    return DecodedEnvelope{std::nullopt, std::move(error)};
}

// The whole text must be one decimal 32-bit number, nothing around it.
std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::optional<bool> ParseBool(std::string_view text)
{
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// A missing child or one without text gives an empty view, not null. The view points into the
// parsed document and must not outlive it.
std::string_view ChildText(const pugi::xml_node& api, const char* name)
{
    return api.child(name).text().get();
}

const RequestShape* FindShape(std::string_view apiType, std::string_view name)
{
    const auto* found = std::find_if(RequestShapes.begin(), RequestShapes.end(), [&](const RequestShape& shape) {
        return shape.ApiType == apiType && shape.Name == name;
    });
    return found == RequestShapes.end() ? nullptr : found;
}

bool KnownPath(std::string_view path)
{
    return std::any_of(RequestShapes.begin(), RequestShapes.end(),
                       [path](const RequestShape& shape) { return shape.Path == path; });
}

// Fills the fields of the request's kind from the children of <api>.
DecodedEnvelope ReadFields(RequestKind kind, const pugi::xml_node& api)
{
    ParsedRequest request;
    request.Kind = kind;
    switch (kind) {
    case RequestKind::PairingHello:
        // An empty `<value>` is accepted as an empty pairing key. ChildText can't tell it from a
        // missing one, hence the separate test of the child.
        if (!api.child("value")) return Refuse("hello without <value>");
        request.PairingKey = ChildText(api, "value");
        break;
    case RequestKind::KeyInput: {
        const auto code = ParseInt32(ChildText(api, "value"));
        if (!code) return Refuse("key code is not a number");
        // Zero and negative numbers parse well, so they are refused here: "-3" gives "key code -3
        // is not a key".
        if (*code <= 0) return Refuse("key code " + std::to_string(*code) + " is not a key");
        request.Code = *code;
        break;
    }
    case RequestKind::CursorVisible:
    case RequestKind::DragMode: {
        const auto on = ParseBool(ChildText(api, "value"));
        if (!on) return Refuse("value is neither true nor false");
        request.On = *on;
        break;
    }
    case RequestKind::TouchMove: {
        const auto x = ParseInt32(ChildText(api, "x"));
        const auto y = ParseInt32(ChildText(api, "y"));
        // Both coordinates must parse; negative ones are allowed.
        if (!x || !y) return Refuse("touch move without numeric <x> and <y>");
        request.X = *x;
        request.Y = *y;
        break;
    }
    case RequestKind::ShowKey:
    case RequestKind::TouchClick:
        break;
    }
    return DecodedEnvelope{request, {}};
}

} // namespace

DecodedEnvelope DecodeEnvelope(std::string_view path, std::string_view body)
{
    if (!KnownPath(path)) return Refuse("unknown path " + std::string(path));

    pugi::xml_document document;
    // The body is taken as bytes, as the remote sends them (a pairing key may
    // hold any 8-bit text); no conversion of character set.
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        return Refuse(std::string("malformed XML: ") + parsed.description() + " at byte " +
                      std::to_string(parsed.offset));

    const auto elements = document.children();
    // The parser accepts several top-level elements and document_element gives just the first, so
    // they are counted. Declarations and comments are not elements and don't count.
    const auto roots = std::count_if(elements.begin(), elements.end(),
                                     [](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    const pugi::xml_node envelope = document.document_element();
    if (roots != 1 || std::string_view(envelope.name()) != "envelope")
        return Refuse("the document is not one <envelope>");

    const pugi::xml_node api = envelope.child("api");
    if (!api) return Refuse("envelope without <api>");
    const std::string_view apiType = api.attribute("type").value();
    const std::string_view name = ChildText(api, "name");
    const RequestShape* shape = FindShape(apiType, name);
    if (shape == nullptr) return Refuse("unknown request " + std::string(apiType) + "/" + std::string(name));
    // Checked after the lookup, so the error can name the path this request belongs to.
    if (shape->Path != path) return Refuse(std::string(name) + " belongs to " + std::string(shape->Path));
    return ReadFields(shape->Kind, api);
}

} // namespace tvsim
