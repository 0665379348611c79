// The in-memory tables that the payload fills: messages, the three entry
// tables, the folder-tree list and the settings block. They live from the load
// until ReleasePayloadTables.
#pragma once

#include <stdint.h>

#include "platform/wide.h"

// FileEntry flag bits; the payload's other bits are ignored.
constexpr uint8_t FILE_ENTRY_SHARED = 0x01;        // counted under SharedDLLs
constexpr uint8_t FILE_ENTRY_FONT = 0x02;          // a font to unregister
constexpr uint8_t FILE_ENTRY_COM = 0x04;           // a self-registering COM server
constexpr uint8_t FILE_ENTRY_CHECK_IN_USE = 0x08;  // tested by the in-use loop
// Set by the files phase, whatever the payload held: the entry's shared count
// was lowered and the file stays.
constexpr uint8_t FILE_ENTRY_COUNTED_DOWN = 0x80;

// SettingsBlock flag bits. The word's upper 16 bits hold the command's time
// limit in seconds for runs nobody watches; 0 stands for the default.
constexpr uint32_t SETTINGS_WAIT_FOR_COMMAND = 0x01;
constexpr uint32_t SETTINGS_THEMED_CONTROLS = 0x02;
constexpr unsigned SETTINGS_COMMAND_TIMEOUT_SHIFT = 16;
constexpr uint32_t SETTINGS_DEFAULT_COMMAND_TIMEOUT = 600;

// The entries of one record, and their strings, each with its terminating NUL,
// are one allocation; the pointers point into that block.
struct FileEntry {
  WCHAR* folder;  // begins with '.' when relative to the installation folder
  WCHAR* name;    // empty when the entry names the folder itself
  uint8_t flags;  // FILE_ENTRY_*
};

struct FolderItemEntry {
  uint32_t depth;  // parent levels also removed; decremented while removing
  WCHAR* folder;
  WCHAR* secondFolder;  // may be empty
  WCHAR* item;          // may be empty
};

// RegistryEntry flag bits.
constexpr uint8_t REGISTRY_ENTRY_IF_EMPTY = 0x01;  // a key removed only when it holds nothing
// A RECORD_REGISTRY body whose count field holds this mark lists keys that go
// only when they hold no subkey and no value; the entries' count follows the
// mark. An uninstaller that does not know the mark reads it as a count no body
// can hold and refuses the payload as damaged: such a key is never removed whole.
constexpr uint32_t REGISTRY_IF_EMPTY_MARK = 0xFFFFFFFFu;

struct RegistryEntry {
  uint32_t root;  // a predefined root key value, e.g. 0x80000002
  WCHAR* path;    // a key, or a key and a value name joined by two backslashes
  uint8_t flags;  // REGISTRY_ENTRY_*: those of the record's mark
};

// The messages: one pointer per string, then a null slot that ends the table.
// Null while no table is held. Read it through MessageText (payload/messages.h).
extern WCHAR** MessageTable;

extern FileEntry** FileEntries;
extern uint32_t FileEntryCount;
extern FolderItemEntry** FolderItemEntries;
extern uint32_t FolderItemEntryCount;
extern RegistryEntry** RegistryEntries;
extern uint32_t RegistryEntryCount;

// NUL-ended strings ended by an empty string; FolderTreeLength characters long.
// A list that does not end in an empty string ends at its length.
extern WCHAR* FolderTreeList;
extern uint32_t FolderTreeLength;

// The settings block as stored: flags (u32), command offset (u32), page offset
// (u32), then the strings the offsets point to. Read it through the accessors.
extern uint8_t* SettingsBlock;
extern uint32_t SettingsBlockLength;

// The flag word; 0 without a block or when the block is shorter than 4 bytes.
uint32_t SettingsFlags();
// The longest wait, in seconds, for the command of a run that nobody watches.
inline uint32_t SettingsCommandTimeout() {
  const uint32_t seconds = SettingsFlags() >> SETTINGS_COMMAND_TIMEOUT_SHIFT;
  return seconds ? seconds : SETTINGS_DEFAULT_COMMAND_TIMEOUT;
}
// The pre-uninstall command and the closing page, or null when absent: offset
// 0, a block shorter than its three fields, an offset outside the block or odd,
// or a string that does not end inside the block.
const WCHAR* SettingsCommand();
const WCHAR* SettingsPage();

// Releases every table (folder trees, registry, folder items, files, settings,
// messages last) and leaves them empty.
void ReleasePayloadTables();

// Filled by the loader (payload/loader.h); the reader is positioned at the start
// of the record's body and bounded by its end. Each returns 0,
// LOAD_ERROR_MEMORY, or LOAD_ERROR_READ when a field runs past the body.
struct PayloadReader;
int ParseMessages(PayloadReader* reader);
int ParseFiles(PayloadReader* reader);
int ParseFolderItems(PayloadReader* reader);
int ParseRegistry(PayloadReader* reader);
// Takes over a whole RECORD_FOLDER_TREES body (byteLength bytes) and joins it
// to the list held so far. Returns 0 or LOAD_ERROR_MEMORY.
int JoinFolderTrees(uint8_t* body, uint32_t byteLength);
// Takes over a whole RECORD_SETTINGS body; it replaces the block held so far.
void ReplaceSettings(uint8_t* body, uint32_t byteLength);
