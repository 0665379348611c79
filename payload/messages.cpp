/*
 * Looks up messages in the loaded table and expands them into a fixed-size buffer; a missing
 * message reads as empty text.
 */
#include "payload/messages.h"

#include "payload/tables.h"

namespace {
const WCHAR kEmptyText[1] = {0};
}  // namespace

const WCHAR* MessageText(int table, int index) {
  if (table != 0 || !MessageTable || index < 0) return kEmptyText;
  // Walks rather than indexes: the table has no stored count and ends at its first null slot.
  for (int i = 0; MessageTable[i]; ++i)
    if (i == index) return MessageTable[i];
  return kEmptyText;
}

void FormatMessageText(WCHAR* buffer, int index, const WCHAR* argument) {
  const WCHAR* text = MessageText(0, index);
  const int last = MESSAGE_BUFFER_CAPACITY - 1;
  bool isFormat = false;
  // Scanned ahead because %% may come before %s: "50%% of %s" with argument "x" gives "50% of x",
  // but "50%%" alone stays unchanged.
  for (const WCHAR* p = text; *p; ++p)
    if (p[0] == '%' && p[1] == 's') {
      isFormat = true;
      break;
    }
  if (!argument) argument = kEmptyText;
  int out = 0;
  bool argumentUsed = false;
  for (const WCHAR* p = text; *p && out < last;) {
    if (isFormat && p[0] == '%' && p[1] == '%') {
      buffer[out++] = '%';
      p += 2;
    } else if (isFormat && !argumentUsed && p[0] == '%' && p[1] == 's') {
      for (const WCHAR* a = argument; *a && out < last; ++a) buffer[out++] = *a;
      argumentUsed = true;
      p += 2;
    } else {
      // Plain characters, and every other conversion as written.
      buffer[out++] = *p++;
    }
  }
  buffer[out] = 0;
}
