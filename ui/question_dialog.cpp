#include "ui/question_dialog.h"

#include "payload/messages.h"
#include "platform/system_api.h"
#include "ui/dialog_font.h"

namespace {
constexpr int kQuestionTextControl = 1000;
// Button ids and their labels, in the order they are filled.
constexpr struct {
  int id;
  int message;
} kButtons[] = {{6, MESSAGE_BUTTON_YES},
                {7, MESSAGE_BUTTON_NO},
                {1001, MESSAGE_BUTTON_YES_ALL},
                {1002, MESSAGE_BUTTON_NO_ALL}};
}  // namespace

INT_PTR CALLBACK QuestionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ApplyDialogFont(dialog);
    SystemApiTable.SetWindowText(dialog, MessageText(0, MESSAGE_CAPTION));
    SystemApiTable.SetDlgItemText(dialog, kQuestionTextControl,
                                  reinterpret_cast<const WCHAR*>(lParam));
    for (const auto& button : kButtons)
      SystemApiTable.SetDlgItemText(dialog, button.id, MessageText(0, button.message));
    return TRUE;  // the focus goes to the first tab stop, Yes
  }
  if (message == WM_COMMAND) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}
