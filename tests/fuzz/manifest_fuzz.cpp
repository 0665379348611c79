// Feeds a manifest, as `build` and `check` read it, to the builder: parsed, the
// manifest is linted and built; the uninstaller built from it must dump back
// into a manifest that builds the same bytes, and so must its JSON
// (builder_round_trip.h). Any exception but the builder's own error
// ends the run as a crash.
#include <string>

#include "builder/lint/lint.h"
#include "tests/fuzz/builder_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  builder::Manifest manifest;
  try {
    manifest = builder::ParseManifest(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const builder::BuilderError&) {
    return 0;
  }
  builder::CheckManifest(manifest);
  const std::vector<uint8_t> payload = builder::WritePayload(manifest);
  // One index gives a table of up to 65535 messages; the round trip of one so
  // large takes seconds here and is a host test's case (builder_roundtrip_test).
  if (manifest.messages.size() > 4096) return 0;
  fuzz::CheckDumpGivesBack(payload);
  fuzz::CheckJsonGivesBack(builder::ManifestToJson(manifest), payload);
  return 0;
}
