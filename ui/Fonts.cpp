/*
 * Creates the program's fonts and keeps one of each height and weight for sharing.
 */
#include "ui/Fonts.h"

#include <mutex>
#include <vector>

#include "ui/Handles.h"

namespace brisvane::ui {

HFONT CreateSansSerifFont(int pixelHeight, bool bold)
{
    // A negative height sets the size of the characters themselves, without the leading above
    // them.
    return CreateFontA(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       "MS Sans Serif");
}

HFONT SharedSansSerifFont(int pixelHeight, bool bold)
{
    struct Entry {
        int pixelHeight;
        bool bold;
        UniqueFont font;
    };
    static std::mutex guard;
    static std::vector<Entry> fonts; // a handful at most
    // Held over both search and insertion, so two threads cannot add the same font twice.
    const std::lock_guard lock(guard);
    for (const Entry& entry : fonts) {
        if (entry.pixelHeight == pixelHeight && entry.bold == bold) return entry.font.get();
    }
    HFONT font = CreateSansSerifFont(pixelHeight, bold);
    // A failure is not kept, so the next call tries again.
    if (font != nullptr) fonts.push_back({pixelHeight, bold, UniqueFont(font)});
    return font;
}

} // namespace brisvane::ui
