// Font name reading and font unregistration, on hand-made naming tables and on
// real TrueType files, against Wine's registry and font table.
#include <gtest/gtest.h>

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "removal/font.h"
#include "tests/unit/removal/bounded_call.h"
#include "tests/unit/removal/font_cases.h"
#include "tests/unit/removal/font_change_listener.h"
#include "tests/unit/support/test_support.h"

namespace {

using removal_test::FontBytes;
using removal_test::FontChangeListener;
using removal_test::kCut;
using removal_test::kLongest;
using removal_test::NameCase;
using removal_test::NameCases;

using testing_support::BoundedCall;
using testing_support::FailCall;
using testing_support::ScopedApi;
using testing_support::TempFolder;

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  return testing_support::WriteTextFile(path, bytes);
}

std::wstring ReadName(const std::wstring& path) {
  WCHAR name[kFontNameCapacity + 1];
  name[kFontNameCapacity] = 0x5A5A;  // a guard behind the buffer
  ReadFontName(path.c_str(), name);
  EXPECT_EQ(name[kFontNameCapacity], 0x5A5A) << "the name overflowed its buffer";
  return name;
}

TEST(ReadFontName, HandMadeNamingTables) {
  TempFolder folder;
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.name);
    std::wstring path = folder / L"fixture.ttf";
    ASSERT_TRUE(WriteBytes(path, c.keep == kCut ? c.bytes : c.bytes.substr(0, c.keep)));
    EXPECT_EQ(ReadName(path), c.expected);
  }
}

TEST(ReadFontName, ConvertsWithTheAnsiCodePage) {
  // 0xE9 is e-acute in code page 1252 and E-grave in the Macintosh encoding.
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << GetACP();
  TempFolder folder;
  std::wstring path = folder / L"accent.ttf";
  ASSERT_TRUE(WriteBytes(path, FontBytes({{1, 4, "Caf\xE9"}})));
  EXPECT_EQ(ReadName(path), L"Caf\u00E9");
}

TEST(ReadFontName, MissingFileGivesNoName) {
  TempFolder folder;
  EXPECT_EQ(ReadName(folder / L"absent.ttf"), L"");
}

// Debian's DejaVu fonts (fonts-dejavu-core) carry a Macintosh full-name record.
const wchar_t kDejaVu[] = L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\";

TEST(ReadFontName, RealTrueTypeFiles) {
  const struct {
    const wchar_t* file;
    const wchar_t* name;
  } fonts[] = {{L"DejaVuSans.ttf", L"DejaVu Sans"},
               {L"DejaVuSansMono-Bold.ttf", L"DejaVu Sans Mono Bold"},
               {L"DejaVuSerifCondensed-Italic.ttf", L"DejaVu Serif Condensed Italic"}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(testing_support::Narrow(f.file));
    EXPECT_EQ(ReadName(std::wstring(kDejaVu) + f.file), f.name);
  }
}

