// Writes the font name fuzzer's seeds into a folder: the unit test's hand-made
// naming tables, and Debian's DejaVu fonts cut down to what the reader reads
// (the offset table, the directory and the naming table, moved to follow the
// directory), so that they fit the fuzzer's input length.
#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/seed_files.h"
#include "tests/unit/removal/font_cases.h"

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu";

uint32_t At16(const std::string& b, size_t p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[p]) << 8 | static_cast<uint8_t>(b[p + 1]));
}
uint32_t At32(const std::string& b, size_t p) { return At16(b, p) << 16 | At16(b, p + 2); }

// The font with its naming table right behind its directory; empty when it
// has none or is damaged.
std::string CutDown(const std::string& font) {
  if (font.size() < 12) return {};
  const size_t directoryEnd = 12 + 16 * static_cast<size_t>(At16(font, 4));
  if (font.size() < directoryEnd) return {};
  for (size_t entry = 12; entry < directoryEnd; entry += 16) {
    if (font.compare(entry, 4, "name") != 0) continue;
    const size_t offset = At32(font, entry + 8), length = At32(font, entry + 12);
    if (offset > font.size() || length > font.size() - offset) return {};
    std::string out = font.substr(0, directoryEnd) + font.substr(offset, length);
    std::string moved;
    removal_test::Put32(moved, static_cast<uint32_t>(directoryEnd));
    out.replace(entry + 8, 4, moved);
    return out;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  for (const removal_test::NameCase& c : removal_test::NameCases()) {
    std::string bytes = c.keep == removal_test::kCut ? c.bytes : c.bytes.substr(0, c.keep);
    if (!fuzz_seeds::Save(folder, c.name, bytes)) return 1;
  }
  // The fonts are optional: without fonts-dejavu-core the hand-made seeds remain.
  if (DIR* fonts = opendir(kDejaVu)) {
    while (dirent* entry = readdir(fonts)) {
      std::string name = entry->d_name;
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".ttf") != 0) continue;
      std::ifstream in(std::string(kDejaVu) + "/" + name, std::ios::binary);
      std::string cut = CutDown(std::string(std::istreambuf_iterator<char>(in), {}));
      if (!cut.empty() && !fuzz_seeds::Save(folder, name, cut)) return 1;
    }
    closedir(fonts);
  }
  return 0;
}
