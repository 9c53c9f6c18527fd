// The command client reaching up into the main window: an edge the layering
// check must refuse. Its other includes use every edge the client may have, so
// that the upward one is the only fault.
#pragma once

#include "base/Clock.h"
#include "net/Connector.h"
#include "udap/Connector.h"
#include "app/BrisvaneForm.h"
