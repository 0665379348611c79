// The messages of the payload, looked up by index; every text the uninstaller
// shows comes from here.
#pragma once

#include "platform/wide.h"

enum MessageIndex {
  MESSAGE_CAPTION = 0,
  MESSAGE_CONFIRM = 1,
  MESSAGE_DONE = 2,
  MESSAGE_BUTTON_YES = 3,
  MESSAGE_BUTTON_YES_ALL = 4,
  MESSAGE_BUTTON_NO = 5,
  MESSAGE_BUTTON_NO_ALL = 6,
  MESSAGE_ERROR_MEMORY = 7,  // takes the uninstaller's path
  MESSAGE_ERROR_READ = 8,    // takes the uninstaller's path
  MESSAGE_READ_ONLY = 9,     // takes the file's path
  MESSAGE_SHARED = 10,       // takes the file's path
  MESSAGE_PROGRESS_FILES = 11,
  MESSAGE_PROGRESS_ITEMS = 12,
  MESSAGE_PROGRESS_FOLDERS = 13,
  MESSAGE_PROGRESS_REGISTRY = 14,
  MESSAGE_IN_USE = 15,
  MESSAGE_COUNT = 16
};

// Characters in the buffer FormatMessageText fills.
constexpr int MESSAGE_BUFFER_CAPACITY = 1024;

// Message boxes: the type passed to ShowMessageBox.
constexpr unsigned MESSAGE_BOX_OK = 64;           // OK, information icon
constexpr unsigned MESSAGE_BOX_OK_CANCEL = 65;    // OK, Cancel
constexpr unsigned MESSAGE_BOX_RETRY_CANCEL = 69; // Retry, Cancel
constexpr unsigned MESSAGE_BOX_YES_NO = 36;       // Yes, No, question icon

// The message at index of table 0; the shared empty text for any other table,
// a missing table or a missing index. Never null; never released by callers.
const WCHAR* MessageText(int table, int index);

// Builds message index into buffer (MESSAGE_BUFFER_CAPACITY characters). When
// the message holds "%s" it is a format: its first "%s" becomes argument, "%%"
// becomes one percent sign and any other conversion is copied as written.
// Otherwise it is copied unchanged. Longer results are cut at capacity - 1
// characters; the buffer is always terminated.
void FormatMessageText(WCHAR* buffer, int index, const WCHAR* argument);
