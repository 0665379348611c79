#include "ui/progress.h"

#include "payload/messages.h"
#include "platform/system_api.h"
#include "ui/dialog_font.h"

HWND ProgressDialog = nullptr;
HWND ProgressBar = nullptr;
uint32_t ProgressTotal = 0;

namespace {
uint32_t LastPercent = 0;
DWORD LastPump = 0;  // GetTickCount at the last pump of the progress reports

void Pump() {
  LastPump = GetTickCount();
  PumpMessages();
}
}  // namespace

void PumpMessages() {
  MSG message;
  while (SystemApiTable.PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    BOOL got = SystemApiTable.GetMessage(&message, nullptr, 0, 0);
    if (!got) continue;        // quit: dropped
    if (got < 0) return;       // an error is no message, and would repeat
    if (ProgressDialog && SystemApiTable.IsDialogMessage(ProgressDialog, &message)) continue;
    TranslateMessage(&message);
    SystemApiTable.DispatchMessage(&message);
  }
}

bool WaitPumpingMessages(HANDLE object, DWORD bound) {
  const DWORD start = GetTickCount();
  for (DWORD spent = 0; spent < bound; spent = GetTickCount() - start) {
    DWORD woken = MsgWaitForMultipleObjects(1, &object, FALSE, bound - spent, QS_ALLINPUT);
    if (woken != WAIT_OBJECT_0 + 1) return woken == WAIT_OBJECT_0;
    PumpMessages();
  }
  return false;
}

void PumpNowAndThen() {
  if (GetTickCount() - LastPump >= 100) Pump();
}

void SetProgressPercent(uint32_t percent) {
  if (percent > 100) percent = 100;
  // The phases count their entries in different orders: a lower percent than
  // the one shown is taken as a repeat, so the bar never moves back. A phase
  // whose reports all repeat still pumps now and then.
  if (percent <= LastPercent) return PumpNowAndThen();
  LastPercent = percent;
  if (ProgressBar) SystemApiTable.SendMessage(ProgressBar, PBM_SETPOS, percent, 0);
  Pump();
}

void ResetProgressPercent() { LastPercent = 0; }

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    ApplyDialogFont(dialog);
    SystemApiTable.SetWindowText(dialog, MessageText(0, MESSAGE_CAPTION));
    return TRUE;
  }
  if (message == WM_COMMAND) {
    // Consumed: Esc, Enter, Alt+F4 and the close box all leave the dialog open.
    SystemApiTable.SetWindowLong(dialog, DWLP_MSGRESULT, 1);
    return TRUE;
  }
  return FALSE;
}
