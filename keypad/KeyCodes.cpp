#include "keypad/KeyCodes.h"

#include <algorithm>

namespace brisvane {
namespace {

constexpr bool CodesArePositiveAndDistinct()
{
    for (std::size_t i = 0; i < ButtonKeyCodes.size(); ++i) {
        if (ButtonKeyCodes[i].Code <= 0 || IsTvButton(ButtonKeyCodes[i].Button)) return false;
        for (std::size_t j = i + 1; j < ButtonKeyCodes.size(); ++j) {
            if (ButtonKeyCodes[i].Code == ButtonKeyCodes[j].Code ||
                ButtonKeyCodes[i].Button == ButtonKeyCodes[j].Button)
                return false;
        }
    }
    return true;
}
static_assert(CodesArePositiveAndDistinct(), "each keypad button has at most one positive code");

std::optional<int> DigitCaptionCode(std::string_view caption)
{
    if (caption.size() != 1 || caption[0] < '0' || caption[0] > '9') return std::nullopt;
    return caption[0] - '0' + 2;
}

} // namespace

std::optional<int> KeyCodeForClick(ButtonId button, std::string_view caption)
{
    // A TV button carries a profile name that may well be a digit; it is no key.
    if (IsTvButton(button)) return std::nullopt;
    // The digit buttons are known by their caption, so a caption wins over identity.
    if (const auto digit = DigitCaptionCode(caption)) return digit;
    const auto entry = std::find_if(ButtonKeyCodes.begin(), ButtonKeyCodes.end(),
                                    [button](const ButtonKeyCode& e) { return e.Button == button; });
    if (entry == ButtonKeyCodes.end()) return std::nullopt;
    return entry->Code;
}

bool IsKnownKeyCode(int code)
{
    return std::any_of(ButtonKeyCodes.begin(), ButtonKeyCodes.end(),
                       [code](const ButtonKeyCode& e) { return e.Code == code; });
}

} // namespace brisvane
