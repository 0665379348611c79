// The builder's round trip, for the builder's fuzz targets and their seeds: a
// manifest is built into an uninstaller with a stand-in stub and dumped back
// with the uninstaller's own reader.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/dump.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "payload/locator.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

// A ten-byte stand-in for uninstall.exe: only its locator, which holds its own
// length.
inline std::vector<uint8_t> StandInStub() {
  std::vector<uint8_t> stub(PayloadMarkerBytes, PayloadMarkerBytes + PAYLOAD_MARKER_SIZE);
  stub.insert(stub.end(), {PAYLOAD_LOCATOR_SIZE, 0, 0, 0});
  return stub;
}

inline std::vector<uint8_t> Build(const builder::Manifest& manifest) {
  return builder::BuildUninstaller(StandInStub(), builder::WritePayload(manifest), "stand-in");
}

// Property: a manifest's JSON, read back as `build` reads it, builds the same
// payload.
inline void CheckJsonGivesBack(const std::string& json, const std::vector<uint8_t>& payload) {
  builder::Manifest reread;
  try {
    reread = builder::ParseManifest(json);
  } catch (const builder::BuilderError& error) {
    fprintf(stderr, "%s\n", error.what());
    Broken("build refuses the JSON that the builder wrote");
  }
  if (builder::WritePayload(reread) != payload) Broken("the manifest's JSON builds other bytes");
}

// Property: dump of the uninstaller built with a payload gives back a manifest
// that builds the same payload.
inline void CheckDumpGivesBack(const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> built =
      builder::BuildUninstaller(StandInStub(), payload, "stand-in");
  const char* path = MemoryFile(built.data(), built.size());
  if (!path) return;
  builder::Manifest dumped;
  try {
    dumped = builder::DumpManifest(path);
  } catch (const builder::BuilderError& error) {
    fprintf(stderr, "%s\n", error.what());
    Broken("dump refuses an uninstaller that build made");
  }
  if (builder::WritePayload(dumped) != payload) Broken("the dumped manifest builds other bytes");
}

}  // namespace fuzz
