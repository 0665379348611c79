/*
 * Derives one shared font from a dialog's own and sends it to the controls by message.
 */
#include "ui/dialog_font.h"

#include "base/process_state.h"
#include "platform/system_api.h"

void ApplyDialogFont(HWND dialog) {
  if (!DialogFont) {
    HFONT font = reinterpret_cast<HFONT>(SystemApiTable.SendMessage(dialog, WM_GETFONT, 0, 0));
    LOGFONTW record;
    // WM_GETFONT answers null for the system font; record is then never filled.
    if (font && SystemApiTable.GetObject(font, sizeof record, &record)) {
      record.lfWeight = FW_NORMAL;
      DialogFont = SystemApiTable.CreateFontIndirect(&record);
    }
  }
  if (!DialogFont) return;
  // Controls keep the handle, not a copy, so DialogFont must outlive them; the final 0 requests no
  // immediate redraw.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SystemApiTable.SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont), 0);
}
