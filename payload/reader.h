// The bounded, buffered reader under the payload parsers. It reads the file a
// block at a time and hands out fields from the block; a field that would run
// past the current limit (the end of the record's body, or of the file) is not
// read and fails with LOAD_ERROR_READ.
#pragma once

#include <stdint.h>
#include <string.h>

#include "payload/records.h"
#include "platform/wide.h"

constexpr uint32_t PAYLOAD_READ_BLOCK = 64 * 1024;

struct PayloadReader {
  HANDLE file;
  uint64_t fileSize;
  uint64_t position;      // the next byte a field read takes
  uint64_t limit;         // no field runs past this offset; never above fileSize
  uint8_t* block;         // PAYLOAD_READ_BLOCK bytes
  uint64_t blockStart;    // file offset of block[0]
  uint32_t blockFill;     // valid bytes in block
  uint64_t filePosition;  // where the system's file pointer stands
};

// Prepares a reader over an open file, positioned at position. Returns 0 or
// LOAD_ERROR_MEMORY.
int OpenPayloadReader(PayloadReader* reader, HANDLE file, uint64_t position);
void ClosePayloadReader(PayloadReader* reader);

// Bytes between the position and the limit.
inline uint64_t RemainingBytes(const PayloadReader* reader) {
  return reader->position < reader->limit ? reader->limit - reader->position : 0;
}

// Reads a field the long way: refills the block or reads large fields directly.
int ReadFieldSlow(PayloadReader* reader, void* field, uint32_t size);

// Reads size bytes into field. 0, or LOAD_ERROR_READ when the field runs past
// the limit or the file cannot be read.
inline int ReadField(PayloadReader* reader, void* field, uint32_t size) {
  uint64_t inBlock = reader->position - reader->blockStart;
  if (reader->position >= reader->blockStart && inBlock + size <= reader->blockFill &&
      size <= RemainingBytes(reader)) {
    memcpy(field, reader->block + inBlock, size);
    reader->position += size;
    return 0;
  }
  return ReadFieldSlow(reader, field, size);
}

// Moves the position; the file is read again only when a field needs it.
inline void SeekPayloadReader(PayloadReader* reader, uint64_t position) {
  reader->position = position;
}

// Reads a whole record body (for RECORD_FOLDER_TREES and RECORD_SETTINGS) into
// a new buffer that the caller owns. Stores the low 32 bits of the header's
// length in *length first (when length is not null), even when it fails.
// LOAD_ERROR_READ when the header's bit 0 refuses the body or the body runs past
// the end of the file; LOAD_ERROR_MEMORY when the buffer cannot be had (one
// plain attempt). On failure *body is null.
int ReadRecordBody(PayloadReader* reader, const RecordHeader* header, uint8_t** body,
                   uint32_t* length);
