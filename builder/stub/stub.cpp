// Finding and patching the locator, and assembling an uninstaller.
#include "builder/stub/stub.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "builder/manifest/manifest.h"
#include "builder/stub/program_manifest.h"
#include "payload/locator.h"

namespace builder {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) throw BuilderError(path + ": cannot open: " + std::strerror(errno));
  // In blocks, so that a file need not tell its size (a pipe does not).
  std::vector<uint8_t> bytes;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.insert(bytes.end(), block, block + in.gcount());
  if (in.bad()) throw BuilderError(path + ": cannot read");
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  if (!out) throw BuilderError(path + ": cannot create: " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw BuilderError(path + ": cannot write");
}

size_t FindLocator(const std::vector<uint8_t>& file, const std::string& what,
                   bool payloadMayFollow) {
  const uint8_t* marker = PayloadMarkerBytes;
  auto first = std::search(file.begin(), file.end(), marker, marker + PAYLOAD_MARKER_SIZE);
  if (first == file.end())
    throw BuilderError(what + ": not an uninstaller: its payload locator marker is missing");
  size_t position = static_cast<size_t>(first - file.begin());
  if (file.size() - position < PAYLOAD_LOCATOR_SIZE)
    throw BuilderError(what + ": the payload locator marker ends the file; no room for the offset");
  // The stub precedes its payload, so the first marker is in the stub; a second
  // one counts only inside the stub.
  auto stubEnd = file.end();
  uint32_t length = LocatorOffset(file, position);
  if (payloadMayFollow && length >= position + PAYLOAD_LOCATOR_SIZE && length <= file.size())
    stubEnd = file.begin() + length;
  auto second = std::search(first + 1, stubEnd, marker, marker + PAYLOAD_MARKER_SIZE);
  if (second != stubEnd)
    throw BuilderError(what + ": the payload locator marker appears more than once (at bytes " +
                       std::to_string(position) + " and " +
                       std::to_string(second - file.begin()) + "), so the locator is ambiguous");
  return position;
}

uint32_t LocatorOffset(const std::vector<uint8_t>& file, size_t locator) {
  const uint8_t* p = file.data() + locator + PAYLOAD_MARKER_SIZE;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StampStub(std::vector<uint8_t>& file, const std::string& what) {
  // The whole file is the stub.
  size_t locator = FindLocator(file, what, false);
  if (file.size() > 0xFFFFFFFFu) throw BuilderError(what + ": larger than 4 GiB");
  uint32_t length = static_cast<uint32_t>(file.size());
  uint8_t* p = file.data() + locator + PAYLOAD_MARKER_SIZE;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(length >> (8 * i));
  RefreshPeChecksum(file);
}

uint32_t SignatureSize(const std::vector<uint8_t>& file) {
  auto u16 = [&file](size_t at) -> uint32_t {
    return at + 2 <= file.size() ? static_cast<uint32_t>(file[at] | file[at + 1] << 8) : 0;
  };
  auto u32 = [&u16](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return 0;
  size_t header = u32(0x3C);
  if (header + 24 > file.size() || std::memcmp(file.data() + header, "PE\0\0", 4) != 0) return 0;
  size_t optional = header + 24;
  uint32_t magic = u16(optional);
  if (magic != 0x10b && magic != 0x20b) return 0;  // PE32, PE32+
  size_t directories = optional + (magic == 0x20b ? 112 : 96);
  constexpr uint32_t kSecurityDirectory = 4;
  if (u32(directories - 4) <= kSecurityDirectory) return 0;  // NumberOfRvaAndSizes
  return u32(directories + 8 * kSecurityDirectory + 4);
}

std::vector<uint8_t> BuildUninstaller(const std::vector<uint8_t>& stub,
                                      const std::vector<uint8_t>& payload,
                                      const std::string& what, Scope scope) {
  if (SignatureSize(stub) != 0)
    throw BuilderError(what + ": the stub is signed, and a payload appended to it would break "
                              "the signature; build from the unsigned stub, then sign the "
                              "finished uninstaller");
  size_t locator = FindLocator(stub, what);
  uint32_t length = LocatorOffset(stub, locator);
  if (length == 0)
    throw BuilderError(what + ": the stub carries no length in its locator; run `stamp` on it first");
  if (length > stub.size() || length < locator + PAYLOAD_LOCATOR_SIZE)
    throw BuilderError(what + ": the length in its locator (" + std::to_string(length) +
                       ") does not fit the file of " + std::to_string(stub.size()) + " bytes");
  // The level is set in the program's own bytes, so a checksum computed anew
  // covers them as the stub's covered the stub.
  std::vector<uint8_t> out(stub.begin(), stub.begin() + length);
  std::optional<std::string> level = ExecutionLevel(out);
  if (scope == Scope::kUser || (level && ScopeOfProgram(out) != Scope::kMachine))
    SetProgramScope(out, scope, what);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

}  // namespace builder
