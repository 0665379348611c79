// The font name reader: the TrueType directory and naming table of a file that
// anyone who could write the installation folder may have written. It sees the
// system only through file access, allocation and the code-page conversion, so
// that it also builds on the host, where a fuzzer feeds it.
#include "removal/font.h"

#include "base/allocation.h"
#include "platform/file_access.h"

namespace {

constexpr DWORD kOffsetTableSize = 12;
constexpr DWORD kDirectoryEntrySize = 16;
constexpr DWORD kNamingHeaderSize = 6;
constexpr DWORD kNameRecordSize = 12;
constexpr DWORD kMaxDirectoryEntries = 40;
constexpr DWORD kMacintoshPlatform = 1;
constexpr DWORD kFullNameId = 4;

DWORD BigEndian16(const BYTE* p) { return (static_cast<DWORD>(p[0]) << 8) | p[1]; }

DWORD BigEndian32(const BYTE* p) {
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
         (static_cast<DWORD>(p[2]) << 8) | p[3];
}

// Reads length name bytes at the current position and converts them into name.
// A name without room for the suffix leaves name empty. False when the file
// ends before the bytes do.
bool ReadNameText(HANDLE file, DWORD length, WCHAR* name) {
  char* bytes = nullptr;
  if (!AllocateBlock(length + 1, &bytes)) return true;  // the record is skipped
  if (ReadExact(file, bytes, length) != 0) {
    ReleaseBlock(&bytes);
    return false;
  }
  bytes[length] = 0;
  int room = length < static_cast<DWORD>(kFontNameLimit) ? static_cast<int>(length)
                                                          : kFontNameLimit;
  // Fails (0) on an empty record and on a name that needs more than room.
  int produced = length ? MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), name,
                                              room)
                        : 0;
  name[produced] = 0;
  ReleaseBlock(&bytes);
  return true;
}

// Walks the directory and the naming table. False when the file ends inside
// the naming table, so that a half-read table gives no name.
bool ReadNames(HANDLE file, WCHAR* name) {
  BYTE offsetTable[kOffsetTableSize];
  if (ReadExact(file, offsetTable, kOffsetTableSize) != 0) return true;
  DWORD tables = BigEndian16(offsetTable + 4);
  if (tables > kMaxDirectoryEntries) tables = kMaxDirectoryEntries;

  int64_t tableOffset = -1;
  for (DWORD i = 0; i < tables; ++i) {
    BYTE entry[kDirectoryEntrySize];
    if (ReadExact(file, entry, kDirectoryEntrySize) != 0) return true;
    if (entry[0] == 'n' && entry[1] == 'a' && entry[2] == 'm' && entry[3] == 'e') {
      tableOffset = BigEndian32(entry + 8);
      break;
    }
  }
  if (tableOffset < 0) return true;

  SetFilePosition(file, tableOffset);
  BYTE header[kNamingHeaderSize];
  if (ReadExact(file, header, kNamingHeaderSize) != 0) return false;
  DWORD count = BigEndian16(header + 2);
  int64_t storage = tableOffset + BigEndian16(header + 4);

  for (DWORD i = 0; i < count; ++i) {
    BYTE record[kNameRecordSize];
    if (ReadExact(file, record, kNameRecordSize) != 0) return false;
    if (BigEndian16(record) != kMacintoshPlatform || BigEndian16(record + 6) != kFullNameId)
      continue;
    int64_t next = GetFilePosition(file);
    SetFilePosition(file, storage + BigEndian16(record + 10));
    if (!ReadNameText(file, BigEndian16(record + 8), name)) return false;
    SetFilePosition(file, next);
  }
  return true;
}

}  // namespace

void ReadFontNameFrom(HANDLE file, WCHAR* name) {
  name[0] = 0;
  if (SetFilePosition(file, 0) != 0 || !ReadNames(file, name)) name[0] = 0;
}

void ReadFontName(const WCHAR* path, WCHAR* name) {
  name[0] = 0;
  HANDLE file = OpenExistingFile(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return;
  ReadFontNameFrom(file, name);
  CloseFile(file);
}
