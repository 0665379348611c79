#include "ui/question_dialog.h"

#include "platform/system_api.h"

namespace {
constexpr int kQuestionTextControl = 1000;
}  // namespace

INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SystemApiTable.SetDlgItemText(dialog, kQuestionTextControl,
                                  reinterpret_cast<const WCHAR*>(lParam));
    return TRUE;
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}
