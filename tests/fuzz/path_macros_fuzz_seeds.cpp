// Writes the path macro fuzzer's seeds into a folder: each row of the macro
// table and InstallDir's token, alone and in a path, on each machine, with
// counts around a path buffer's size; tokens side by side; lone and long
// '#' texts. Each seed is the machine byte, a 16-bit count, the UTF-16 source.
#include <string>

#include "paths/macros.h"
#include "tests/fuzz/seed_files.h"

namespace {

std::u16string Text(const WCHAR* text) { return std::u16string(text); }

bool SaveSource(const char* folder, const std::string& name, int machine, unsigned count,
                const std::u16string& source) {
  std::string bytes = {static_cast<char>(machine), static_cast<char>(count & 0xFF),
                       static_cast<char>(count >> 8)};
  return fuzz_seeds::Save(folder, name, bytes + fuzz_seeds::Utf16Bytes(source.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  std::u16string all;
  int row = 0;
  auto token = [&](const WCHAR* text) {
    std::u16string t = Text(text);
    all += t;
    std::string name = "row" + std::to_string(row);
    int machine = row++ % 9;
    return SaveSource(folder, name, machine, 260, t) &&
           SaveSource(folder, name + "_path", machine, 260, t + u"\\App\\file.txt") &&
           SaveSource(folder, name + "_quoted", machine, 0, u"\"" + t + u"\\setup.exe\" /x");
  };
  for (const PathMacro* macro = MacroTable; macro->token; ++macro)
    if (!token(macro->token)) return 1;
  if (!token(InstallDirToken)) return 1;
  const struct {
    const char* name;
    std::u16string source;
  } others[] = {
      {"all_tokens", all},
      {"side_by_side", u"#Windows##System#"},
      {"closing_opens_nothing", u"#Windows#Windows#"},
      {"lone", u"C:\\a#b\\c"},
      {"empty_token", u"a##b"},
      {"long_token", u"#" + std::u16string(300, u'x') + u"#"},
      {"no_token", u"C:\\Data\\file.txt"},
  };
  for (const auto& o : others)
    for (int machine : {0, 4})
      if (!SaveSource(folder, o.name + std::to_string(machine), machine, 260, o.source)) return 1;
  return 0;
}
