// Path macros: token matching, the scan over a source, measuring and copying,
// the limits of the work area, and every token against the real system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_state.h"
#include "paths/macros.h"
#include "tests/unit/paths/scripted_system.h"

namespace {

using paths_test::ScriptedSystem;
using paths_test::SystemReport;
using paths_test::WithoutTrailingBackslash;

const wchar_t kUserAppData[] = L"C:\\Documents and Settings\\User1\\Application Data";

// InstallDir for the scope of a test.
class ScopedInstallDir {
 public:
  explicit ScopedInstallDir(const std::wstring& folder) : saved_(InstallDir) {
    wcscpy(buffer_, folder.c_str());
    InstallDir = buffer_;
  }
  ~ScopedInstallDir() { InstallDir = saved_; }

 private:
  WCHAR* saved_;
  WCHAR buffer_[260];
};

std::wstring Expand(const std::wstring& source) {
  unsigned n = ExpandPathMacros(nullptr, source.c_str(), kExpansionCapacity);
  std::vector<WCHAR> out(n + 1, L'?');
  EXPECT_EQ(n, ExpandPathMacros(out.data(), source.c_str(), n + 1));
  return out.data();
}

// The scripted machine: Windows in C:\WINDOWS, temporary folder C:\TEMP\,
// Program Files in the registry, the user's application data named by the
// shell and the documents folder not, the uninstaller in C:\Apps\Tool\.
class Macros : public ::testing::Test {
 protected:
  Macros() : system_(true), installDir_(L"C:\\Apps\\Tool\\") {
    system_.Shell(CSIDL_APPDATA, kUserAppData);
    system_.Shell(CSIDL_PERSONAL, nullptr);
    system_.Value(L"ProgramFilesDir", L"C:\\Program Files");
  }
  ScriptedSystem system_;
  ScopedInstallDir installDir_;
};

TEST_F(Macros, Expansion) {
  const std::wstring longName = L"#" + std::wstring(300, L'x') + L"#";
  struct {
    const wchar_t* source;
    const wchar_t* expected;  // null: the source unchanged
  } cases[] = {
      {L"#Windows#\\notepad.exe", L"C:\\WINDOWS\\notepad.exe"},
      {L"#windows#", L"C:\\WINDOWS"},
      {L"#WINDOWS#", L"C:\\WINDOWS"},
      {L"#System#\\drivers", L"C:\\WINDOWS\\system32\\drivers"},
      {L"#TempDir#\\setup.tmp", L"C:\\TEMP\\setup.tmp"},
      {L"#Program Files#\\Acme", L"C:\\Program Files\\Acme"},
      {L"#CommonFiles#\\Acme", L"C:\\Program Files\\Common Files\\Acme"},
      {L"#AppData#\\Acme", L"C:\\Documents and Settings\\User1\\Application Data\\Acme"},
      {L"#AllUsersDesktop#", L"C:\\Documents and Settings\\All Users\\Desktop"},
      {L"#InstallDir#\\uninstall.exe", L"C:\\Apps\\Tool\\uninstall.exe"},
      {L"\"#INSTALLDIR#\\setup.exe\" /remove \"#AppData#\"",
       L"\"C:\\Apps\\Tool\\setup.exe\" /remove \"C:\\Documents and Settings\\User1\\Application Data\""},
      {L"#Windows##System#", L"C:\\WINDOWSC:\\WINDOWS\\system32"},
      {L"#Windows#Windows#", L"C:\\WINDOWSWindows#"},
      // Left as written: no '#', unknown or unresolvable tokens, lone '#'.
      {L"C:\\Data\\file.txt", nullptr},
      {L"", nullptr},
      {L"#Foo#\\bar", nullptr},
      {L"#Foo#Windows#", nullptr},
      {L"#ProgramFiles#\\Acme", nullptr},
      {L"#MyDocuments#\\Acme", nullptr},
      {L"a##b", nullptr},
      {L"##", nullptr},
      {L"#", nullptr},
      {L"C:\\a#b\\c", nullptr},
      {L"trailing#", nullptr},
      {L"#W\u00cdndows#", nullptr},
      {longName.c_str(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.source));
    std::wstring expected = c.expected ? c.expected : c.source;
    EXPECT_EQ(expected, Expand(c.source));
  }
}

TEST_F(Macros, TokenInPlace) {
  WCHAR token[260] = L"#TempDir#";
  ResolveMacroToken(token);
  EXPECT_STREQ(L"C:\\TEMP", token);
  wcscpy(token, L"#MyDocuments#");
  ResolveMacroToken(token);
  EXPECT_STREQ(L"#MyDocuments#", token);
}

TEST_F(Macros, InstallDirOnADriveRootKeepsItsBackslash) {
  ScopedInstallDir root(L"D:\\");
  EXPECT_EQ(L"D:\\\\uninstall.exe", Expand(L"#InstallDir#\\uninstall.exe"));
}

// The result is always the whole expansion's length; the destination gets the
// expansion only with its terminator, otherwise it is left empty, and nothing
// is written beyond count.
TEST_F(Macros, DestinationTooSmallIsLeftEmpty) {
  const wchar_t source[] = L"#Windows#\\a";  // C:\WINDOWS\a: 12 characters
  struct {
    unsigned count;
    const wchar_t* expected;  // null: destination untouched
  } cases[] = {{0, nullptr},  {1, L""},  {5, L""},
                {12, L""},     {13, L"C:\\WINDOWS\\a"}, {40, L"C:\\WINDOWS\\a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<WCHAR> out(64, L'?');
    EXPECT_EQ(12u, ExpandPathMacros(out.data(), source, c.count));
    if (c.expected) {
      EXPECT_STREQ(c.expected, out.data());
    } else {
      EXPECT_EQ(L'?', out[0]);
    }
    for (size_t i = c.count; i < out.size(); ++i) ASSERT_EQ(L'?', out[i]) << "written at " << i;
  }
  EXPECT_EQ(12u, ExpandPathMacros(nullptr, source, 0));
}

TEST_F(Macros, WorkAreaLimit) {
  const unsigned limit = kExpansionCapacity - 1;
  struct {
    std::wstring source;
    unsigned length;
    bool fits;
  } cases[] = {
      {std::wstring(limit, L'a'), limit, true},
      {std::wstring(limit - 10, L'a') + L"#Windows#", limit, true},
      {std::wstring(limit + 1, L'a'), limit + 1, false},
      {std::wstring(limit - 9, L'a') + L"#Windows#", limit + 1, false},
      {L"#Windows#" + std::wstring(limit - 9, L'a') + L"#Windows#\\x", limit + 13, false},
      {std::wstring(100000, L'a'), 100000, false},
  };
  std::vector<WCHAR> out(200000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    out[0] = L'?';
    EXPECT_EQ(c.length, ExpandPathMacros(nullptr, c.source.c_str(), kExpansionCapacity));
    EXPECT_EQ(c.length, ExpandPathMacros(out.data(), c.source.c_str(), static_cast<unsigned>(out.size())));
    EXPECT_EQ(c.fits ? c.length : 0u, wcslen(out.data()));
  }
}

void* RefuseWorkArea(size_t) { return nullptr; }

// Without a work area the source is copied unchanged when it fits, the rest of
// count filled with terminators; a source that does not fit leaves the
// destination empty. The result is the smaller of count and the source length.
TEST_F(Macros, WorkAreaRefused) {
  void* (*saved)(size_t) = MacroWorkAreaAllocate;
  MacroWorkAreaAllocate = RefuseWorkArea;
  const wchar_t source[] = L"#Windows#\\a";  // 11 characters
  struct {
    unsigned count;
    unsigned result;
    const wchar_t* expected;
  } cases[] = {{20, 11, source}, {12, 11, source}, {11, 11, L""}, {5, 5, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<WCHAR> out(32, L'?');
    EXPECT_EQ(c.result, ExpandPathMacros(out.data(), source, c.count));
    EXPECT_STREQ(c.expected, out.data());
    for (unsigned i = wcslen(c.expected); i < 32; ++i) {
      EXPECT_EQ(i < c.count ? L'\0' : L'?', out[i]) << "at " << i;
    }
  }
  EXPECT_EQ(11u, ExpandPathMacros(nullptr, source, kExpansionCapacity));
  WCHAR untouched[2] = {L'?', 0};
  EXPECT_EQ(0u, ExpandPathMacros(untouched, source, 0));
  EXPECT_EQ(L'?', untouched[0]);
  MacroWorkAreaAllocate = saved;
}

std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// Every token against the prefix's own shell folders and registry, in wide
// mode and in narrow mode.
class RealSystem : public ::testing::TestWithParam<int> {};

TEST_P(RealSystem, EveryTokenNamesTheSystemsFolder) {
  testing_support::ScopedSystemApiTable restore;
  SystemApiTable = InitialSystemApi;
  SelectSystemApiFor(GetParam());
  bool savedNt = NtPlatform;
  NtPlatform = true;
  WCHAR module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder = ParentOf(module) + L"\\";
  ScopedInstallDir installDir(folder);

  for (const PathMacro* row = MacroTable; row->token; ++row) {
    SCOPED_TRACE(testing_support::Narrow(row->token));
    std::wstring expected = WithoutTrailingBackslash(SystemReport(row->folder));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected + L"\\file.txt", Expand(std::wstring(row->token) + L"\\file.txt"));
  }
  EXPECT_EQ(ParentOf(module) + L"\\u.exe", Expand(L"#InstallDir#\\u.exe"));
  NtPlatform = savedNt;
}

INSTANTIATE_TEST_SUITE_P(Modes, RealSystem, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "Wide" : "Narrow";
                         });

}  // namespace
