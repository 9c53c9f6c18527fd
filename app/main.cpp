// Brisvane: an on-screen remote for UDAP 2.0 televisions.
#include <windows.h>
#include <commctrl.h>

#include "app/BrisvaneForm.h"
#include "app/Startup.h"
#include "app/Win32Clock.h"
#include "app/Win32SystemKeys.h"
#include "discovery/FindSession.h"
#include "net/Sockets.h"
#include "settings/Win32Settings.h"
#include "ui/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    using namespace brisvane;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    if (HWND running = FindInstanceToDeferTo()) {
        SetForegroundWindow(running); // and nothing else: no restore, no message
        return 0;
    }

    auto registry = MakeWin32Registry();
    auto protection = MakeWin32DataProtection();
    auto network = MakeSystemNetwork();
    Win32SystemKeys keys;
    Win32Clock clock;
    ui::Application application;
    {
        TFormBrisvane form({{*registry, *protection, *network, keys, clock},
                            [&clock] { return MakeFindSession(SystemInterfaces(), clock); }});
        application.Run(form);
    } // the main window goes with its client; nothing is saved at exit
    return 0;
}
