#include "tools/tvsim/ParsedRequest.h"

#include "tools/tvsim/Keys.h"

namespace tvsim {

std::string Describe(const ParsedRequest& request)
{
    switch (request.kind) {
    case RequestKind::PairingHello:
        return "hello with key \"" + request.pairingKey + "\"";
    case RequestKind::ShowKey:
        return "showKey";
    case RequestKind::KeyInput: {
        const KeyInfo* key = FindKey(request.code);
        const std::string name = key ? std::string(key->name) : "unknown key";
        return "key " + std::to_string(request.code) + " (" + name + ")";
    }
    case RequestKind::CursorVisible:
        return std::string("cursor visible ") + (request.on ? "true" : "false");
    case RequestKind::DragMode:
        return std::string("drag mode ") + (request.on ? "true" : "false");
    case RequestKind::TouchMove:
        return "touch move " + std::to_string(request.x) + "," + std::to_string(request.y);
    case RequestKind::TouchClick:
        return "touch click";
    }
    return "request";
}

}  // namespace tvsim
