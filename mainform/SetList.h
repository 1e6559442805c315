#pragma once

#include "core/template/TemplateKeys.h"

class TPagesDlg;

// The value list of the ad in the window, taken at this moment.
ValueList SetList(const TPagesDlg& form);

// Releases the value list's strings once the command is done with them.
void ClearList(ValueList& list);
