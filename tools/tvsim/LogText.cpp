/*
 * Escapes received bytes one at a time, so the limit counts input bytes and the text can grow to
 * four times that.
 */
#include "tools/tvsim/LogText.h"

namespace tvsim {

std::string LogText(std::string_view received, std::size_t limit)
{
    constexpr std::string_view Hex = "0123456789abcdef";
    const std::string_view shown = received.substr(0, limit);
    std::string text;
    text.reserve(shown.size());
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            // 0x0A becomes \x0a: the high half picks '0', the low half 'a'.
            text += "\\x";
            text += Hex[byte >> 4];
            text += Hex[byte & 0xF];
        }
    }
    if (shown.size() < received.size()) text += "...";
    return text;
}

} // namespace tvsim
