// Writes the dump fuzzer's seeds into a folder: the builder's outputs for the
// seed manifests (manifest_seeds.h) with the ten-byte stand-in stub, the
// example's also behind a larger stub and cut short, and one whose payload
// repeats the locator's marker.
#include "tests/fuzz/builder_round_trip.h"
#include "tests/fuzz/manifest_seeds.h"
#include "tests/fuzz/seed_files.h"

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  for (const auto& [name, text] : fuzz_seeds::Manifests()) {
    std::vector<uint8_t> built;
    try {
      built = fuzz::Build(builder::ParseManifest(text));
    } catch (const builder::BuilderError& error) {
      fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
      return 1;
    }
    if (!fuzz_seeds::Save(folder, name, built)) return 1;
    if (name != "example") continue;
    // 100 bytes of program before the locator, which then holds 110.
    std::vector<uint8_t> longer(100, 0x90);
    longer.insert(longer.end(), built.begin(), built.end());
    longer[100 + PAYLOAD_MARKER_SIZE] += 100;
    std::vector<uint8_t> cut(built.begin(), built.end() - built.size() / 3);
    if (!fuzz_seeds::Save(folder, "example_longer_stub", longer) ||
        !fuzz_seeds::Save(folder, "example_cut", cut))
      return 1;
  }
  builder::Manifest marker;
  marker.messages = {u"\u7777\u5467\u4829"};  // the marker's bytes, little-endian
  std::vector<uint8_t> built = fuzz::Build(marker);
  return fuzz_seeds::Save(folder, "marker_in_payload", built) ? 0 : 1;
}
