// Self-removal in process: the temporary copy's name, its bytes, how it is
// held until started, when it is started and scheduled, and the restart list
// of systems outside the NT family. The temporary and Windows folders are
// scripted to a test folder; the copy is never really started here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_state.h"
#include "payload/locator.h"
#include "platform/library_search.h"
#include "removal/checked_removal.h"
#include "removal/self_removal.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

std::wstring Folder;  // the scripted temporary and Windows folder

DWORD WINAPI ScriptedTempPath(DWORD capacity, LPWSTR buffer) {
  std::wstring path = Folder + L"\\";
  lstrcpynW(buffer, path.c_str(), capacity);
  return static_cast<DWORD>(path.size());
}
UINT WINAPI ScriptedWindowsFolder(LPWSTR buffer, UINT capacity) {
  lstrcpynW(buffer, Folder.c_str(), capacity);
  return static_cast<UINT>(Folder.size());
}

std::string ReadBytes(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes(GetFileSize(h, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  return bytes;
}

void SetPayloadOffset(uint32_t k) {
  for (int i = 0; i < 4; ++i) PayloadLocator[6 + i] = static_cast<uint8_t>(k >> (8 * i));
}

// The system's restart list as Wine keeps it.
const WCHAR kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
std::wstring PendingRenames() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key)) return L"";
  DWORD size = 0;
  std::wstring data;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
      ERROR_SUCCESS) {
    data.resize(size / 2 + 1);
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(&data[0]), &size);
    data.resize(size / 2);
  }
  RegCloseKey(key);
  return data;
}
void RestorePendingRenames(const std::wstring& value) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key)) return;
  if (value.empty())
    RegDeleteValueW(key, L"PendingFileRenameOperations");
  else
    RegSetValueExW(key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                   reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size() * 2));
  RegCloseKey(key);
}

struct Started {
  int calls;
  std::wstring verb, file, parameters;
  INT show;
  // What other programs could do to the copy at the moment it is started.
  bool writable, deletable, replaceable, loadable;
  // Whether they could rename the copy's folder, or the temporary folder.
  bool folderMovable, tempMovable;
  std::string bytes;
} started;

HINSTANCE WINAPI RecordStart(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR,
                             INT show) {
  started.calls++;
  started.verb = verb;
  started.file = file;
  started.parameters = parameters ? parameters : L"(null)";
  started.show = show;
  auto movable = [](const std::wstring& folder) {
    if (!MoveFileW(folder.c_str(), (folder + L".moved").c_str())) return false;
    MoveFileW((folder + L".moved").c_str(), folder.c_str());
    return true;
  };
  const std::wstring path = file;
  started.folderMovable = movable(path.substr(0, path.rfind(L'\\')));
  started.tempMovable = movable(Folder);
  HANDLE w = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  started.writable = w != INVALID_HANDLE_VALUE;
  if (started.writable) CloseHandle(w);
  std::wstring other = Folder + L"\\other.exe";
  WriteTextFile(other, "MZ other");
  started.replaceable = MoveFileExW(other.c_str(), file, MOVEFILE_REPLACE_EXISTING) != 0;
  started.deletable = DeleteFileW(file) != 0;
  // The loader opens a program for reading and execution, sharing reads.
  HANDLE r = CreateFileW(file, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  started.loadable = r != INVALID_HANDLE_VALUE;
  if (started.loadable) CloseHandle(r);
  started.bytes = ReadBytes(file);
  return reinterpret_cast<HINSTANCE>(42);
}

class SelfRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = temp_.path();
    WorkPath = workPath_;
    InstanceHandle = GetModuleHandleW(nullptr);
    NtPlatform = true;
    savedSearch_ = LibrarySearchLimited;
    LibrarySearchLimited = true;  // the copy beside the others in the temporary folder
    pending_ = PendingRenames();
    started = {};
    for (int i = 0; i < 4; ++i) savedOffset_[i] = PayloadLocator[6 + i];
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) PayloadLocator[6 + i] = savedOffset_[i];
    RestorePendingRenames(pending_);
    LibrarySearchLimited = savedSearch_;
    WorkPath = nullptr;
  }
  std::wstring Copy(int n) const { return Folder + L"\\_uins" + std::to_wstring(n) + L".exe"; }
  // The name of a newly created copy file, or "(none)".
  static std::wstring NewCopyName() {
    WCHAR name[kPathCapacity];
    HANDLE folder;
    HANDLE h = CreateTempCopyFile(name, &folder);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    ReleaseWay();
    if (h == INVALID_HANDLE_VALUE) return L"(none)";
    CloseHandle(h);
    return name;
  }

  TempFolder temp_;
  WCHAR workPath_[kPathCapacity];
  std::wstring pending_;
  uint8_t savedOffset_[4];
  bool savedSearch_ = false;
  ScopedApi<&SystemOperations::GetTempPath> tempPath_{ScriptedTempPath};
  ScopedApi<&SystemOperations::ShellExecute> start_{RecordStart};
};

