// The font every dialog of the run uses: the first dialog's own font at
// normal weight, made once and kept in DialogFont until teardown.
#pragma once

#include "platform/win.h"

// Makes DialogFont from the dialog's font when there is none yet, then gives it
// to each direct child of the dialog. A dialog that reports no font changes
// nothing; the next dialog tries again.
void ApplyDialogFont(HWND dialog);
