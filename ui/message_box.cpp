// Message boxes with the payload's caption.
#include "ui/message_box.h"

#include "base/process_state.h"
#include "payload/messages.h"
#include "platform/system_api.h"
#include "ui/owner_window.h"

int ShowMessageBox(const WCHAR* text, unsigned type) {
  // Nobody would answer: the box is not shown, and a question takes the
  // answer its empty message gives.
  if (Unattended) return IDYES;
  return SystemApiTable.MessageBoxW(OwnerWindow, text, MessageText(0, MESSAGE_CAPTION), type);
}
