// A keypad that includes nothing beneath it: the table's keypad -> base edge is
// then used by no include, and the check must ask for it to go.
#pragma once

#include "keypad/KeyCodes.h"