TEST_F(SelfRemoval, TakenNamesAreSkippedFilesAndFoldersAlike) {
  ASSERT_TRUE(WriteTextFile(Copy(1), "someone's"));
  ASSERT_TRUE(CreateDirectoryW(Copy(2).c_str(), nullptr));
  EXPECT_EQ(Copy(3), NewCopyName());
  EXPECT_EQ("someone's", ReadBytes(Copy(1)));
}

// A name planted between the existence test and the creation (the test is
// made to miss it) is never opened: its file keeps its bytes.
TEST_F(SelfRemoval, ANamePlantedAfterTheTestIsNotOpened) {
  ASSERT_TRUE(WriteTextFile(Copy(1), "precious"));
  FailCall<&SystemOperations::FindFirstFile> missed(1, INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Copy(2), NewCopyName());
  EXPECT_EQ("precious", ReadBytes(Copy(1)));
}

TEST_F(SelfRemoval, TheStubIsCopiedScheduledHeldAndStartedWithItsOwnPath) {
  const uint32_t k = 4096;
  SetPayloadOffset(k);
  EXPECT_EQ(1, RemoveSelf());
  WCHAR own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_EQ(1, started.calls);
  EXPECT_EQ(L"open", started.verb);
  EXPECT_EQ(Copy(1), started.file);
  EXPECT_EQ(L"/D\"" + std::wstring(own) + L"\"", started.parameters);
  EXPECT_EQ(SW_HIDE, started.show);
  EXPECT_EQ(ReadBytes(own).substr(0, k), started.bytes) << "the first k bytes, nothing more";
  EXPECT_FALSE(started.writable);
  EXPECT_FALSE(started.replaceable);
  EXPECT_FALSE(started.deletable);
  EXPECT_TRUE(started.loadable);
  EXPECT_FALSE(started.tempMovable) << "the temporary folder could be swapped before the start";
  EXPECT_NE(std::wstring::npos, PendingRenames().find(Copy(1))) << "not scheduled";
}

// A copy that is not whole stays, empty, and is never started: its name is on
// the restart list, and freeing it would let the restart delete somebody
// else's file.
TEST_F(SelfRemoval, ACopyThatIsNotWholeStaysEmptyAndIsNotStarted) {
  SetPayloadOffset(0x7FFFFFF0);  // more than the file holds: the read comes up short
  EXPECT_EQ(0, RemoveSelf());
  EXPECT_EQ(0, started.calls);
  EXPECT_EQ("", ReadBytes(Copy(1)));
  EXPECT_NE(std::wstring::npos, PendingRenames().find(Copy(1))) << "not scheduled";
}

// Another program that writes to the copy after it was written, before it is
// held: still writing when the hold is taken, or done by then. Neither copy is
// started. Where the system cannot reopen a handle, the copy is held by its
// name and started.
std::wstring Tampered;  // the copy another program writes to
enum class Writer { kStillWriting, kDone, kNoReopen } writer;
HANDLE tamperer = INVALID_HANDLE_VALUE;
HANDLE WINAPI ReopenAfterAWrite(HANDLE file, DWORD access, DWORD share, DWORD flags) {
  if (writer == Writer::kNoReopen) return nullptr;  // as where the system lacks it
  WCHAR name[MAX_PATH];
  GetFinalPathNameByHandleW(file, name, MAX_PATH, 0);
  Tampered = name;
  tamperer = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  DWORD wrote = 0;
  if (tamperer != INVALID_HANDLE_VALUE) WriteFile(tamperer, "EVIL", 4, &wrote, nullptr);
  if (writer == Writer::kDone && tamperer != INVALID_HANDLE_VALUE) {
    CloseHandle(tamperer);
    tamperer = INVALID_HANDLE_VALUE;
  }
  return ReOpenFile(file, access, share, flags);
}

TEST_F(SelfRemoval, ACopyWrittenToByAnotherProgramIsNotStarted) {
  const struct {
    const char* name;
    Writer writer;
    int started;
  } rows[] = {{"StillWriting", Writer::kStillWriting, 0},
              {"DoneBeforeTheHold", Writer::kDone, 0},
              {"NoReopenHeldByName", Writer::kNoReopen, 1}};
  SetPayloadOffset(4096);
  ScopedApi<&SystemOperations::ReOpenFile> reopen(ReopenAfterAWrite);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    started = {};
    writer = row.writer;
    Tampered.clear();
    EXPECT_EQ(row.started, RemoveSelf());
    EXPECT_EQ(row.started, started.calls);
    if (row.writer != Writer::kNoReopen) {
      EXPECT_FALSE(Tampered.empty()) << "the other program never wrote";
    } else {
      EXPECT_FALSE(started.writable);
    }
    if (tamperer != INVALID_HANDLE_VALUE) CloseHandle(tamperer);
    tamperer = INVALID_HANDLE_VALUE;
  }
}

