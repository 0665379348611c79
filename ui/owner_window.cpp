#include "ui/owner_window.h"

HWND OwnerWindow = nullptr;
