#include "ui/progress.h"

#include "platform/system_api.h"

HWND ProgressDialog = nullptr;
HWND ProgressBar = nullptr;
uint32_t ProgressTotal = 0;

namespace {
uint32_t LastPercent = 0;
}  // namespace

void PumpMessages() {
  MSG message;
  while (SystemApiTable.PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!SystemApiTable.GetMessage(&message, nullptr, 0, 0)) continue;  // quit: dropped
    if (ProgressDialog && SystemApiTable.IsDialogMessage(ProgressDialog, &message)) continue;
    TranslateMessage(&message);
    SystemApiTable.DispatchMessage(&message);
  }
}

void SetProgressPercent(uint32_t percent) {
  if (percent > 100) percent = 100;
  if (percent == LastPercent) return;
  LastPercent = percent;
  if (ProgressBar) SystemApiTable.SendMessage(ProgressBar, PBM_SETPOS, percent, 0);
  PumpMessages();
}

void ResetProgressPercent() { LastPercent = 0; }
