// Feeds bytes to the payload loader as a file whose stream starts at offset 0,
// then reads every table the way the uninstaller does and releases them (the
// leak checker watches the release).
#include <initializer_list>

#include "base/allocation.h"
#include "payload/loader.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "platform/file_access.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Touches every character of a held string, so that a bad pointer or a missing
// terminator shows.
size_t Walk(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

void ReadTables() {
  volatile size_t sink = 0;
  WCHAR buffer[MESSAGE_BUFFER_CAPACITY];
  static const WCHAR argument[] = {'C', ':', '\\', 'x', 0};
  for (int i = -1; i <= MESSAGE_COUNT; ++i) {
    sink += Walk(MessageText(0, i));
    FormatMessageText(buffer, i, argument);
    sink += Walk(buffer);
  }
  for (uint32_t i = 0; i < FileEntryCount; ++i)
    sink += Walk(FileEntries[i]->folder) + Walk(FileEntries[i]->name) + FileEntries[i]->flags;
  for (uint32_t i = 0; i < FolderItemEntryCount; ++i)
    sink += Walk(FolderItemEntries[i]->folder) + Walk(FolderItemEntries[i]->secondFolder) +
            Walk(FolderItemEntries[i]->item) + FolderItemEntries[i]->depth;
  for (uint32_t i = 0; i < RegistryEntryCount; ++i)
    sink += Walk(RegistryEntries[i]->path) + RegistryEntries[i]->root;
  for (uint32_t i = 0; i < FolderTreeLength; ++i) sink += FolderTreeList[i];
  sink += SettingsFlags();
  if (const WCHAR* command = SettingsCommand()) sink += Walk(command);
  if (const WCHAR* page = SettingsPage()) sink += Walk(page);
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::MemoryFile(data, size);
  if (!path) return 0;
  // Each input is loaded twice: as it is, and with one of its first
  // allocations refused, so that the failure paths meet damaged input too.
  for (int refused : {0, 1 + static_cast<int>(size % 13)}) {
    HANDLE file = OpenFileForReading(path);
    if (file == INVALID_HANDLE_VALUE) return 0;
    AllocationRefusalCountdown = refused;
    LoadPayloadFrom(file, 0);
    AllocationRefusalCountdown = 0;
    CloseFile(file);
    ReadTables();
    ReleasePayloadTables();
  }
  return 0;
}