const wchar_t kNtFonts[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const wchar_t kOtherFonts[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

// Sets a value under HKEY_LOCAL_MACHINE\key for the test and puts back what was
// there before (or nothing) when it goes. The data is written with its
// terminator unless told otherwise.
class PlantedFontValue {
 public:
  PlantedFontValue(const wchar_t* key, const std::wstring& name, const std::wstring& data,
                   DWORD type = REG_SZ, bool terminated = true)
      : name_(name) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle_,
                    nullptr);
    DWORD size = sizeof saved_;
    had_ = RegQueryValueExW(handle_, name.c_str(), nullptr, &type_, saved_, &size) ==
           ERROR_SUCCESS;
    savedSize_ = size;
    RegSetValueExW(handle_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
  }
  ~PlantedFontValue() {
    if (had_)
      RegSetValueExW(handle_, name_.c_str(), 0, type_, saved_, savedSize_);
    else
      RegDeleteValueW(handle_, name_.c_str());
    RegCloseKey(handle_);
  }
  bool present() const {
    return RegQueryValueExW(handle_, name_.c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

 private:
  std::wstring name_;
  HKEY handle_ = nullptr;
  bool had_;
  DWORD type_ = 0, savedSize_ = 0;
  BYTE saved_[2048];
};


// A file written into the system's Fonts folder for the test, deleted when the
// object goes: a registration value may name it by its bare name.
class FontsFolderFile {
 public:
  explicit FontsFolderFile(const std::wstring& name) {
    WCHAR folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    path_ = std::wstring(folder) + L"\\Fonts\\" + name;
  }
  ~FontsFolderFile() { DeleteFileW(path_.c_str()); }
  FontsFolderFile(const FontsFolderFile&) = delete;
  FontsFolderFile& operator=(const FontsFolderFile&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

class ProcessFlags {
 public:
  ProcessFlags() : nt_(NtPlatform) {}
  ~ProcessFlags() { NtPlatform = nt_; }

 private:
  bool nt_;
};

std::string ReadWholeFile(const std::wstring& path) {
  std::string bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  char block[65536];
  DWORD got;
  while (ReadFile(h, block, sizeof block, &got, nullptr) && got) bytes.append(block, got);
  CloseHandle(h);
  return bytes;
}

void ReplaceAll(std::string& bytes, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = bytes.find(from, p)) != std::string::npos; p += to.size())
    bytes.replace(p, from.size(), to);
}

std::string Utf16BigEndian(const char* text) {
  std::string out;
  for (; *text; ++text) out += std::string(1, '\0') + *text;
  return out;
}

// DejaVuSans.ttf renamed to Sample Sans in its Macintosh and Windows records (a
// name of the same length, so the tables keep their layout). The system
// already knows DejaVu Sans and would not take a second copy of it; Sample
// Sans it takes, and gives back.
std::string SampleSansBytes() {
  std::string bytes = ReadWholeFile(std::wstring(kDejaVu) + L"DejaVuSans.ttf");
  ReplaceAll(bytes, "DejaVu Sans", "Sample Sans");
  ReplaceAll(bytes, Utf16BigEndian("DejaVu Sans"), Utf16BigEndian("Sample Sans"));
  return bytes;
}

// The registration value of the running family goes, the other family's and a
// neighbour stay; the resource leaves the font table; windows hear of it.
TEST(UnregisterFont, RealFontLeavesRegistryAndFontTable) {
  ProcessFlags flags;
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT family" : "other family");
    NtPlatform = nt;
    FontsFolderFile file(L"SampleSans.ttf");
    const std::wstring& path = file.path();
    ASSERT_TRUE(WriteBytes(path, SampleSansBytes()));
    PlantedFontValue ntValue(kNtFonts, L"Sample Sans (TrueType)", L"SampleSans.ttf");
    PlantedFontValue otherValue(kOtherFonts, L"Sample Sans (TrueType)", L"SampleSans.ttf");
    PlantedFontValue neighbour(nt ? kNtFonts : kOtherFonts, L"Sample Sans Bold (TrueType)",
                               L"SampleSans.ttf");
    ASSERT_GT(AddFontResourceW(path.c_str()), 0);
    FontChangeListener listener;

    UnregisterFont(path.c_str());

    EXPECT_EQ(ntValue.present(), !nt);
    EXPECT_EQ(otherValue.present(), nt);
    EXPECT_TRUE(neighbour.present());
    EXPECT_FALSE(RemoveFontResourceW(path.c_str())) << "the resource was still loaded";
    EXPECT_EQ(listener.count(), 1);
  }
}

// Without a Macintosh full-name record the value stays, but the resource is
// still removed and the change still broadcast.
TEST(UnregisterFont, FontWithoutMacintoshNameKeepsValue) {
  std::string bytes = SampleSansBytes();
  ASSERT_GT(bytes.size(), 12u);
  // Every Macintosh record becomes a Windows-platform one.
  auto at16 = [&](size_t p) { return (uint8_t(bytes[p]) << 8) | uint8_t(bytes[p + 1]); };
  size_t table = 0;
  for (int i = 0; i < at16(4); ++i) {
    size_t entry = 12 + 16 * static_cast<size_t>(i);
    if (bytes.compare(entry, 4, "name") == 0)
      table = (size_t(at16(entry + 8)) << 16) | at16(entry + 10);
  }
  ASSERT_NE(table, 0u);
  for (int r = 0; r < at16(table + 2); ++r) {
    size_t record = table + 6 + 12 * static_cast<size_t>(r);
    if (at16(record) == 1) bytes[record + 1] = 3;
  }
  TempFolder folder;
  std::wstring path = folder / L"windows-names.ttf";
  ASSERT_TRUE(WriteBytes(path, bytes));
  ProcessFlags flags;
  NtPlatform = true;
  PlantedFontValue value(kNtFonts, L"Sample Sans (TrueType)", L"windows-names.ttf");
  ASSERT_GT(AddFontResourceW(path.c_str()), 0);
  FontChangeListener listener;

  UnregisterFont(path.c_str());

  EXPECT_TRUE(value.present());
  EXPECT_FALSE(RemoveFontResourceW(path.c_str())) << "the resource was still loaded";
  EXPECT_EQ(listener.count(), 1);
}

// The longest name that fits still gets its whole suffix: the value named by
// all of it goes, the one a cut name would give stays.
TEST(UnregisterFont, LongestNameGetsWholeSuffix) {
  ProcessFlags flags;
  NtPlatform = true;
  FontsFolderFile file(L"long.ttf");
  const std::wstring& path = file.path();
  ASSERT_TRUE(WriteBytes(path, FontBytes({{1, 4, kLongest}})));
  std::wstring name(kLongest.begin(), kLongest.end());
  PlantedFontValue whole(kNtFonts, name + L" (TrueType)", L"long.ttf");
  PlantedFontValue cut(kNtFonts, name.substr(0, name.size() - 1) + L" (TrueType)", L"long.ttf");

  UnregisterFont(path.c_str());

  EXPECT_FALSE(whole.present());
  EXPECT_TRUE(cut.present());
}

struct ValueCase {
  const char* name;
  std::wstring data;
  bool goes;  // for a font in the Fonts folder; elsewhere only a full path names it
  DWORD type = REG_SZ;
  bool terminated = true;
  bool unreadable = false;  // the table's RegQueryValueEx fails
};

// Registration values of the font at path, whose file name holds a non-ASCII
// capital (E acute).
std::vector<ValueCase> ValueCases(const std::wstring& path) {
  const std::wstring bare = L"SampleSans\u00C9.ttf";
  std::wstring upperPath = path;
  for (wchar_t& c : upperPath)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return {
      {"BareName", bare, true},
      {"BareNameInOtherAsciiCase", L"sAMPLEsANS\u00C9.TTF", true},
      {"BareNameWithoutTerminator", bare, true, REG_SZ, false},
      {"BareNameWithOtherFolder", L"C:\\Fonts\\" + bare, false},
      {"FullPath", path, true},
      {"FullPathInOtherAsciiCase", upperPath, true},
      {"OtherFileName", L"DejaVuSans.ttf", false},
      {"NameWithMoreText", bare + L".old", false},
      {"NonAsciiLetterInOtherCase", L"SampleSans\u00E9.ttf", false},
      {"Empty", L"", false},
      {"NotPlainString", bare, false, REG_EXPAND_SZ},
      // The name ends at its terminator, but the data is longer than any path.
      {"LongerThanAPath", bare + std::wstring(1, L'\0') + std::wstring(MAX_PATH, L'x'), false},
      {"Unreadable", bare, false, REG_SZ, true, true},
  };
}

// The value goes only when its data names this file: another application's
// copy of the font, registered under another file name, keeps its value, and
// so does the system's font when a private copy outside the Fonts folder has
// its file name (a bare name names a file in the Fonts folder only). A
// neighbour that names this file stays too.
TEST(UnregisterFont, ValueGoesOnlyWhenItNamesThisFile) {
  ProcessFlags flags;
  NtPlatform = true;
  TempFolder folder;
  FontsFolderFile inFonts(L"SampleSans\u00C9.ttf");
  for (const bool fontsFolder : {true, false}) {
    SCOPED_TRACE(fontsFolder ? "in the Fonts folder" : "a private copy");
    const std::wstring path = fontsFolder ? inFonts.path() : folder / L"SampleSans\u00C9.ttf";
    ASSERT_TRUE(WriteBytes(path, SampleSansBytes()));
    for (const ValueCase& c : ValueCases(path)) {
      SCOPED_TRACE(c.name);
      PlantedFontValue value(kNtFonts, L"Sample Sans (TrueType)", c.data, c.type, c.terminated);
      PlantedFontValue neighbour(kNtFonts, L"Sample Sans Bold (TrueType)", path);
      std::optional<FailCall<&SystemOperations::RegQueryValueEx>> fail;
      if (c.unreadable) fail.emplace(1, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED);

      UnregisterFont(path.c_str());

      if (fail) {
        EXPECT_EQ(fail->calls(), 1) << "the value was not read through the table";
      }
      const bool bare = c.data.find(L'\\') == std::wstring::npos;
      EXPECT_EQ(value.present(), !(c.goes && (fontsFolder || !bare)));
      EXPECT_TRUE(neighbour.present());
    }
  }
}

// The system's answer for the Fonts folder: as long as a path can be.
BOOL WINAPI LongFontsFolder(PCIDLIST_ABSOLUTE, LPWSTR path) {
  const std::wstring folder = L"C:\\" + std::wstring(kPathCapacity - 4, L'F');
  lstrcpyW(path, folder.c_str());
  return TRUE;
}

// A long Fonts folder and a long file name elsewhere, together longer than a
// path: the comparison stays inside its buffers, and the private copy leaves
// the value that names its bare name alone.
TEST(UnregisterFont, LongFontsFolderAndLongNameElsewhere) {
  ProcessFlags flags;
  NtPlatform = true;
  TempFolder folder;
  const std::wstring bare =
      std::wstring(kPathCapacity - 6 - folder.path().size(), L's') + L".ttf";
  const std::wstring path = folder / bare;
  ASSERT_EQ(static_cast<size_t>(kPathCapacity - 1), path.size());
  ASSERT_TRUE(WriteBytes(path, SampleSansBytes()));
  PlantedFontValue value(kNtFonts, L"Sample Sans (TrueType)", bare);
  {
    ScopedApi<&SystemOperations::SHGetPathFromIDList> fonts(LongFontsFolder);
    UnregisterFont(path.c_str());
  }
  EXPECT_TRUE(value.present());
}

REGSAM fontsKeyAccess;  // the access RecordingRegOpenKeyEx was asked for

LONG WINAPI RecordingRegOpenKeyEx(HKEY root, LPCWSTR key, DWORD options, REGSAM access,
                                  PHKEY opened) {
  fontsKeyAccess = access;
  return RegOpenKeyExW(root, key, options, access, opened);
}

// The fonts key is opened for reading and deleting the value, and no more.
TEST(UnregisterFont, OpensFontsKeyToReadAndDeleteOnly) {
  ProcessFlags flags;
  NtPlatform = true;
  FontsFolderFile file(L"SampleSans.ttf");
  const std::wstring& path = file.path();
  ASSERT_TRUE(WriteBytes(path, SampleSansBytes()));
  PlantedFontValue value(kNtFonts, L"Sample Sans (TrueType)", L"SampleSans.ttf");
  fontsKeyAccess = 0;
  {
    ScopedApi<&SystemOperations::RegOpenKeyEx> record(RecordingRegOpenKeyEx);
    UnregisterFont(path.c_str());
  }
  EXPECT_EQ(fontsKeyAccess, static_cast<REGSAM>(KEY_QUERY_VALUE | KEY_SET_VALUE));
  EXPECT_FALSE(value.present());
}

// A top-level window on a thread of its own that answers no message until it
// is released: the thread blocks on an event instead of handling its queue.
class HungWindow {
 public:
  HungWindow() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    WaitForSingleObject(ready_, INFINITE);
  }
  ~HungWindow() {
    Release();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(release_);
    CloseHandle(ready_);
  }
  HungWindow(const HungWindow&) = delete;
  HungWindow& operator=(const HungWindow&) = delete;
  void Release() { SetEvent(release_); }

 private:
  static DWORD WINAPI Run(void* self) {
    HungWindow& me = *static_cast<HungWindow*>(self);
    HWND window = CreateWindowExW(0, L"STATIC", L"hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    SetEvent(me.ready_);
    WaitForSingleObject(me.release_, INFINITE);
    // Answers what was sent meanwhile, then goes.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DestroyWindow(window);
    return 0;
  }
  HANDLE ready_, release_, thread_;
};

// A hung top-level window holds the broadcast up for a moment, not for as
// long as it hangs; the windows that answer still hear of the change.
TEST(UnregisterFont, HungWindowDoesNotHoldBroadcast) {
  TempFolder folder;
  const std::wstring path = folder / L"unnamed.ttf";
  ASSERT_TRUE(WriteBytes(path, FontBytes({})));
  HungWindow hung;
  FontChangeListener listener;

  BoundedCall call([&] { UnregisterFont(path.c_str()); });
  bool ended = call.EndsWithin(20000);
  hung.Release();
  EXPECT_TRUE(ended) << "the broadcast waited on the hung window";
  ASSERT_TRUE(call.EndsWithin(20000));
  EXPECT_EQ(listener.count(), 1);
}

}  // namespace
