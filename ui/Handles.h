// The Win32 handles the window layer creates, each owned by one object.
#pragma once

#include <windows.h>

#include "base/UniqueHandle.h"

namespace brisvane::ui {

template <typename Gdi>
struct GdiObjectTraits {
    using Handle = Gdi;
    static constexpr Gdi Invalid() noexcept { return nullptr; }
    static void Close(Gdi object) noexcept { DeleteObject(object); }
};
struct MenuTraits {
    using Handle = HMENU;
    static constexpr HMENU Invalid() noexcept { return nullptr; }
    static void Close(HMENU menu) noexcept { DestroyMenu(menu); }
};

using UniqueFont = UniqueHandle<GdiObjectTraits<HFONT>>;
using UniqueBrush = UniqueHandle<GdiObjectTraits<HBRUSH>>;
using UniqueMenu = UniqueHandle<MenuTraits>;

} // namespace brisvane::ui
