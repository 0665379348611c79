// `dump`: the uninstaller's own payload reader (payload/) loads the file, and
// its tables are turned back into a manifest.
#include "builder/dump.h"

#include <filesystem>

#include "builder/stub/program_manifest.h"
#include "builder/stub/stub.h"
#include "payload/loader.h"
#include "payload/records.h"
#include "payload/tables.h"
#include "platform/file_access.h"

namespace builder {
namespace {

// A null table pointer becomes an empty string. The text is copied unit by unit because WCHAR and
// char16_t are distinct types, and the copy no longer depends on the tables.
std::u16string FromTable(const WCHAR* text) {
  std::u16string out;
  if (text)
    for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
  return out;
}

// Takes a UTF-8 path, which Windows needs widened for CreateFileW. The caller checks for
// INVALID_HANDLE_VALUE and closes the handle.
HANDLE OpenForReading(const std::string& path) {
#ifdef _WIN32
  std::wstring wide = std::filesystem::u8path(path).wstring();
  return CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
#else
  return OpenFileForReading(path.c_str());
#endif
}

// Releases the process-wide tables on every way out.
struct LoadedTables {
  // Releasing on entry as well clears whatever an earlier load in this process left in the shared
  // tables.
  LoadedTables() { ReleasePayloadTables(); }
  ~LoadedTables() { ReleasePayloadTables(); }
};

// Call this only between a successful load and the release of the tables. Every text is copied, so
// the manifest outlives them.
Manifest TablesToManifest() {
  Manifest manifest;
  if (MessageTable)
    for (WCHAR** slot = MessageTable; *slot; ++slot) manifest.messages.push_back(FromTable(*slot));
  for (uint32_t i = 0; i < FileEntryCount; ++i) {
    const FileEntry* entry = FileEntries[i];
    manifest.files.push_back({FromTable(entry->folder), FromTable(entry->name), entry->flags});
  }
  for (uint32_t i = 0; i < FolderItemEntryCount; ++i) {
    const FolderItemEntry* entry = FolderItemEntries[i];
    manifest.folderItems.push_back({static_cast<uint8_t>(entry->depth), FromTable(entry->folder),
                                    FromTable(entry->secondFolder), FromTable(entry->item)});
  }
  for (uint32_t i = 0; i < RegistryEntryCount; ++i)
    manifest.registry.push_back({RegistryEntries[i]->root, FromTable(RegistryEntries[i]->path),
                                 (RegistryEntries[i]->flags & REGISTRY_ENTRY_IF_EMPTY) != 0, {}});
  // NUL-ended strings up to the closing empty one, or to the list's end.
  for (uint32_t start = 0; start < FolderTreeLength;) {
    // With the list "a", NUL, "b", NUL, NUL (length 5), start goes 0, 2, 4; at 4 end equals start
    // and the loop stops. A last string without its NUL is still kept, since the length bounds the
    // scan.
    uint32_t end = start;
    while (end < FolderTreeLength && FolderTreeList[end]) ++end;
    if (end == start) break;
    manifest.folderTrees.emplace_back(FolderTreeList + start, FolderTreeList + end);
    start = end + 1;
  }
  // Without a settings block the manifest's settings stay unset, which differs from a block
  // holding defaults.
  if (SettingsBlock) {
    Settings settings;
    settings.waitForCommand = SettingsFlags() & SETTINGS_WAIT_FOR_COMMAND;
    settings.themedControls = SettingsFlags() & SETTINGS_THEMED_CONTROLS;
    // The timeout shares one word with the two flags and occupies the bits from the shift upwards.
    settings.commandTimeout = SettingsFlags() >> SETTINGS_COMMAND_TIMEOUT_SHIFT;
    settings.command = FromTable(SettingsCommand());
    settings.page = FromTable(SettingsPage());
    manifest.settings = settings;
  }
  return manifest;
}

}  // namespace

const char* RecordTypeName(uint16_t type) {
  switch (type) {
    case RECORD_MESSAGES: return "messages";
    case RECORD_FILES: return "files";
    case RECORD_FOLDER_ITEMS: return "folder-items";
    case RECORD_REGISTRY: return "registry";
    case RECORD_FOLDER_TREES: return "folder-trees";
    case RECORD_SETTINGS: return "settings";
    case RECORD_END: return "end";
    default: return nullptr;
  }
}

Manifest DumpManifest(const std::string& path) {
  std::vector<uint8_t> file = ReadFileBytes(path);
  uint32_t offset = LocatorOffset(file, FindLocator(file, path));
  if (offset == 0) throw BuilderError(path + ": carries no payload (its locator offset is 0)");
  if (offset >= file.size())
    throw BuilderError(path + ": carries no payload (nothing follows its " +
                       std::to_string(offset) + " bytes); build one with `build`");

  HANDLE handle = OpenForReading(path);
  if (handle == INVALID_HANDLE_VALUE) throw BuilderError(path + ": cannot open");
  // Declared before the load so that the throws below also release whatever a failed load left
  // behind.
  LoadedTables tables;
  int result = LoadPayloadFrom(handle, offset);
  // Closed before the result is examined, so neither throw leaks the handle.
  CloseFile(handle);
  if (result == LOAD_ERROR_MEMORY) throw BuilderError(path + ": not enough memory to load the payload");
  if (result != LOAD_OK)
    throw BuilderError(path + ": the payload is damaged: a record runs past its body or the file "
                              "ends before the end record (see `dump --records`)");
  Manifest manifest = TablesToManifest();
  // The scope is the level the program's own manifest asks for; the machine's
  // is the default, which a manifest need not say (nor be warned for saying).
  file.resize(offset);
  // The file has just been cut to the bytes before the payload, so only the program itself is
  // examined.
  manifest.scope = ScopeOfProgram(file);
  if (manifest.scope == Scope::kMachine) manifest.scope.reset();
  return manifest;
}

// Walks the raw bytes without loading any tables, so a payload that the loader rejects can still
// be listed up to the damage, which is described in problem.
RecordListing ListRecords(const std::string& path) {
  std::vector<uint8_t> file = ReadFileBytes(path);
  RecordListing listing;
  listing.fileSize = file.size();
  listing.payloadOffset = LocatorOffset(file, FindLocator(file, path));
  if (listing.payloadOffset == 0) {
    listing.problem = "no payload: the locator offset is 0";
    return listing;
  }
  // Little-endian: the bytes 34 12 (hex) read as 0x1234. It checks no bounds, so the whole header
  // must be known to fit first.
  auto read = [&file](uint64_t at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | file[at + i];
    return value;
  };
  for (uint64_t at = listing.payloadOffset;;) {
    if (at + sizeof(RecordHeader) > file.size()) {
      listing.problem = "the file ends at byte " + std::to_string(file.size()) +
                        " before an end record";
      return listing;
    }
    RecordInfo record{at, static_cast<uint16_t>(read(at, 2)), file[at + 2], read(at + 4, 8)};
    // Added before its length is checked, so a record that runs past the end still shows in the
    // listing.
    listing.records.push_back(record);
    uint64_t body = at + sizeof(RecordHeader);
    // Subtracting avoids the wrap that body + length could suffer with a huge 64-bit length; the
    // header check guarantees body is at most the file size. With 100 bytes and body at 40, a
    // length of 60 passes and 61 does not.
    if (record.length > file.size() - body) {
      listing.problem = "the record at byte " + std::to_string(at) +
                        " runs past the end of the file";
      return listing;
    }
    if (record.type == RECORD_END) return listing;
    // Each step advances by at least a header, so the walk ends even when bodies are empty.
    at = body + record.length;
  }
}

}  // namespace builder