// Where the program's own folder stays in the library search, the copy runs
// from a folder made for it (never one that was there), and the folder is
// scheduled after the copy.
TEST_F(SelfRemoval, WithoutALimitedSearchTheCopyRunsFromAFolderOfItsOwn) {
  LibrarySearchLimited = false;
  const std::wstring taken = Folder + L"\\_uins1";
  ASSERT_TRUE(CreateDirectoryW(taken.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(taken + L"\\planted.dll", "someone's"));
  SetPayloadOffset(4096);
  EXPECT_EQ(1, RemoveSelf());
  const std::wstring folder = Folder + L"\\_uins2", copy = folder + L"\\_uins2.exe";
  EXPECT_EQ(copy, started.file);
  EXPECT_FALSE(started.writable);
  EXPECT_FALSE(started.folderMovable) << "the copy's folder could be swapped before the start";
  EXPECT_FALSE(started.tempMovable) << "the temporary folder could be swapped before the start";
  EXPECT_TRUE(FileExists(taken + L"\\planted.dll"));
  const std::wstring pending = PendingRenames();
  size_t copyAt = pending.find(copy), folderAt = pending.find(folder + std::wstring(1, L'\0'));
  EXPECT_NE(std::wstring::npos, copyAt) << "the copy is not scheduled";
  EXPECT_NE(std::wstring::npos, folderAt) << "its folder is not scheduled";
  EXPECT_LT(copyAt, folderAt) << "the folder before the copy";
}

TEST_F(SelfRemoval, WithEveryNameTakenNothingIsStartedOrScheduled) {
  for (int n = 1; n <= 998; ++n) ASSERT_TRUE(WriteTextFile(Copy(n), "x"));
  SetPayloadOffset(4096);
  EXPECT_EQ(0, RemoveSelf());
  EXPECT_EQ(0, started.calls);
  EXPECT_EQ(pending_, PendingRenames()) << "somebody else's file was scheduled";
  EXPECT_EQ("x", ReadBytes(Copy(998)));
}

// Whether the profile functions end the file with a line end is theirs to say.
std::string WithoutLastLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// Outside the NT family: a NUL line in WININIT.INI's [Rename] section, made
// by patching the profile functions' "xyz" line in place.
TEST_F(SelfRemoval, RestartListOfOtherSystems) {
  ScopedApi<&SystemOperations::GetWindowsDirectory> windows(ScriptedWindowsFolder);
  NtPlatform = false;
  std::wstring target = Folder + L"\\_uins1.exe";
  ASSERT_TRUE(WriteTextFile(target, "MZ"));
  WCHAR shortWide[MAX_PATH];
  ASSERT_NE(0u, GetShortPathNameW(target.c_str(), shortWide, MAX_PATH));
  std::string path = Narrow(shortWide);
  std::wstring ini = Folder + L"\\WININIT.INI";
  const struct {
    const char* name;
    std::string before;  // the file as it was
    std::string after;   // as it must be
  } rows[] = {
      {"new file", "", "[Rename]\r\nNUL=" + path + "\r\n"},
      {"an earlier line with the same value is the one patched",
       "[Other]\r\nxyz=" + path + "\r\n",
       "[Other]\r\nNUL=" + path + "\r\n[Rename]\r\nxyz=" + path + "\r\n"},
      {"a longer value with the same beginning stays",
       "[Other]\r\nxyz=" + path + ".bak\r\n",
       "[Other]\r\nxyz=" + path + ".bak\r\n[Rename]\r\nNUL=" + path + "\r\n"},
      {"a value at the very end of the file", "[Rename]\r\nxyz=" + path,
       "[Rename]\r\nNUL=" + path + "\r\n"},
      {"\"xyz=\" inside another program's line stays",
       "[Other]\r\nmyxyz=" + path + "\r\nNUL=Cxyz=" + path + "\r\n",
       "[Other]\r\nmyxyz=" + path + "\r\nNUL=Cxyz=" + path + "\r\n[Rename]\r\nNUL=" + path +
           "\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DeleteFileW(ini.c_str());
    if (!row.before.empty()) {
      ASSERT_TRUE(WriteTextFile(ini, row.before));
    }
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());  // forget cached copies
    EXPECT_EQ(1, ScheduleDeleteAtRestart(target.c_str()));
    EXPECT_EQ(WithoutLastLineEnd(row.after), WithoutLastLineEnd(ReadBytes(ini)));
  }
  NtPlatform = true;
}

}  // namespace
