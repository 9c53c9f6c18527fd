// The command client reaching up into the main window: an edge the layering
// check must refuse.
#pragma once

#include "udap/Connector.h"
#include "app/BrisvaneForm.h"
