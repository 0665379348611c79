// Loads payload bytes through a real file, the way the builder's dump and the
// host tests reach the reader.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include "payload/loader.h"
#include "platform/file_access.h"
#include "tests/host/payload_writer.h"

namespace payload_test {

constexpr uint32_t kStubSize = 100;  // bytes standing in for the executable

// Writes a stand-in executable of kStubSize bytes followed by the stream and
// loads it from offset (by default the stub's end). Negative results below -1
// report a failure of the test's own file handling.
inline int LoadBytes(const Bytes& stream, int64_t offset = -1) {
  char path[] = "/tmp/payload_load_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -100;
  Bytes file(kStubSize, 'M');
  Append(file, stream);
  bool written = write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
  close(fd);
  HANDLE handle = written ? OpenFileForReading(path) : INVALID_HANDLE_VALUE;
  unlink(path);
  if (handle == INVALID_HANDLE_VALUE) return -101;
  int result = LoadPayloadFrom(handle, offset < 0 ? kStubSize : static_cast<uint64_t>(offset));
  CloseFile(handle);
  return result;
}

}  // namespace payload_test
