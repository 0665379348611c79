// The uninstaller's file as the builder sees it: a stub whose locator (a
// marker followed by a 32-bit offset) tells where its payload starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// Whole-file reading and writing by UTF-8 path; both throw BuilderError.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The position of the locator's marker. Throws BuilderError, naming `what`,
// when the marker is missing, appears more than once, or has no room for the
// offset behind it. With `payloadMayFollow`, only the bytes before the offset
// that the locator stores are the stub's: the payload behind them may hold the
// marker's bytes as text.
size_t FindLocator(const std::vector<uint8_t>& file, const std::string& what,
                   bool payloadMayFollow = true);

// The payload offset stored behind the marker at `locator`.
uint32_t LocatorOffset(const std::vector<uint8_t>& file, size_t locator);

// Writes the file's own length behind its marker, and computes a non-zero PE
// checksum anew (the linker's covers the file before the length was in it).
void StampStub(std::vector<uint8_t>& file, const std::string& what);

// The size of the certificate table that a PE file's header names (its
// security directory): 0 for an unsigned file or one that is not a PE file.
uint32_t SignatureSize(const std::vector<uint8_t>& file);

// The stub's first k bytes (k from its locator) followed by the payload.
// Throws when the stub is signed (the signature covers the file as it is),
// carries no length, or a length beyond its end.
// The program asks for the scope's execution level (see program_manifest.h):
// for the user scope the stub must have a manifest that asks for a level; for
// the machine scope a stub whose manifest asks for another level gets
// requireAdministrator, and any other stub (one that asks for it already, or
// has no manifest) is copied as it is.
std::vector<uint8_t> BuildUninstaller(const std::vector<uint8_t>& stub,
                                      const std::vector<uint8_t>& payload,
                                      const std::string& what, Scope scope = Scope::kMachine);

}  // namespace builder
