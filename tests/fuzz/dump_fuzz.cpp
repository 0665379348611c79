// Feeds an uninstaller of unknown origin to `dump` and `dump --records`. A
// payload that loads becomes a manifest that the lint takes, whose JSON `build`
// reads back into a manifest that builds the same bytes, and the uninstaller
// built with those bytes dumps back into them again (builder_round_trip.h).
// Any exception but the builder's own error ends the run as a crash.
#include <string>

#include "builder/lint/lint.h"
#include "tests/fuzz/builder_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::MemoryFile(data, size);
  if (!path) return 0;
  try {
    builder::ListRecords(path);
  } catch (const builder::BuilderError&) {
  }
  builder::Manifest dumped;
  try {
    dumped = builder::DumpManifest(path);
  } catch (const builder::BuilderError&) {
    return 0;
  }
  builder::CheckManifest(dumped);
  const std::vector<uint8_t> payload = builder::WritePayload(dumped);
  std::string json;
  try {
    json = builder::ManifestToJson(dumped);
  } catch (const builder::BuilderError&) {
    return 0;  // a text with an unpaired surrogate has no JSON form
  }
  fuzz::CheckJsonGivesBack(json, payload);
  fuzz::CheckDumpGivesBack(payload);
  return 0;
}
