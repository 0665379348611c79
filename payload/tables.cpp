#include "payload/tables.h"

#include <stddef.h>
#include <string.h>

#include "base/allocation.h"
#include "payload/reader.h"

WCHAR** MessageTable = nullptr;
FileEntry** FileEntries = nullptr;
uint32_t FileEntryCount = 0;
FolderItemEntry** FolderItemEntries = nullptr;
uint32_t FolderItemEntryCount = 0;
RegistryEntry** RegistryEntries = nullptr;
uint32_t RegistryEntryCount = 0;
WCHAR* FolderTreeList = nullptr;
uint32_t FolderTreeLength = 0;
uint8_t* SettingsBlock = nullptr;
uint32_t SettingsBlockLength = 0;

namespace {

// The smallest body an entry can have: its fixed fields and empty strings.
constexpr uint32_t kMinFileEntry = 2 + 2 + 1;
constexpr uint32_t kMinFolderItemEntry = 1 + 2 + 2 + 2;
constexpr uint32_t kMinRegistryEntry = 4 + 2;

// Where an entry's strings are assembled before the entry is allocated. Strings
// longer than the usual limits are held whole, so the area grows as needed.
struct Scratch {
  WCHAR* text = nullptr;
  uint32_t capacity = 0;  // characters
  uint32_t used = 0;      // characters, terminators included
  uint32_t starts[3];     // where each string of the entry begins
};

// Reads one string (u16 length, then the characters) onto the end of the
// scratch area and terminates it.
int ReadString(PayloadReader* reader, Scratch* scratch, int which) {
  uint16_t length;
  if (ReadField(reader, &length, sizeof length) != 0) return LOAD_ERROR_READ;
  if (length * 2u > RemainingBytes(reader)) return LOAD_ERROR_READ;
  uint32_t needed = scratch->used + length + 1u;
  if (needed > scratch->capacity) {
    uint32_t capacity = needed < 1040 ? 1040 : needed * 2;
    if (!ResizeBlock(capacity * sizeof(WCHAR), &scratch->text)) return LOAD_ERROR_MEMORY;
    scratch->capacity = capacity;
  }
  scratch->starts[which] = scratch->used;
  if (length != 0 &&
      ReadField(reader, scratch->text + scratch->used, length * 2u) != 0)
    return LOAD_ERROR_READ;
  scratch->text[scratch->used + length] = 0;
  scratch->used += length + 1u;
  return 0;
}

// Makes room in a table's pointer array for count more entries; the new slots
// are zero.
// The three entry tables are walked as tables of blocks: one walk for all of
// them, whatever their entries hold.
using Table = void**;

int GrowTable(Table* table, uint32_t held, uint32_t count) {
  uint64_t total = static_cast<uint64_t>(held) + count;
  if (total > 0xFFFFFFFFu || total > SIZE_MAX / sizeof(void*)) return LOAD_ERROR_MEMORY;
  size_t bytes = static_cast<size_t>(total) * sizeof(void*);
  if (!*table) return AllocateZeroed(bytes, table) ? 0 : LOAD_ERROR_MEMORY;
  if (!ResizeBlock(bytes, table)) return LOAD_ERROR_MEMORY;
  memset(*table + held, 0, static_cast<size_t>(count) * sizeof(void*));
  return 0;
}

// Releases the entries of a record that failed part-way; they never count.
void DropEntries(void** slots, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) ReleaseBlock(&slots[i]);
}

template <typename Entry>
void ReleaseTable(Entry*** table, uint32_t* count) {
  if (*table) DropEntries(reinterpret_cast<void**>(*table), *count);
  ReleaseBlock(table);
  *count = 0;
}

// The reading of one entry of each type into the scratch area.
int ReadFileEntry(PayloadReader* reader, Scratch* scratch, void** entry) {
  uint8_t flags;
  int result;
  if ((result = ReadString(reader, scratch, 0)) || (result = ReadString(reader, scratch, 1)))
    return result;
  if (ReadField(reader, &flags, 1) != 0) return LOAD_ERROR_READ;
  FileEntry* made;
  if (!AllocateZeroed(sizeof(FileEntry) + scratch->used * sizeof(WCHAR), &made))
    return LOAD_ERROR_MEMORY;
  WCHAR* text = reinterpret_cast<WCHAR*>(made + 1);
  memcpy(text, scratch->text, scratch->used * sizeof(WCHAR));
  made->folder = text + scratch->starts[0];
  made->name = text + scratch->starts[1];
  made->flags = flags;
  *entry = made;
  return 0;
}

