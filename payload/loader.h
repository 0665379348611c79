// Loading the payload: walks the record stream from the locator's offset and
// fills the tables of payload/tables.h. Returns LOAD_OK, LOAD_NO_PAYLOAD,
// LOAD_ERROR_MEMORY or LOAD_ERROR_READ (payload/records.h). What was filled
// before a failure stays in the tables until ReleasePayloadTables.
#pragma once

#include <stdint.h>

#include "payload/records.h"
#include "platform/wide.h"

// Walks the stream of an open file from offset until RECORD_END. The file stays
// open; its position afterwards is unspecified. Every field is bounded by its
// record's body and by the end of the file.
int LoadPayloadFrom(HANDLE file, uint64_t offset);

#ifdef _WIN32
// LoadPayload's result when admit refused the file.
constexpr int LOAD_REFUSED = 9;

// The uninstaller's own file: names it into ModulePath, opens it and walks the
// stream from PayloadOffset(). LOAD_NO_PAYLOAD when the offset is 0 or the file
// cannot be named or opened. With admit, the open file is first handed to it;
// when it answers false nothing is read (LOAD_REFUSED).
int LoadPayload(bool (*admit)(HANDLE own) = nullptr);
#endif
