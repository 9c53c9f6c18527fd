// The pad's window, the folder's Win32 half: it may stand on the window layer.
#include "mousearea/PadForm.h"

#include "ui/Controls.h"
