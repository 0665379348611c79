// The payload's record stream: each record is a 12-byte header followed by its
// body; the stream ends at a RECORD_END record.
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
struct RecordHeader {
  uint16_t type;
  uint8_t flags;  // bit 0: the whole-body reader refuses the body
  uint8_t reserved;
  uint32_t lengthLow;  // body length in bytes, low and high halves
  uint32_t lengthHigh;
};
#pragma pack(pop)
static_assert(sizeof(RecordHeader) == 12, "a record header is 12 bytes");

constexpr uint16_t RECORD_MESSAGES = 0x1234;
constexpr uint16_t RECORD_FILES = 0x1235;
constexpr uint16_t RECORD_FOLDER_ITEMS = 0x1236;
constexpr uint16_t RECORD_REGISTRY = 0x1237;
constexpr uint16_t RECORD_FOLDER_TREES = 0x1239;
constexpr uint16_t RECORD_SETTINGS = 0x123A;
constexpr uint16_t RECORD_END = 0x7F7F;

// Header flag bit 0: ReadRecordBody refuses the body (whole-body types only).
constexpr uint8_t RECORD_FLAG_REFUSED = 0x01;

// Load results. The two error codes are also the indices of the messages that
// report them.
constexpr int LOAD_OK = 0;
constexpr int LOAD_NO_PAYLOAD = -1;
constexpr int LOAD_ERROR_MEMORY = 7;
constexpr int LOAD_ERROR_READ = 8;

inline uint64_t RecordLength(const RecordHeader& header) {
  return (static_cast<uint64_t>(header.lengthHigh) << 32) | header.lengthLow;
}