int ReadFolderItemEntry(PayloadReader* reader, Scratch* scratch, void** entry) {
  uint8_t depth;
  int result;
  if (ReadField(reader, &depth, 1) != 0) return LOAD_ERROR_READ;
  for (int i = 0; i < 3; ++i)
    if ((result = ReadString(reader, scratch, i))) return result;
  FolderItemEntry* made;
  if (!AllocateZeroed(sizeof(FolderItemEntry) + scratch->used * sizeof(WCHAR), &made))
    return LOAD_ERROR_MEMORY;
  WCHAR* text = reinterpret_cast<WCHAR*>(made + 1);
  memcpy(text, scratch->text, scratch->used * sizeof(WCHAR));
  made->depth = depth;
  made->folder = text + scratch->starts[0];
  made->secondFolder = text + scratch->starts[1];
  made->item = text + scratch->starts[2];
  *entry = made;
  return 0;
}

int ReadRegistryEntry(PayloadReader* reader, Scratch* scratch, void** entry) {
  uint32_t root;
  int result;
  if (ReadField(reader, &root, sizeof root) != 0) return LOAD_ERROR_READ;
  if ((result = ReadString(reader, scratch, 0))) return result;
  RegistryEntry* made;
  if (!AllocateZeroed(sizeof(RegistryEntry) + scratch->used * sizeof(WCHAR), &made))
    return LOAD_ERROR_MEMORY;
  WCHAR* text = reinterpret_cast<WCHAR*>(made + 1);
  memcpy(text, scratch->text, scratch->used * sizeof(WCHAR));
  made->root = root;
  made->path = text;
  *entry = made;
  return 0;
}

// The common walk of an entry record: the count, checked against what the body
// can hold, room in the table, then the entries in body order. The table's
// count grows only when every entry was read.
int ParseEntries(PayloadReader* reader, void* table, uint32_t* held, uint32_t minEntry,
                 int (*readEntry)(PayloadReader*, Scratch*, void**)) {
  uint32_t count;
  if (ReadField(reader, &count, sizeof count) != 0) return LOAD_ERROR_READ;
  if (count == 0) return 0;
  // Multiplied rather than divided: no 64-bit division routine is needed.
  if (static_cast<uint64_t>(count) * minEntry > RemainingBytes(reader)) return LOAD_ERROR_READ;
  Table* blocks = static_cast<Table*>(table);
  int result = GrowTable(blocks, *held, count);
  if (result) return result;
  void** slots = *blocks + *held;
  Scratch scratch;
  uint32_t done = 0;
  for (; done < count; ++done) {
    scratch.used = 0;
    if ((result = readEntry(reader, &scratch, &slots[done]))) break;
  }
  ReleaseBlock(&scratch.text);
  if (result) {
    DropEntries(slots, done);
    return result;
  }
  *held += count;
  return 0;
}

void ReleaseMessageTable() {
  if (!MessageTable) return;
  for (WCHAR** slot = MessageTable; *slot; ++slot) ReleaseBlock(slot);
  ReleaseBlock(&MessageTable);
}

// The string that the offset stored at fieldOffset points to, when it lies
// whole inside the block. A string of UTF-16 characters cannot begin at an odd
// byte: such an offset is taken as absent, like one outside the block.
const WCHAR* SettingsString(uint32_t fieldOffset) {
  if (!SettingsBlock || SettingsBlockLength < 12) return nullptr;
  uint32_t offset;
  memcpy(&offset, SettingsBlock + fieldOffset, sizeof offset);
  if (offset == 0 || offset >= SettingsBlockLength || (offset & 1) != 0) return nullptr;
  for (uint32_t at = offset; SettingsBlockLength - at >= 2; at += 2)
    if (SettingsBlock[at] == 0 && SettingsBlock[at + 1] == 0)
      return reinterpret_cast<const WCHAR*>(SettingsBlock + offset);
  return nullptr;
}

}  // namespace

