#include "payload/reader.h"

#include "base/allocation.h"
#include "platform/file_access.h"

int OpenPayloadReader(PayloadReader* reader, HANDLE file, uint64_t position) {
  reader->file = file;
  // The size comes back as a 32-bit value widened with its sign; an
  // uninstaller is far below 4 GiB, so the low 32 bits are the size.
  reader->fileSize = static_cast<uint32_t>(QueryFileSize(file));
  reader->position = position;
  reader->limit = reader->fileSize;
  reader->blockStart = 0;
  reader->blockFill = 0;
  reader->filePosition = static_cast<uint64_t>(GetFilePosition(file));
  reader->block = nullptr;
  return AllocateBlock(PAYLOAD_READ_BLOCK, &reader->block) ? 0 : LOAD_ERROR_MEMORY;
}

void ClosePayloadReader(PayloadReader* reader) { ReleaseBlock(&reader->block); }

namespace {

// Reads size bytes at the reader's position straight from the file.
int ReadFromFile(PayloadReader* reader, void* into, uint32_t size) {
  if (reader->filePosition != reader->position) {
    if (SetFilePosition(reader->file, static_cast<int64_t>(reader->position)) !=
        static_cast<int64_t>(reader->position)) {
      reader->filePosition = ~0ull;
      return LOAD_ERROR_READ;
    }
    reader->filePosition = reader->position;
  }
  if (ReadExact(reader->file, into, size) != 0) {
    reader->filePosition = ~0ull;  // unknown after a failed read
    return LOAD_ERROR_READ;
  }
  reader->filePosition += size;
  return 0;
}

// Fills the block from the reader's position, as far as the file goes.
int Refill(PayloadReader* reader) {
  uint64_t left = reader->fileSize - reader->position;
  uint32_t size = left < PAYLOAD_READ_BLOCK ? static_cast<uint32_t>(left) : PAYLOAD_READ_BLOCK;
  reader->blockStart = reader->position;
  reader->blockFill = 0;
  if (ReadFromFile(reader, reader->block, size) != 0) return LOAD_ERROR_READ;
  reader->blockFill = size;
  return 0;
}

}  // namespace

int ReadFieldSlow(PayloadReader* reader, void* field, uint32_t size) {
  if (size > RemainingBytes(reader)) return LOAD_ERROR_READ;
  uint8_t* out = static_cast<uint8_t*>(field);
  // Whatever the block already holds of the field.
  if (reader->position >= reader->blockStart &&
      reader->position < reader->blockStart + reader->blockFill) {
    uint32_t offset = static_cast<uint32_t>(reader->position - reader->blockStart);
    uint32_t part = reader->blockFill - offset;
    if (part > size) part = size;
    memcpy(out, reader->block + offset, part);
    out += part;
    size -= part;
    reader->position += part;
  }
  if (size == 0) return 0;
  // A large rest goes straight into the field: one system read.
  if (size >= PAYLOAD_READ_BLOCK / 2) {
    if (ReadFromFile(reader, out, size) != 0) return LOAD_ERROR_READ;
    reader->position += size;
    return 0;
  }
  if (Refill(reader) != 0 || reader->blockFill < size) return LOAD_ERROR_READ;
  memcpy(out, reader->block, size);
  reader->position += size;
  return 0;
}

int ReadRecordBody(PayloadReader* reader, const RecordHeader* header, uint8_t** body,
                   uint32_t* length) {
  *body = nullptr;
  uint32_t size = header->lengthLow;
  if (length) *length = size;
  if (header->flags & RECORD_FLAG_REFUSED) return LOAD_ERROR_READ;
  // A body that the file cannot hold fails before anything is allocated.
  if (size > reader->fileSize - (reader->position < reader->fileSize ? reader->position
                                                                      : reader->fileSize))
    return LOAD_ERROR_READ;
  uint8_t* buffer = nullptr;
  if (!AllocateBlockOnce(size, &buffer)) return LOAD_ERROR_MEMORY;
  // The whole-body read is bounded by the file, not by the low half of the
  // length: the two differ only when the high half is set.
  uint64_t limit = reader->limit;
  reader->limit = reader->fileSize;
  int result = ReadField(reader, buffer, size);
  reader->limit = limit;
  if (result != 0) {
    ReleaseBlock(&buffer);
    return LOAD_ERROR_READ;
  }
  *body = buffer;
  return 0;
}
