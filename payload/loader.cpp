#include "payload/loader.h"

#include "payload/reader.h"
#include "payload/tables.h"

namespace {

// Hands one record's body to its parser. The reader stands at the body's first
// byte and is bounded by its end.
int DispatchRecord(PayloadReader* reader, const RecordHeader& header) {
  switch (header.type) {
    case RECORD_MESSAGES:
      return ParseMessages(reader);
    case RECORD_FILES:
      return ParseFiles(reader);
    case RECORD_FOLDER_ITEMS:
      return ParseFolderItems(reader);
    case RECORD_REGISTRY:
      return ParseRegistry(reader);
    case RECORD_FOLDER_TREES: {
      uint8_t* body;
      uint32_t length;
      int result = ReadRecordBody(reader, &header, &body, &length);
      return result ? result : JoinFolderTrees(body, length);
    }
    case RECORD_SETTINGS: {
      uint8_t* body;
      uint32_t length;
      int result = ReadRecordBody(reader, &header, &body, &length);
      if (result == 0) ReplaceSettings(body, length);
      return result;
    }
    default:  // RECORD_END with a body, and every unknown type: skipped
      return 0;
  }
}

}  // namespace

int LoadPayloadFrom(HANDLE file, uint64_t offset) {
  PayloadReader reader;
  if (OpenPayloadReader(&reader, file, offset) != 0) {
    ClosePayloadReader(&reader);
    return LOAD_ERROR_MEMORY;
  }
  int result;
  for (;;) {
    RecordHeader header;
    reader.limit = reader.fileSize;
    if (ReadField(&reader, &header, sizeof header) != 0) {
      result = LOAD_ERROR_READ;
      break;
    }
    uint64_t length = RecordLength(header);
    if (length != 0) {
      // Where the next record begins; a length that would wrap lands past
      // every file, so the next header read fails.
      uint64_t next =
          length > ~0ull - reader.position ? ~0ull : reader.position + length;
      reader.limit = next < reader.fileSize ? next : reader.fileSize;
      result = DispatchRecord(&reader, header);
      if (result != 0) break;
      // Whatever the parser left of the body is skipped.
      SeekPayloadReader(&reader, next);
    }
    if (header.type == RECORD_END) {
      result = LOAD_OK;
      break;
    }
  }
  ClosePayloadReader(&reader);
  return result;
}
