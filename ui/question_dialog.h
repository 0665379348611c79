// The four-answer question dialog (template 109).
#pragma once

#include "platform/win.h"

// The procedure of dialog 109; the dialog's parameter is the question text.
// The dialog ends with the id of the command that closed it: 6 Yes, 7 No,
// 1001 Yes to All, 1002 No to All, or 2 for a cancel.
INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
