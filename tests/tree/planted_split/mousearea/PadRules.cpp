// The pad's portable rules reaching into the window layer, its own Win32 half
// and the system: three edges the layering check must refuse.
#include "mousearea/PadForm.h"
#include "udap/TvCommand.h"
#include "ui/Form.h"

#include <windows.h>

#include <cstdint>
