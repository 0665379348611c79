// Message boxes with the payload's caption, owned by the owner window.
#pragma once

#include "platform/wide.h"

// A message box owned by OwnerWindow with message 0 as its caption; returns
// the id of the button pressed. type: one of the MESSAGE_BOX_ values. In an
// unattended run nothing is shown and the answer is IDYES.
int ShowMessageBox(const WCHAR* text, unsigned type);
