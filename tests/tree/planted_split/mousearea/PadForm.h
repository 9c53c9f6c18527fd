// The pad's window, the folder's Win32 half: it may stand on the window layer.
#pragma once

#include "ui/Form.h"
