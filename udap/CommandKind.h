// The kinds of command the remote sends to a television. Every input ends in
// one of them; the link turns each into its request.
#pragma once

#include <string_view>

namespace brisvane {

enum class CommandKind {
    Key,    // key input with a key code; code 0 only pairs
    Pass,   // show the pairing key on the set's screen; never pairs
    Cursor, // show the set's pointer
    Drag,   // drag mode, on when the code is not 0
    Move,   // move the set's pointer by x, y
    Click,  // touch click at the pointer
};

// The kind's name as the program's messages and tests spell it.
constexpr std::string_view NameOf(CommandKind kind)
{
    switch (kind) {
    case CommandKind::Key:
        return "key";
    case CommandKind::Pass:
        return "pass";
    case CommandKind::Cursor:
        return "cursor";
    case CommandKind::Drag:
        return "drag";
    case CommandKind::Move:
        return "move";
    case CommandKind::Click:
        return "click";
    }
    return "other";
}

} // namespace brisvane
