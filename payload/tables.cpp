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

// Each entry record's entries and their strings are one block: a link to the
// block of the record read before it, the entries, then the strings. The
// strings' area is as large as the record's body: a string takes no more from
// it than from the body, its length field becoming its terminator. The blocks
// of all three entry tables are released together.
struct EntryBlock {
  EntryBlock* previous;
};
EntryBlock* EntryBlocks = nullptr;

// Reads one string (u16 length, then the characters) to *text, terminates it,
// points *string at it and moves *text past it.
int ReadString(PayloadReader* reader, WCHAR** text, WCHAR** string) {
  uint16_t length;
  if (ReadField(reader, &length, sizeof length) != 0) return LOAD_ERROR_READ;
  WCHAR* at = *text;
  if (length != 0 && ReadField(reader, at, length * 2u) != 0) return LOAD_ERROR_READ;
  at[length] = 0;
  *string = at;
  *text = at + length + 1u;
  return 0;
}

// Makes room in a table's pointer array for count more entries.
// The three entry tables are walked as tables of blocks: one walk for all of
// them, whatever their entries hold.
using Table = void**;

int GrowTable(Table* table, uint32_t held, uint32_t count) {
  uint64_t total = static_cast<uint64_t>(held) + count;
  if (total > 0xFFFFFFFFu || total > SIZE_MAX / sizeof(void*)) return LOAD_ERROR_MEMORY;
  return ResizeBlock(static_cast<size_t>(total) * sizeof(void*), table) ? 0 : LOAD_ERROR_MEMORY;
}

// The reading of one entry of each type into its place in the block; its
// strings go to *text. A one-byte field lands in the low byte of its wider
// member (little-endian), which is zeroed first.
int ReadFileEntry(PayloadReader* reader, void* at, WCHAR** text) {
  FileEntry* entry = static_cast<FileEntry*>(at);
  int result;
  if ((result = ReadString(reader, text, &entry->folder)) ||
      (result = ReadString(reader, text, &entry->name)))
    return result;
  return ReadField(reader, &entry->flags, 1);
}

int ReadFolderItemEntry(PayloadReader* reader, void* at, WCHAR** text) {
  FolderItemEntry* entry = static_cast<FolderItemEntry*>(at);
  int result;
  entry->depth = 0;
  if ((result = ReadField(reader, &entry->depth, 1)) ||
      (result = ReadString(reader, text, &entry->folder)) ||
      (result = ReadString(reader, text, &entry->secondFolder)))
    return result;
  return ReadString(reader, text, &entry->item);
}

// The flags of the registry record being read: those of its mark.
uint8_t RegistryRecordFlags;

int ReadRegistryEntry(PayloadReader* reader, void* at, WCHAR** text) {
  RegistryEntry* entry = static_cast<RegistryEntry*>(at);
  int result;
  entry->flags = RegistryRecordFlags;
  if ((result = ReadField(reader, &entry->root, sizeof entry->root))) return result;
  return ReadString(reader, text, &entry->path);
}

// The common walk of an entry record: the count, checked against what the body
// can hold before anything is allocated, room in the table, one block for the
// record, then the entries in body order. The table's count grows only when
// every entry was read; a record that fails part-way leaves nothing.
// A registry record's count may be the if-empty mark, with the count after it.
int ParseEntries(PayloadReader* reader, void* table, uint32_t* held, uint32_t minEntry,
                 uint32_t entrySize, int (*readEntry)(PayloadReader*, void*, WCHAR**)) {
  uint32_t count;
  if (ReadField(reader, &count, sizeof count) != 0) return LOAD_ERROR_READ;
  RegistryRecordFlags = 0;
  if (count == REGISTRY_IF_EMPTY_MARK && readEntry == ReadRegistryEntry) {
    RegistryRecordFlags = REGISTRY_ENTRY_IF_EMPTY;
    if (ReadField(reader, &count, sizeof count) != 0) return LOAD_ERROR_READ;
  }
  if (count == 0) return 0;
  const uint64_t body = RemainingBytes(reader);
  // Multiplied rather than divided: no 64-bit division routine is needed.
  if (static_cast<uint64_t>(count) * minEntry > body) return LOAD_ERROR_READ;
  const uint64_t bytes = sizeof(EntryBlock) + static_cast<uint64_t>(count) * entrySize + body;
  if (bytes > SIZE_MAX) return LOAD_ERROR_MEMORY;
  Table* blocks = static_cast<Table*>(table);
  int result = GrowTable(blocks, *held, count);
  if (result) return result;
  EntryBlock* block;
  if (!AllocateBlock(static_cast<size_t>(bytes), &block)) return LOAD_ERROR_MEMORY;
  void** slots = *blocks + *held;
  uint8_t* entry = reinterpret_cast<uint8_t*>(block + 1);
  WCHAR* text = reinterpret_cast<WCHAR*>(entry + static_cast<size_t>(count) * entrySize);
  for (uint32_t i = 0; i < count; ++i, entry += entrySize) {
    slots[i] = entry;
    if ((result = readEntry(reader, entry, &text))) {
      ReleaseBlock(&block);
      return result;
    }
  }
  block->previous = EntryBlocks;
  EntryBlocks = block;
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
  return ParseEntries(reader, &FileEntries, &FileEntryCount, kMinFileEntry, sizeof(FileEntry),
                      ReadFileEntry);
}

int ParseFolderItems(PayloadReader* reader) {
  return ParseEntries(reader, &FolderItemEntries, &FolderItemEntryCount, kMinFolderItemEntry,
                      sizeof(FolderItemEntry), ReadFolderItemEntry);
}

int ParseRegistry(PayloadReader* reader) {
  return ParseEntries(reader, &RegistryEntries, &RegistryEntryCount, kMinRegistryEntry,
                      sizeof(RegistryEntry), ReadRegistryEntry);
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
  ReleaseBlock(&RegistryEntries);
  RegistryEntryCount = 0;
  ReleaseBlock(&FolderItemEntries);
  FolderItemEntryCount = 0;
  ReleaseBlock(&FileEntries);
  FileEntryCount = 0;
  while (EntryBlocks) {
    EntryBlock* previous = EntryBlocks->previous;
    ReleaseBlock(&EntryBlocks);
    EntryBlocks = previous;
  }
  ReleaseBlock(&SettingsBlock);
  SettingsBlockLength = 0;
  ReleaseMessageTable();
}
