/*
 * Answers DPI questions through user32's per-monitor functions where they exist, and otherwise
 * through older calls that know one DPI for the whole system. Functions() looks them up on first
 * use and keeps the result; a null pointer means the system lacks that function, so callers test
 * it before the call.
 */
#include "ui/Dpi.h"

namespace brisvane::ui {
namespace {

// The per-monitor functions of Windows 10 1607 and later, looked up once so
// that the program still starts on the systems before.
struct DpiFunctions {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    using MetricForDpi = int(WINAPI*)(int, UINT);
    DpiForWindow ForWindow = nullptr;
    AdjustForDpi Adjust = nullptr;
    MetricForDpi Metric = nullptr;
};

template <typename Function>
Function Lookup(HMODULE module, const char* name)
{
    // The step through void* avoids a compiler warning about casting between unlike function
    // types.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const DpiFunctions& Functions()
{
    static const DpiFunctions functions = [] {
        DpiFunctions found;
        if (HMODULE user = GetModuleHandleA("user32.dll")) {
            found.ForWindow = Lookup<DpiFunctions::DpiForWindow>(user, "GetDpiForWindow");
            found.Adjust = Lookup<DpiFunctions::AdjustForDpi>(user, "AdjustWindowRectExForDpi");
            found.Metric = Lookup<DpiFunctions::MetricForDpi>(user, "GetSystemMetricsForDpi");
        }
        return found;
    }();
    return functions;
}

int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : BaseDpi;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    // BaseDpi stands in for a missing screen or a zero answer, so the result is above 0.
    return dpi > 0 ? dpi : BaseDpi;
}

} // namespace

int DpiOfWindow(HWND window)
{
    if (Functions().ForWindow != nullptr && window != nullptr) {
        const UINT dpi = Functions().ForWindow(window);
        // A window that is not valid gives 0 and falls through to the system's DPI.
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& client, DWORD style, DWORD exStyle, int dpi)
{
    // A failed call falls through to the older function, which takes no DPI. FALSE means no menu
    // bar.
    if (Functions().Adjust != nullptr && Functions().Adjust(&client, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        return;
    AdjustWindowRectEx(&client, style, FALSE, exStyle);
}

int SystemMetricForDpi(int index, int dpi)
{
    if (Functions().Metric != nullptr) return Functions().Metric(index, static_cast<UINT>(dpi));
    return GetSystemMetrics(index);
}

} // namespace brisvane::ui
