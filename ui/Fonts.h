// The program's one typeface, "MS Sans Serif", in the few sizes and weights its
// windows use.
#pragma once

#include <windows.h>

namespace brisvane::ui {

// The height of a form's own font at 96 DPI: 8 point.
inline constexpr int FormFontHeight = 11;

// "MS Sans Serif" at the given pixel height: 11 is 8 point at 96 dpi. The
// caller owns the font.
HFONT CreateSansSerifFont(int pixelHeight, bool bold);

// The same font, made once per height and weight and shared by every window
// and button of the program (the main window alone has 53 buttons in three
// styles); it lives until the program ends. Never delete what it returns.
HFONT SharedSansSerifFont(int pixelHeight, bool bold);

} // namespace brisvane::ui
