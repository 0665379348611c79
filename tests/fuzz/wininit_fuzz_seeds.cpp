// Writes the restart-list fuzzer's seeds into a folder: sample WININIT.INI
// files as the profile functions leave them, with other programs' lines. Each
// seed is the value's length, the value (a short path), then the file.
#include <string>

#include "tests/fuzz/seed_files.h"

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  const std::string path = "C:\\WINDOWS\\TEMP\\_UINS1.EXE";
  const struct {
    const char* name;
    std::string file;
  } samples[] = {
      {"own_line_only", "[Rename]\r\nxyz=" + path + "\r\n"},
      {"after_other_deletions",
       "[Rename]\r\nNUL=C:\\WINDOWS\\TEMP\\SETUP1.TMP\r\n"
       "C:\\APP\\NEW.DLL=C:\\APP\\OLD.DLL\r\nxyz=" + path + "\r\n"},
      {"earlier_section", "[Other]\r\nxyz=" + path + "\r\n[Rename]\r\nxyz=" + path + "\r\n"},
      {"longer_value_first", "[Other]\r\nxyz=" + path + ".bak\r\n[Rename]\r\nxyz=" + path + "\r\n"},
      {"at_end_without_line_end", "[Rename]\r\nxyz=" + path},
      {"unix_line_ends", "[Rename]\nNUL=C:\\A.TMP\nxyz=" + path + "\n"},
      {"none", "[Rename]\r\nNUL=C:\\A.TMP\r\n"},
      {"tiny", "xyz="},
  };
  for (const auto& s : samples) {
    std::string seed = static_cast<char>(path.size()) + path + s.file;
    if (!fuzz_seeds::Save(folder, s.name, seed)) return 1;
  }
  return 0;
}
