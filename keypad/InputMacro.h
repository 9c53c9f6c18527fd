// The input macro: switching the TV's input source by a timed run of key presses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/Clock.h"
#include "keypad/KeySender.h"

namespace brisvane {

// The TV menu's input items, in the order of their index.
enum class InputSource : int { Tv = 0, Dlna = 1, Hdmi1 = 2, Hdmi2 = 3 };
inline constexpr int InputSourceCount = 4;

struct MacroStep {
    std::uint32_t WaitBeforeMs; // pause before the key is sent
    int Code;
};

// Exit, Input, Ch+, then Input once per index step, then Ok. An index outside
// 0..3 gives no steps at all rather than a run of unbounded length.
std::vector<MacroStep> InputMacro(int inputIndex);
inline std::vector<MacroStep> InputMacro(InputSource source)
{
    return InputMacro(static_cast<int>(source));
}

// Plays every step in order; a failed request does not stop the run, the
// command client pairs again before the next key.
// The waits block the calling thread on `clock`.
void PlayMacro(std::span<const MacroStep> steps, KeySender& keys, Clock& clock);

} // namespace brisvane
