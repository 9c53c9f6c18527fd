// Child controls of a form: owner-drawn buttons, labels, edit fields, lists, and the
// popup menu some buttons carry. One include for the forms that use them all.
#pragma once

#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/ListBox.h"
#include "ui/PopupMenu.h"
