// Message boxes with the payload's caption.
#include "ui/message_box.h"

#include "payload/messages.h"
#include "platform/system_api.h"
#include "ui/owner_window.h"

int ShowMessageBox(const WCHAR* text, unsigned type) {
  return SystemApiTable.MessageBoxW(OwnerWindow, text, MessageText(0, MESSAGE_CAPTION), type);
}
