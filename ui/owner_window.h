// The hidden window that owns every message box and dialog; null until it is
// created.
#pragma once

#include "platform/win.h"

extern HWND OwnerWindow;
