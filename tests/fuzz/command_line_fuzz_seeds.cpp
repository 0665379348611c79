// Writes the command-line fuzzer's seeds into a folder: the unit test's command
// lines, and D values around the path buffer's size. Each seed is a capacity
// byte for ScanArgument, then the UTF-16 text.
#include <string>

#include "tests/fuzz/seed_files.h"
#include "tests/unit/driver/command_line_cases.h"

namespace {

bool SaveLine(const char* folder, const std::string& name, char capacity,
              const std::wstring& line) {
  return fuzz_seeds::Save(folder, name, capacity + fuzz_seeds::Utf16Bytes(line.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = fuzz_seeds::Folder(argc, argv);
  if (!folder) return 2;
  int i = 0;
  for (const command_line_test::ParseCase& c : command_line_test::kCases)
    if (!SaveLine(folder, c.name, static_cast<char>(i++ % 2 ? 3 : 255), c.line)) return 1;
  for (size_t length : {259u, 260u}) {
    std::wstring value(length, L'a');
    if (!SaveLine(folder, "D" + std::to_string(length), 7, L"u.exe /D" + value + L" /q") ||
        !SaveLine(folder, "QuotedD" + std::to_string(length), 7,
                  L"u.exe /D\"" + value + L"\" /s"))
      return 1;
  }
  return 0;
}
