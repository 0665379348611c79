// Writes the manifest fuzzer's seeds into a folder (manifest_seeds.h).
#include "tests/fuzz/manifest_seeds.h"
#include "tests/fuzz/seed_files.h"

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  for (const auto& [name, text] : fuzz_seeds::Manifests())
    if (!fuzz_seeds::Save(folder, name, text)) return 1;
  return 0;
}
