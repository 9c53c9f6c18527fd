#include "keypad/InputMacro.h"

#include <array>

#include "keypad/KeyCodes.h"

namespace brisvane {
namespace {

constexpr int ExitCode = CodeOf(ButtonId::Exit);
constexpr int InputCode = CodeOf(ButtonId::Input);
constexpr int ChannelUpCode = CodeOf(ButtonId::ChUp);
constexpr int OkCode = CodeOf(ButtonId::Ok);

// Leave whatever menu is open, open the source list and step to its first entry.
constexpr std::array<MacroStep, 3> Opening{{
    {0, ExitCode},
    {1200, InputCode},
    {2200, ChannelUpCode},
}};
// Repeated input index + 1 times.
constexpr MacroStep LoopStep{700, InputCode};
constexpr MacroStep Closing{1200, OkCode};

} // namespace

std::vector<MacroStep> InputMacro(int inputIndex)
{
    if (inputIndex < 0 || inputIndex >= InputSourceCount) return {};
    std::vector<MacroStep> steps(Opening.begin(), Opening.end());
    steps.insert(steps.end(), static_cast<std::size_t>(inputIndex) + 1, LoopStep);
    steps.push_back(Closing);
    return steps;
}

void PlayMacro(std::span<const MacroStep> steps, KeySender& keys, Clock& clock)
{
    for (const MacroStep& step : steps) {
        if (step.WaitBeforeMs > 0) clock.Sleep(step.WaitBeforeMs);
        keys.SendKey(step.Code);
    }
}

} // namespace brisvane
