// The host binding of the ANSI code-page conversion: code page 1252, one
// character per byte, with the system's contract for a destination that is too
// small (as much as fits is written, and the result is 0).
#include "platform/wide.h"

namespace {

// 0x80 to 0x9F; the five bytes that the code page leaves free keep their value.
const WCHAR kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* bytes, int count, WCHAR* out,
                        int room) {
  if (codePage != CP_ACP || flags != 0 || !bytes || count == 0 || count < -1 || room < 0)
    return 0;
  if (count == -1) {  // up to and with the terminator
    count = 0;
    while (bytes[count]) ++count;
    ++count;
  }
  if (room == 0) return count;  // only measures
  for (int i = 0; i < count && i < room; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out[i] = c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c;
  }
  return count <= room ? count : 0;
}
