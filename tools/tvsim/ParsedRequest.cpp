/*
 * Puts a request into words for the log, using only the fields that its Kind gives meaning to.
 */
#include "tools/tvsim/ParsedRequest.h"

#include "tools/tvsim/Keys.h"

namespace tvsim {

std::string Describe(const ParsedRequest& request)
{
    switch (request.Kind) {
    case RequestKind::PairingHello:
        return "hello with key \"" + request.PairingKey + "\"";
    case RequestKind::ShowKey:
        return "showKey";
    case RequestKind::KeyInput: {
        // A code without a known key is still described by its number, followed by "unknown key".
        const KeyInfo* key = FindKey(request.Code);
        const std::string name = key ? std::string(key->Name) : "unknown key";
        return "key " + std::to_string(request.Code) + " (" + name + ")";
    }
    case RequestKind::CursorVisible:
        return std::string("cursor visible ") + (request.On ? "true" : "false");
    case RequestKind::DragMode:
        return std::string("drag mode ") + (request.On ? "true" : "false");
    case RequestKind::TouchMove:
        return "touch move " + std::to_string(request.X) + "," + std::to_string(request.Y);
    case RequestKind::TouchClick:
        return "touch click";
    }
    // Reached only by a value outside the enumerators; having no default label lets compilers warn
    // when a new kind lacks a case.
    return "request";
}

} // namespace tvsim
