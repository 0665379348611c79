// Reading an uninstaller's payload back, with the uninstaller's own reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// The payload of the uninstaller at path, as a manifest that `build` takes
// back, with the scope that the program's execution level says (none when it
// says neither). Throws BuilderError when the file is no uninstaller, carries no
// payload, or its payload does not load.
Manifest DumpManifest(const std::string& path);

struct RecordInfo {
  uint64_t offset;  // of the record's header in the file
  uint16_t type;
  uint8_t flags;
  uint64_t length;  // of the body
};

struct RecordListing {
  uint32_t payloadOffset = 0;
  uint64_t fileSize = 0;
  std::vector<RecordInfo> records;
  // Why the walk stopped before an end record; empty when it reached one.
  std::string problem;
};

// The raw records from the locator's offset to the end record.
RecordListing ListRecords(const std::string& path);

// The name of a record type, or null for a type the uninstaller skips.
const char* RecordTypeName(uint16_t type);

}  // namespace builder
