// The uninstaller program's own application manifest (the RT_MANIFEST
// resource with id 1), found through the PE resource directory: the execution
// level it asks for decides the scope, administrator rights for a machine
// installation, the invoker's for a user's. One stub serves both: the builder
// rewrites the level in the copy it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// Where a manifest resource's bytes lie in the file.
struct ResourceBytes {
  size_t offset;
  size_t size;
};

// The manifests with id 1, one per language (a program normally has one).
// Empty when the file is no PE file, has no resource directory or no such
// resource, or its headers or directory point outside the file.
std::vector<ResourceBytes> FindProgramManifests(const std::vector<uint8_t>& image);

// The level of the manifest's requestedExecutionLevel ("asInvoker",
// "requireAdministrator", ...), or nothing when the program has no manifest or
// its manifest asks for no level.
std::optional<std::string> ExecutionLevel(const std::vector<uint8_t>& image);

// The scope the level means: requireAdministrator machine, asInvoker user;
// nothing for another level or none.
std::optional<Scope> ScopeOfProgram(const std::vector<uint8_t>& image);

// Makes the program ask for the scope's level. The attribute's value is
// replaced in place and the room it frees or takes is the run of spaces
// behind its closing quote, so each resource keeps its size and everything
// else its place; a non-zero checksum is computed anew. A program that asks
// for that level already is left as it is. Throws BuilderError naming `what`
// when the program has no manifest, the manifest asks for no level (or asks
// twice), or the new value does not fit.
void SetProgramScope(std::vector<uint8_t>& image, Scope scope, const std::string& what);

// The PE checksum of the image (its own CheckSum field counted as zero), as
// the system computes it: 16-bit words summed with end-around carry, plus the
// file's length. Nothing for a file that is no PE file.
std::optional<uint32_t> ComputePeChecksum(const std::vector<uint8_t>& image);

// Writes the computed checksum into an image whose CheckSum field is not
// zero; an image without one (or no PE file) stays as it is.
void RefreshPeChecksum(std::vector<uint8_t>& image);

}  // namespace builder