int ParseMessages(PayloadReader* reader) {
  uint16_t tables, count;
  if (ReadField(reader, &tables, sizeof tables) != 0) return LOAD_ERROR_READ;
  if (tables == 0) return 0;
  if (ReadField(reader, &count, sizeof count) != 0) return LOAD_ERROR_READ;
  if (count == 0) return 0;  // the table held so far stays
  if (count * 2u > RemainingBytes(reader)) return LOAD_ERROR_READ;
  WCHAR** table;
  if (!AllocateZeroed((count + 1u) * sizeof(WCHAR*), &table)) return LOAD_ERROR_MEMORY;
  ReleaseMessageTable();
  MessageTable = table;
  // A failure part-way leaves the strings read so far; the table ends at the
  // first empty slot.
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length;
    if (ReadField(reader, &length, sizeof length) != 0) return LOAD_ERROR_READ;
    if (length * 2u > RemainingBytes(reader)) return LOAD_ERROR_READ;
    WCHAR* text;
    if (!AllocateZeroed((length + 1u) * sizeof(WCHAR), &text)) return LOAD_ERROR_MEMORY;
    if (length != 0 && ReadField(reader, text, length * 2u) != 0) {
      ReleaseBlock(&text);
      return LOAD_ERROR_READ;
    }
    table[i] = text;
  }
  return 0;
}

int ParseFiles(PayloadReader* reader) {
  return ParseEntries(reader, &FileEntries, &FileEntryCount, kMinFileEntry, ReadFileEntry);
}

int ParseFolderItems(PayloadReader* reader) {
  return ParseEntries(reader, &FolderItemEntries, &FolderItemEntryCount, kMinFolderItemEntry,
                      ReadFolderItemEntry);
}

int ParseRegistry(PayloadReader* reader) {
  return ParseEntries(reader, &RegistryEntries, &RegistryEntryCount, kMinRegistryEntry,
                      ReadRegistryEntry);
}

int JoinFolderTrees(uint8_t* body, uint32_t byteLength) {
  uint32_t added = byteLength / 2;
  // A body without a whole character holds no list to join.
  if (added == 0 && FolderTreeList) {
    ReleaseBlock(&body);
    return 0;
  }
  // A held list without a single character has no closing string to join
  // onto: the new body takes its place.
  if (!FolderTreeList || FolderTreeLength == 0) {
    ReleaseBlock(&FolderTreeList);
    FolderTreeList = reinterpret_cast<WCHAR*>(body);
    FolderTreeLength = added;
    return 0;
  }
  uint64_t bytes = static_cast<uint64_t>(FolderTreeLength) * 2 + byteLength;
  if (bytes > SIZE_MAX || !ResizeBlock(static_cast<size_t>(bytes), &FolderTreeList)) {
    ReleaseBlock(&body);
    return LOAD_ERROR_MEMORY;
  }
  if (FolderTreeList[FolderTreeLength - 1] == 0) {
    // The new list's first string takes the place of the held closing one.
    memcpy(FolderTreeList + FolderTreeLength - 1, body, byteLength);
    FolderTreeLength = FolderTreeLength + added - 1;
  }
  ReleaseBlock(&body);
  return 0;
}

void ReplaceSettings(uint8_t* body, uint32_t byteLength) {
  ReleaseBlock(&SettingsBlock);
  SettingsBlock = body;
  SettingsBlockLength = byteLength;
}

uint32_t SettingsFlags() {
  uint32_t flags = 0;
  if (SettingsBlock && SettingsBlockLength >= 4) memcpy(&flags, SettingsBlock, sizeof flags);
  return flags;
}

const WCHAR* SettingsCommand() { return SettingsString(4); }
const WCHAR* SettingsPage() { return SettingsString(8); }

void ReleasePayloadTables() {
  ReleaseBlock(&FolderTreeList);
  FolderTreeLength = 0;
  ReleaseTable(&RegistryEntries, &RegistryEntryCount);
  ReleaseTable(&FolderItemEntries, &FolderItemEntryCount);
  ReleaseTable(&FileEntries, &FileEntryCount);
  ReleaseBlock(&SettingsBlock);
  SettingsBlockLength = 0;
  ReleaseMessageTable();
}
