// A copy of uninstall.exe in a folder where every library it loads has been
// planted under the same name: none of them is loaded. Wine prefers its own
// built-in libraries, so the test asks it (for the copy's name only) to take
// planted ones first, as Windows does for libraries outside its known list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

// Libraries the uninstaller loads at run time.
const wchar_t* const kPlanted[] = {L"uxtheme.dll", L"shell32.dll", L"comctl32.dll", L"ole32.dll"};

class PlantedLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring marker = BuildPath(L"tests\\unit\\platform\\planted_marker.dll");
    ASSERT_TRUE(FileExists(marker)) << Narrow(marker);
    for (const wchar_t* name : kPlanted)
      ASSERT_TRUE(CopyFileW(marker.c_str(), (folder_ / name).c_str(), FALSE));
  }
  void TearDown() override {
    for (const std::wstring& key : overrideKeys_)
      RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()), RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  }

  // Wine's per-program setting: planted (native) libraries before built-in ones.
  void PreferPlanted(const std::wstring& program) {
    std::wstring key = L"Software\\Wine\\AppDefaults\\" + program;
    overrideKeys_.push_back(key);
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\DllOverrides").c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    for (const wchar_t* name : kPlanted) {
      std::wstring stem(name, wcslen(name) - 4);
      const wchar_t order[] = L"native,builtin";
      RegSetValueExW(h, stem.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    }
    RegCloseKey(h);
  }

  // Copies a program of the build (its full path) into the folder and runs it there.
  // The uninstaller's copy has no payload (built empty).
  long RunCopy(const std::wstring& built, const std::wstring& name) {
    std::wstring copy = folder_ / name;
    PreferPlanted(name);
    bool copied = built.empty() ? CopyUninstallerWithoutPayload(copy)
                                : CopyFileW(built.c_str(), copy.c_str(), FALSE);
    if (!copied) return -100;
    return RunProgram(L"\"" + copy + L"\"", 30000);
  }

  std::vector<std::string> Loaded() const {
    std::vector<std::string> loaded;
    for (const wchar_t* name : kPlanted)
      if (FileExists(folder_ / (std::wstring(name) + L".loaded"))) loaded.push_back(Narrow(name));
    return loaded;
  }

  TempFolder folder_;
  std::vector<std::wstring> overrideKeys_;
};

TEST_F(PlantedLibraries, UninstallerLoadsNoneOfThem) {
  // Normal mode without a payload: it starts up (theme library, shell library,
  // common controls, OLE), finds no payload and ends with -1.
  EXPECT_EQ(-1, RunCopy(L"", L"planted_uninstall.exe"));
  EXPECT_TRUE(Loaded().empty()) << "loaded: " << ::testing::PrintToString(Loaded());
}

TEST_F(PlantedLibraries, CheckCatchesAProgramWithoutProtection) {
  EXPECT_EQ(0, RunCopy(BuildPath(L"tests\\unit\\platform\\unprotected_loader.exe"), L"planted_loader.exe"));
  std::vector<std::string> loaded = Loaded();
  EXPECT_NE(loaded.end(), std::find(loaded.begin(), loaded.end(), "uxtheme.dll"))
      << "loaded: " << ::testing::PrintToString(loaded);
}

// The libraries named in a PE file's import table, in lower case.
std::vector<std::string> ImportedLibraries(const std::wstring& path) {
  std::vector<std::string> names;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return names;
  DWORD size = GetFileSize(file, nullptr), got = 0;
  std::vector<unsigned char> image(size);
  ReadFile(file, image.data(), size, &got, nullptr);
  CloseHandle(file);
  // Both PE formats: the optional header's magic tells a 32-bit image from a
  // 64-bit one, whose header is longer and places the directories elsewhere.
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image.data());
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
  auto* nt64 = reinterpret_cast<IMAGE_NT_HEADERS64*>(nt);
  const bool pe64 = nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  if (!pe64 && nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return names;
  auto* sections = pe64 ? IMAGE_FIRST_SECTION(nt64) : IMAGE_FIRST_SECTION(nt);
  auto offset = [&](DWORD rva) -> DWORD {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER& s = sections[i];
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.Misc.VirtualSize)
        return rva - s.VirtualAddress + s.PointerToRawData;
    }
    return 0;
  };
  const IMAGE_DATA_DIRECTORY& imports =
      (pe64 ? nt64->OptionalHeader.DataDirectory : nt->OptionalHeader.DataDirectory)
          [IMAGE_DIRECTORY_ENTRY_IMPORT];
  DWORD rva = imports.VirtualAddress;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(image.data() + offset(rva)); d->Name;
       ++d) {
    std::string name = reinterpret_cast<char*>(image.data() + offset(d->Name));
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

TEST(Imports, OnlyLibrariesTheSystemTakesFromItsOwnPlace) {
  std::vector<std::string> imports = ImportedLibraries(UninstallerPath());
  ASSERT_FALSE(imports.empty());
  EXPECT_NE(imports.end(), std::find(imports.begin(), imports.end(), "kernel32.dll"));
  const char* allowed[] = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll"};
  for (const std::string& name : imports)
    EXPECT_NE(std::end(allowed), std::find(std::begin(allowed), std::end(allowed), name)) << name;
  EXPECT_EQ(imports.end(), std::find(imports.begin(), imports.end(), "version.dll"));
}

}  // namespace
