// The files phase and its primitives on real files, folders and SharedDLLs
// values; the table answers the questions and counts a few calls.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "base/allocation.h"
#include "base/process_state.h"
#include "paths/protected_folders.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "removal/com_server.h"
#include "removal/files.h"
#include "removal/folders.h"
#include "removal/run_log.h"
#include "tests/unit/removal/font_change_listener.h"
#include "tests/unit/support/test_support.h"
#include "ui/owner_window.h"
#include "ui/progress.h"
#include "ui/question_dialog.h"

#include <sddl.h>

namespace {

using removal_test::FontChangeListener;

using testing_support::FailCall;
using testing_support::ScopedApi;
using testing_support::TempFolder;

const wchar_t kSharedDlls[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr WCHAR kGuard = 0x5A5A;

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

struct Entry {
  std::wstring folder, name;
  uint8_t flags;
};

// What the questions were asked, and the answers they get, in order.
struct Question {
  std::wstring text;
  UINT type;  // the message box type; 0 for the dialog
};
std::vector<Question> asked;
std::vector<INT_PTR> answers;
const wchar_t* dialogTemplate;
DLGPROC dialogProcedure;

INT_PTR NextAnswer() {
  if (answers.empty()) {
    ADD_FAILURE() << "a question nobody answers";
    return IDNO;
  }
  INT_PTR answer = answers.front();
  answers.erase(answers.begin());
  return answer;
}

INT_PTR WINAPI AnswerDialog(HINSTANCE, LPCWSTR name, HWND, DLGPROC procedure, LPARAM text) {
  dialogTemplate = name;
  dialogProcedure = procedure;
  asked.push_back({reinterpret_cast<const wchar_t*>(text), 0});
  return NextAnswer();
}

int WINAPI AnswerMessageBox(HWND, LPCWSTR text, LPCWSTR, UINT type) {
  asked.push_back({text, type});
  return static_cast<int>(NextAnswer());
}

bool ReadOnly(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Wine keeps no owners or access lists on files (every object reads as its
// user's), so the tests answer GetSecurityInfo with a descriptor written in
// the system's descriptor language: one for the link, one for every folder.
// Wine opens what a link leads to even when asked for the link itself, so the
// link is known by its target's identity.
std::wstring linkDescriptor, folderDescriptor;
BY_HANDLE_FILE_INFORMATION linkTarget;
DWORD WINAPI AnswerSecurity(HANDLE object, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID* owner, PSID*,
                            PACL* list, PACL*, PSECURITY_DESCRIPTOR* descriptor) {
  BY_HANDLE_FILE_INFORMATION info;
  const bool isLink = GetFileInformationByHandle(object, &info) &&
                      ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                       (info.nFileIndexLow == linkTarget.nFileIndexLow &&
                        info.nFileIndexHigh == linkTarget.nFileIndexHigh &&
                        info.dwVolumeSerialNumber == linkTarget.dwVolumeSerialNumber));
  const std::wstring& text = isLink ? linkDescriptor : folderDescriptor;
  if (text.empty()) return ERROR_ACCESS_DENIED;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, descriptor,
                                                            nullptr))
    return GetLastError();
  BOOL present, defaulted;
  GetSecurityDescriptorOwner(*descriptor, owner, &defaulted);
  GetSecurityDescriptorDacl(*descriptor, &present, list, &defaulted);
  if (!present) *list = nullptr;
  return ERROR_SUCCESS;  // the caller frees the descriptor
}
// Whether the run holds an administrator's rights, as the test says.
BOOL elevated = TRUE;
BOOL WINAPI AnswerMembership(HANDLE token, PSID sid, PBOOL member) {
  // The Administrators group asks about elevation; the system also counts
  // the user's own SID as a member (Wine counts only groups).
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
  if (EqualSid(sid, administrators)) {
    *member = elevated;
    return TRUE;
  }
  HANDLE own;
  BYTE user[256];
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own);
  GetTokenInformation(own, TokenUser, user, sizeof user, &size);
  CloseHandle(own);
  if (EqualSid(sid, reinterpret_cast<TOKEN_USER*>(user)->User.Sid)) {
    *member = TRUE;
    return TRUE;
  }
  return CheckTokenMembership(token, sid, member);
}

// The SID of the user running the test, as text.
std::wstring UserSid() {
  HANDLE token;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  BYTE buffer[256];
  DWORD size;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  LPWSTR text;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Only administration can change a folder: owned by Administrators, full
// control for Administrators and the system, reading for users, and for
// CREATOR OWNER on what is made in it.
const wchar_t kAdminFolder[] =
    L"O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)";

std::wstring answeredTemp;  // the temporary folder's path, for #TempDir#
DWORD WINAPI AnswerTemp(DWORD size, LPWSTR buffer) {
  if (answeredTemp.size() >= size) return static_cast<DWORD>(answeredTemp.size() + 1);
  answeredTemp.copy(buffer, answeredTemp.size());
  buffer[answeredTemp.size()] = 0;
  return static_cast<DWORD>(answeredTemp.size());
}

// A new file at path, made over any read-only one left there.
bool MakeFile(const std::wstring& path, bool readOnly = false) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return testing_support::WriteTextFile(path, "content") &&
         (!readOnly || SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

// Holds a file open, as a running program holds its files: without sharing,
// or sharing reading as with a loaded library.
class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path, DWORD share = 0)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~HeldFile() { CloseHandle(handle_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  HANDLE handle_;
};

// A SharedDLLs count named by path (a unique path under a test folder), set
// when given and deleted when the object goes, with the key when it was made
// for the test.
class SharedCount {
 public:
  SharedCount(const std::wstring& path, std::optional<DWORD> count) : name_(path) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, &disposition_),
              ERROR_SUCCESS);
    if (count)
      RegSetValueExW(key_, name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*count),
                     sizeof(DWORD));
  }
  ~SharedCount() {
    RegDeleteValueW(key_, name_.c_str());
    RegCloseKey(key_);
    if (disposition_ == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSharedDlls);
  }
  std::optional<DWORD> value() const {
    DWORD count = 0, size = sizeof count;
    if (RegQueryValueExW(key_, name_.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                         &size) != ERROR_SUCCESS)
      return std::nullopt;
    return count;
  }

 private:
  std::wstring name_;
  HKEY key_ = nullptr;
  DWORD disposition_ = 0;
};

// A window of this thread in the progress bar's place: it keeps every
// position it is sent.
class ProgressRecorder {
 public:
  ProgressRecorder() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FilesProgressRecorder";
    RegisterClassW(&wc);
    ResetProgressPercent();  // a new run: the bar starts at 0
    ProgressBar = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    positions_.clear();
  }
  ~ProgressRecorder() {
    DestroyWindow(ProgressBar);
    ProgressBar = nullptr;
  }
  const std::vector<WPARAM>& positions() const { return positions_; }

 private:
  static LRESULT CALLBACK Procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == PBM_SETPOS) positions_.push_back(wp);
    return DefWindowProcW(w, m, wp, lp);
  }
  static inline std::vector<WPARAM> positions_;
};

// Each test works in its own folder, which is also InstallDir, with payload
// tables of its own, WorkPath guarded against overflow, an undecided
// read-only answer and every question answered from `answers`.
class RemoveFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = {MessageTable, FileEntries, FileEntryCount, InstallDir, WorkPath};
    MessageTable = nullptr;
    FileEntries = nullptr;
    FileEntryCount = 0;
    work_.assign(kPathCapacity + 1, kGuard);
    WorkPath = work_.data();
    install_ = folder.path() + L"\\";
    InstallDir = install_.data();
    ReadOnlyDecision = -1;
    ProgressTotal = 0;
    savedNt_ = NtPlatform;
    NtPlatform = true;  // removals through handles, as on every NT system
    asked.clear();
    answers.clear();
    Messages(L"Read-only: %s", L"Shared: %s");
  }
  void TearDown() override {
    EXPECT_EQ(work_[kPathCapacity], kGuard) << "WorkPath overflowed";
    EXPECT_TRUE(answers.empty()) << "answers left over: a question was not asked";
    ReleasePayloadTables();
    MessageTable = saved_.messages;
    FileEntries = saved_.files;
    FileEntryCount = saved_.count;
    InstallDir = saved_.install;
    WorkPath = saved_.work;
    NtPlatform = savedNt_;
    ProgressTotal = 0;
    ResetProgressPercent();
  }

  // The message table with messages 9 and 10 as given, the others plain.
  void Messages(const std::wstring& readOnly, const std::wstring& shared) {
    ReleasePayloadTables();
    std::vector<std::wstring> texts(MESSAGE_COUNT, L"text");
    texts[MESSAGE_READ_ONLY] = readOnly;
    texts[MESSAGE_SHARED] = shared;
    ASSERT_TRUE(AllocateZeroed((texts.size() + 1) * sizeof(WCHAR*), &MessageTable));
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(AllocateBlock((texts[i].size() + 1) * sizeof(WCHAR), &MessageTable[i]));
      texts[i].copy(MessageTable[i], texts[i].size());
      MessageTable[i][texts[i].size()] = 0;
    }
  }

  // The file table, each entry one block as the loader lays it out.
  void Files(const std::vector<Entry>& entries) {
    for (uint32_t i = 0; i < FileEntryCount; ++i) ReleaseBlock(&FileEntries[i]);
    ReleaseBlock(&FileEntries);
    FileEntryCount = 0;
    ASSERT_TRUE(AllocateZeroed((entries.size() + 1) * sizeof(FileEntry*), &FileEntries));
    for (const Entry& e : entries) {
      size_t chars = e.folder.size() + 1 + e.name.size() + 1;
      FileEntry* made;
      ASSERT_TRUE(AllocateZeroed(sizeof(FileEntry) + chars * sizeof(WCHAR), &made));
      made->folder = reinterpret_cast<WCHAR*>(made + 1);
      made->name = made->folder + e.folder.size() + 1;
      e.folder.copy(made->folder, e.folder.size());
      e.name.copy(made->name, e.name.size());
      made->flags = e.flags;
      FileEntries[FileEntryCount++] = made;
    }
  }

  std::wstring Path(const std::wstring& name) const { return folder / name; }

  TempFolder folder;
  std::wstring install_;

 private:
  struct Saved {
    WCHAR** messages;
    FileEntry** files;
    uint32_t count;
    WCHAR* install;
    WCHAR* work;
  } saved_;
  bool savedNt_ = false;
  std::vector<WCHAR> work_;
  ScopedApi<&SystemOperations::DialogBoxParam> dialog_{AnswerDialog};
  ScopedApi<&SystemOperations::MessageBoxW> box_{AnswerMessageBox};
};

struct PathCase {
  const char* name;
  std::wstring folder, entryName, expected;  // expected empty: does not fit
};

std::vector<PathCase> PathCases(const std::wstring& install) {
  const std::wstring root = L"D:\\" + std::wstring(250, L'x');  // 253 characters
  return {
      {"DotBackslashName", L".\\bin", L"a.dll", install + L"bin\\a.dll"},
      {"DotBackslashNameBackslash", L".\\bin\\", L"a.dll", install + L"bin\\a.dll"},
      {"LoneDot", L".", L"a.dll", install + L"a.dll"},
      // A name that begins with '.' is never guessed at: "..\x" is no
      // folder of the installation.
      {"TwoDots", L"..", L"a.dll", L""},
      {"TwoDotsAndAFolder", L"..\\Victim", L"a.dll", L""},
      {"DotAndOtherCharacter", L".x\\bin", L"a.dll", L""},
      {"DotBackslashDots", L".\\..\\x", L"a.dll", install + L"..\\x\\a.dll"},
      {"RelativeFolderEntry", L".\\bin", L"", install + L"bin"},
      {"LoneDotFolderEntry", L".", L"", install},
      {"Absolute", L"D:\\Data", L"f.txt", L"D:\\Data\\f.txt"},
      {"DriveRoot", L"D:\\", L"f.txt", L"D:\\f.txt"},
      {"Network", L"\\\\server\\share", L"f.txt", L"\\\\server\\share\\f.txt"},
      // Neither relative to InstallDir nor absolute: it would resolve against
      // the current folder, so it is skipped.
      {"EmptyFolder", L"", L"f.txt", L""},
      {"RelativeFolder", L"bin", L"f.txt", L""},
      {"RootOfTheCurrentDrive", L"\\Windows", L"f.txt", L""},
      {"DriveRelative", L"C:bin", L"f.txt", L""},
      {"FillsTheBuffer", root, L"12345", root + L"\\12345"},  // 259 and the terminator
      {"OneCharacterTooMany", root, L"123456", L""},
      {"FolderAloneTooLong", root + L"\\" + std::wstring(10, L'y'), L"", L""},
      {"InstallDirAndTailTooLong", L".\\" + std::wstring(kPathCapacity, L'y'), L"a", L""},
  };
}

// The path rule: relative folders, separators, and paths that do not fit.
TEST_F(RemoveFilesTest, EntryPathRule) {
  for (const PathCase& c : PathCases(install_)) {
    SCOPED_TRACE(c.name);
    Files({{c.folder, c.entryName, 0}});
    EXPECT_EQ(EntryPath(FileEntries[0]), c.expected.empty() ? 0 : 1);
    EXPECT_EQ(std::wstring(WorkPath), c.expected);
  }
}

struct InUseCase {
  const char* name;
  bool readOnly, held;
  int inUse;
};

// A file is in use when someone holds it open; a read-only file is asked the
// same way and keeps its attribute; a missing file is not in use.
TEST_F(RemoveFilesTest, FileInUse) {
  const InUseCase cases[] = {
      {"Free", false, false, 0},
      {"HeldOpen", false, true, 1},
      {"ReadOnlyFree", true, false, 0},
      {"ReadOnlyHeldOpen", true, true, 1},
  };
  for (const InUseCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = Path(L"file.txt");
    ASSERT_TRUE(MakeFile(path, c.readOnly));
    std::optional<HeldFile> held;
    if (c.held) held.emplace(path);
    EXPECT_EQ(FileInUse(path.c_str()), c.inUse);
    EXPECT_EQ(ReadOnly(path), c.readOnly);
  }
  EXPECT_EQ(FileInUse(Path(L"absent.txt").c_str()), 0);
}

// Only the flagged files are asked about; entries without a name are passed by.
TEST_F(RemoveFilesTest, AnyListedFileInUse) {
  ASSERT_TRUE(MakeFile(Path(L"held.dll")));
  ASSERT_TRUE(MakeFile(Path(L"free.dll")));
  HeldFile held(Path(L"held.dll"));
  Files({{L".", L"held.dll", 0}, {L".", L"free.dll", FILE_ENTRY_CHECK_IN_USE},
         {L".", L"", FILE_ENTRY_CHECK_IN_USE}});
  EXPECT_EQ(AnyListedFileInUse(), 0);
  Files({{L".", L"free.dll", FILE_ENTRY_CHECK_IN_USE},
         {L".", L"held.dll", FILE_ENTRY_CHECK_IN_USE}});
  EXPECT_EQ(AnyListedFileInUse(), 1);
}

enum SharedFault { kNoSharedFault, kEmptyQuestion, kNoMemoryForQuestion, kNoKey };

struct SharedCase {
  const char* name;
  std::optional<DWORD> count;
  bool held;
  std::vector<INT_PTR> answers;
  std::optional<DWORD> countAfter;
  bool stays;
  SharedFault fault = kNoSharedFault;
  bool absent = false;  // the file is gone already
};

REGSAM sharedKeyAccess;  // what RecordingOpen was asked for on the SharedDLLs key
bool refuseSharedKey;    // RecordingOpen fails the SharedDLLs key

LONG WINAPI RecordingOpen(HKEY root, LPCWSTR key, DWORD options, REGSAM access, PHKEY opened) {
  if (root == HKEY_LOCAL_MACHINE && lstrcmpiW(key, kSharedDlls) == 0) {
    sharedKeyAccess = access;
    if (refuseSharedKey) return ERROR_ACCESS_DENIED;
  }
  return RegOpenKeyExW(root, key, options, access, opened);
}

// The count goes down; the file goes only at zero and with the user's consent;
// a file in use keeps a count that would reach zero and is not asked about.
// Without the key or the count the question decides; without a question (an
// empty message, or no memory for its text) the file goes, and a file that
// is gone is asked about neither.
TEST_F(RemoveFilesTest, SharedFileCounts) {
  const SharedCase cases[] = {
      {"CountThreeBecomesTwo", 3, false, {}, 2, true},
      {"LastCountAnsweredYes", 1, false, {IDYES}, std::nullopt, false},
      {"LastCountAnsweredNo", 1, false, {IDNO}, 0, true},
      {"InUseKeepsLastCount", 1, true, {}, 1, true},
      {"NoCountAnsweredYes", std::nullopt, false, {IDYES}, std::nullopt, false},
      {"KeyCannotBeOpenedAnsweredYes", 1, false, {IDYES}, 1, false, kNoKey},
      {"EmptyQuestionIsYes", 1, false, {}, std::nullopt, false, kEmptyQuestion},
      {"NoMemoryForQuestionIsYes", 1, false, {}, std::nullopt, false, kNoMemoryForQuestion},
      // A file an earlier run removed: nothing to ask about, its count goes.
      {"AbsentFileAtItsLastCount", 1, false, {}, std::nullopt, false, kNoSharedFault, true},
      {"AbsentFileWithoutACount", std::nullopt, false, {}, std::nullopt, false, kNoSharedFault,
       true},
  };
  ScopedApi<&SystemOperations::RegOpenKeyEx> record(RecordingOpen);
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Messages(L"Read-only: %s", c.fault == kEmptyQuestion ? L"" : L"Shared: %s");
    const std::wstring name = Wide(c.name) + L".dll", path = Path(name);
    ASSERT_TRUE(c.absent || MakeFile(path));
    SharedCount count(path, c.count);
    std::optional<HeldFile> held;
    if (c.held) held.emplace(path);
    Files({{folder.path(), name, FILE_ENTRY_SHARED}});
    answers = c.answers;
    asked.clear();
    sharedKeyAccess = 0;
    refuseSharedKey = c.fault == kNoKey;
    // The phase's first allocation holds the way to the files; the second is
    // the question's text.
    AllocationRefusalCountdown = c.fault == kNoMemoryForQuestion ? 2 : 0;

    RemoveListedFiles();

    AllocationRefusalCountdown = 0;
    refuseSharedKey = false;
    EXPECT_EQ(count.value(), c.countAfter);
    EXPECT_EQ(testing_support::FileExists(path), c.stays);
    ASSERT_EQ(asked.size(), c.answers.size());
    for (const Question& q : asked) {
      EXPECT_EQ(q.text, L"Shared: " + path);
      EXPECT_EQ(q.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    }
    EXPECT_EQ(sharedKeyAccess, static_cast<REGSAM>(KEY_QUERY_VALUE | KEY_SET_VALUE));
  }
}

struct GiveBackCase {
  const char* name;
  uint8_t flags;
  DWORD count;
  bool held;               // the file is in use
  bool leftSomething;      // the run left something before the count is given back
  std::optional<DWORD> countAfterPhase, countAtEnd;
};

// A run that left something gives back each count its files phase lowered on
// a file that stays, so that the run that finishes the work lowers it once;
// a run that left nothing, a count that reached zero, a count an in-use file
// kept and a mark the payload itself carried give nothing back.
TEST_F(RemoveFilesTest, SharedCountsGivenBackWhenTheRunLeftSomething) {
  const GiveBackCase cases[] = {
      {"LoweredAndKept", FILE_ENTRY_SHARED, 3, false, true, 2, 3},
      {"LoweredAndKeptInUse", FILE_ENTRY_SHARED, 2, true, true, 1, 2},
      {"RunLeftNothing", FILE_ENTRY_SHARED, 3, false, false, 2, 2},
      {"LastCountWent", FILE_ENTRY_SHARED, 1, false, true, std::nullopt, std::nullopt},
      {"InUseKeptItsLastCount", FILE_ENTRY_SHARED | FILE_ENTRY_COUNTED_DOWN, 1, true, true, 1, 1},
  };
  for (const GiveBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Messages(L"Read-only: %s", L"");  // the last count's question is Yes unasked
    const std::wstring name = Wide(c.name) + L".dll", path = Path(name);
    ASSERT_TRUE(MakeFile(path));
    SharedCount count(path, c.count);
    std::optional<HeldFile> held;
    if (c.held) held.emplace(path);
    Files({{folder.path(), name, c.flags}});
    RunLeftSomething = false;

    RemoveListedFiles();
    EXPECT_EQ(count.value(), c.countAfterPhase);
    RunLeftSomething = c.leftSomething;
    GiveBackSharedCounts();
    EXPECT_EQ(count.value(), c.countAtEnd);
    EXPECT_EQ(RunLeftSomething, c.leftSomething) << "giving back is no failure";
  }
  RunLeftSomething = false;
}

enum ReadOnlyFault { kNoFault, kEmptyMessage, kNoMemoryForText, kFirstClearFails };

struct ReadOnlyCase {
  const char* name;
  std::vector<std::pair<const wchar_t*, INT_PTR>> questions;  // the file asked about, the answer
  std::vector<const wchar_t*> left;                           // the files that stay, read-only
  int decision;                                               // ReadOnlyDecision afterwards
  ReadOnlyFault fault = kNoFault;
};

// Two read-only files and a plain one between them, handled last first: each
// answer's effect on the file asked about and on the one after it. Yes to All
// and No to All hold for the rest of the phase; Yes asks again while the file
// stays read-only; a dialog that cannot be shown, or no memory for its text,
// is No; an empty message is Yes to All without a dialog.
TEST_F(RemoveFilesTest, ReadOnlyAnswers) {
  const wchar_t* const first = L"first.txt";
  const wchar_t* const last = L"last.txt";
  const ReadOnlyCase cases[] = {
      {"Yes", {{last, IDYES}, {first, IDYES}}, {}, -1},
      {"No", {{last, IDNO}, {first, IDNO}}, {first, last}, -1},
      {"YesToAll", {{last, 1001}}, {}, 1},
      {"NoToAll", {{last, 1002}}, {first, last}, 0},
      {"DialogCannotShowIsNo", {{last, -1}, {first, -1}}, {first, last}, -1},
      {"EmptyMessageIsYesToAll", {}, {}, 1, kEmptyMessage},
      {"NoMemoryForTextIsNo", {{first, IDYES}}, {last}, -1, kNoMemoryForText},
      {"YesAsksAgainWhileStillReadOnly", {{last, IDYES}, {last, IDYES}, {first, IDNO}}, {first},
       -1, kFirstClearFails},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Messages(c.fault == kEmptyMessage ? L"" : L"Read-only: %s", L"Shared: %s");
    ASSERT_TRUE(MakeFile(Path(first), true));
    ASSERT_TRUE(MakeFile(Path(L"plain.txt")));
    ASSERT_TRUE(MakeFile(Path(last), true));
    Files({{L".", first, 0}, {L".", L"plain.txt", 0}, {L".", last, 0}});
    ReadOnlyDecision = -1;
    answers.clear();
    for (const auto& q : c.questions) answers.push_back(q.second);
    asked.clear();
    // The last file's first deletion through its handle fails (read-only);
    // the next calls are what its first Yes asks for: the deletion that
    // leaves the attribute alone (which this system may lack), then the
    // change of attributes.
    std::optional<FailCall<&SystemOperations::SetFileInformationByHandle>> clearFails;
    if (c.fault == kFirstClearFails) clearFails.emplace(2, FALSE, ERROR_ACCESS_DENIED, 2);
    AllocationRefusalCountdown = c.fault == kNoMemoryForText ? 2 : 0;  // after the way's

    RemoveListedFiles();

    AllocationRefusalCountdown = 0;
    for (const wchar_t* name : {first, last}) {
      bool left = std::find(c.left.begin(), c.left.end(), name) != c.left.end();
      EXPECT_EQ(testing_support::FileExists(Path(name)), left) << testing_support::Narrow(name);
      if (left) {
        EXPECT_TRUE(ReadOnly(Path(name))) << testing_support::Narrow(name);
      }
    }
    EXPECT_FALSE(testing_support::FileExists(Path(L"plain.txt")));
    EXPECT_EQ(ReadOnlyDecision, c.decision);
    ASSERT_EQ(asked.size(), c.questions.size());
    for (size_t i = 0; i < asked.size(); ++i)
      EXPECT_EQ(asked[i].text, L"Read-only: " + Path(c.questions[i].first));
    if (!asked.empty()) {  // dialog 109 with its own procedure
      EXPECT_EQ(dialogTemplate, MAKEINTRESOURCEW(109));
      EXPECT_EQ(dialogProcedure, &QuestionDialogProc);
    }
  }
}


struct UnregisterCase {
  const char* name;
  uint8_t flags;
  bool held;  // held open: in use; otherwise read-only
};

// A read-only font or COM server is unregistered and goes without a question,
// even after No to All; one held open stays, neither unregistered nor
// deleted. The font is a copy of a DejaVu file, the server a test server that
// logs its calls beside itself. The server is held the way a loaded library
// is, sharing reading, so that a wrong unregistration could still load it.
TEST_F(RemoveFilesTest, FontAndComServerFiles) {
  const UnregisterCase cases[] = {
      {"ReadOnlyFont", FILE_ENTRY_FONT, false},
      {"ReadOnlyComServer", FILE_ENTRY_COM, false},
      {"HeldFont", FILE_ENTRY_FONT, true},
      {"HeldComServer", FILE_ENTRY_COM, true},
  };
  for (const UnregisterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool font = c.flags == FILE_ENTRY_FONT;
    const std::wstring name = font ? L"files-font.ttf" : L"files-server.dll", path = Path(name);
    const std::wstring source =
        font ? L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf"
             : testing_support::BuildPath(L"tests\\unit\\removal\\test_server.dll");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE));
    DeleteFileW((path + L".log").c_str());
    std::optional<HeldFile> held;
    if (c.held) {
      held.emplace(path, font ? 0 : FILE_SHARE_READ);
    } else {
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    Files({{folder.path(), name, c.flags}});
    ReadOnlyDecision = 0;
    asked.clear();
    FontChangeListener listener;
    elevated = FALSE;  // the server's owner runs it: it may load the server
    ScopedApi<&SystemOperations::CheckTokenMembership> membership(AnswerMembership);

    RemoveListedFiles();

    EXPECT_EQ(testing_support::FileExists(path), c.held);
    if (font) {
      EXPECT_EQ(listener.count(), c.held ? 0 : 1);
    } else {
      EXPECT_EQ(testing_support::FileExists(path + L".log"), !c.held);
    }
    EXPECT_TRUE(asked.empty());
  }
  elevated = TRUE;
}

struct FolderCase {
  const char* name;
  std::wstring folder;
  bool removed;
};

std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

// The short form of the program files folder (C:\PROGRA~1).
std::wstring ShortProgramFiles() {
  wchar_t path[MAX_PATH], shortForm[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path) != S_OK) return L"";
  DWORD n = GetShortPathNameW(path, shortForm, MAX_PATH);
  return n && n < MAX_PATH ? shortForm : path;
}

// A folder entry removes an empty folder, and never a drive root or a
// protected folder, however the entry writes it: its deletion is not even
// asked.
TEST_F(RemoveFilesTest, FolderEntries) {
  const std::wstring temp = testing_support::TempPath();
  const FolderCase cases[] = {
      {"EmptyFolder", Path(L"empty"), true},
      {"DriveRoot", L"C:\\", false},
      {"BareDrive", L"C:", false},
      {"DriveRootThroughParent", L"C:\\windows\\..", false},
      {"WindowsFolderWithDot", WindowsFolder() + L"\\.", false},
      {"TempFolderThroughParent", folder.path() + L"\\..", false},
      {"ShortFormOfProgramFiles", ShortProgramFiles(), false},
      {"TempFolderWithDoubledBackslash", temp + L"\\", false},
  };
  ASSERT_TRUE(CreateDirectoryW(Path(L"empty").c_str(), nullptr));
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Files({{c.folder, L"", 0}});
    // Counts the deletions asked through a handle.
    FailCall<&SystemOperations::SetFileInformationByHandle> watch(1, FALSE, ERROR_ACCESS_DENIED, 0);

    RemoveListedFiles();

    EXPECT_EQ(watch.calls(), c.removed ? 1 : 0);
    if (c.removed) {
      EXPECT_FALSE(testing_support::FolderExists(c.folder));
    }
  }
}

// A protected folder is known by its identity, whatever text leads to it:
// the "\\?\" form, the short form, another letter case; the "\\.\" form is
// refused as a device path. The temporary folder is answered with an empty
// test folder, which would go if it were not protected. (Wine opens neither an
// administrative share, "\\localhost\C$\...", nor a name below a volume
// name, "\\?\Volume{...}\...", so those forms are not among them.)
TEST_F(RemoveFilesTest, ProtectedFolderByAnyOfItsNames) {
  const std::wstring guarded = folder.path() + L"\\Guarded Long Folder";
  ASSERT_TRUE(CreateDirectoryW(guarded.c_str(), nullptr));
  wchar_t shortForm[MAX_PATH];
  ASSERT_NE(0u, GetShortPathNameW(guarded.c_str(), shortForm, MAX_PATH));
  answeredTemp = guarded + L"\\";
  ScopedApi<&SystemOperations::GetTempPath> temp(AnswerTemp);
  ForgetProtectedFolders();
  std::wstring upper = guarded;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  const FolderCase cases[] = {
      {"LongPathForm", L"\\\\?\\" + guarded, false},
      {"LongPathFormOfTheShortForm", std::wstring(L"\\\\?\\") + shortForm, false},
      {"OtherCase", upper, false},
      {"ShortForm", shortForm, false},
      {"DeviceForm", L"\\\\.\\" + guarded, false},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateDirectoryW(guarded.c_str(), nullptr);  // each case on its own
    Files({{c.folder, L"", 0}});
    RemoveListedFiles();
    EXPECT_TRUE(testing_support::FolderExists(guarded));
  }
  ForgetProtectedFolders();
  RemoveDirectoryW(guarded.c_str());
}

// An entry whose path does not fit WorkPath is left whole: neither the file
// nor the folder that a cut path would name goes. It still counts for
// progress.
TEST_F(RemoveFilesTest, PathsThatDoNotFitAreSkippedAndCounted) {
  // A folder of 200 characters; a name that makes the path 260 characters.
  const std::wstring deep = folder.path() + L"\\" +
                            std::wstring(200 - folder.path().size() - 1, L'd');
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  const std::wstring longName(kPathCapacity - deep.size() - 1, L'n');
  ASSERT_EQ(deep.size() + 1 + longName.size(), static_cast<size_t>(kPathCapacity));
  // The file a path cut to 259 characters would name.
  const std::wstring cut = deep + L"\\" + longName.substr(0, longName.size() - 1);
  ASSERT_TRUE(MakeFile(cut));
  ASSERT_TRUE(MakeFile(deep + L"\\first.txt"));
  ASSERT_TRUE(MakeFile(deep + L"\\last.txt"));
  Files({{deep, L"first.txt", 0},
         {deep, longName, 0},
         {deep + L"\\" + longName, L"", 0},
         {deep, L"last.txt", 0}});
  ProgressTotal = 8;
  ProgressRecorder progress;
  FailCall<&SystemOperations::RemoveDirectory> watch(1, FALSE, ERROR_ACCESS_DENIED, 0);

  RemoveListedFiles();

  EXPECT_TRUE(testing_support::FileExists(cut));
  EXPECT_FALSE(testing_support::FileExists(deep + L"\\first.txt"));
  EXPECT_FALSE(testing_support::FileExists(deep + L"\\last.txt"));
  EXPECT_EQ(watch.calls(), 0);
  EXPECT_EQ(progress.positions(), (std::vector<WPARAM>{12, 25, 37}));
}

// Ten files with a progress total of 40 (four registry entries more): the
// first handled reports 0 percent, each later one its share.
TEST_F(RemoveFilesTest, ProgressOfTenFiles) {
  std::vector<Entry> entries;
  for (int i = 0; i < 10; ++i) {
    std::wstring name = L"file" + std::to_wstring(i) + L".txt";
    ASSERT_TRUE(MakeFile(Path(name)));
    entries.push_back({L".", name, 0});
  }
  Files(entries);
  ProgressTotal = 40;
  ProgressRecorder progress;

  RemoveListedFiles();

  EXPECT_EQ(progress.positions(), (std::vector<WPARAM>{2, 5, 7, 10, 12, 15, 17, 20, 22}));
  for (const Entry& e : entries) EXPECT_FALSE(testing_support::FileExists(Path(e.name)));
}

// The link fixture the build made: tree\link leads to target.
struct LinkFixture {
  std::wstring root = testing_support::BuildPath(L"tests\\unit\\removal\\link-fixture");
  std::wstring tree = root + L"\\tree", link = tree + L"\\link", target = root + L"\\target";
};


// A link on the way is followed only when nobody but administration (the
// Administrators group, the system account, the installer service) can
// change the link or the names in the folder that holds it, when a path
// macro resolved to it or below it, or, in a run that is not elevated, when
// it is the user's own. Refused, the entry changes nothing: its shared count,
// its read-only attribute and its file stay.
TEST_F(RemoveFilesTest, LinksOnTheWayFollowedOnlyWhenOnlyAdministrationCanChangeThem) {
  LinkFixture fx;
  DWORD a = GetFileAttributesW(fx.link.c_str());
  ASSERT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) << "the build makes the link";
  const std::wstring user = UserSid();
  struct Case {
    const char* name;
    std::wstring link, holder;  // descriptors of the link and of the folders
    BOOL elevated;
    std::wstring folder;  // the entry's folder; #TempDir# is answered with tempDir
    std::wstring tempDir;
    bool followed;
  } cases[] = {
      {"OnlyAdministration", kAdminFolder, kAdminFolder, TRUE, fx.link, L"", true},
      {"SystemOwnsIt", L"O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)", kAdminFolder, TRUE, fx.link, L"", true},
      {"InstallerServiceOwnsIt",
       L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;BA)",
       kAdminFolder, TRUE, fx.link, L"", true},
      {"UsersMayWriteTheLink", std::wstring(kAdminFolder) + L"(A;;0x1301bf;;;BU)", kAdminFolder, TRUE,
       fx.link, L"", false},
      {"UsersMayDeleteInTheFolder", kAdminFolder, std::wstring(kAdminFolder) + L"(A;;0x40;;;BU)", TRUE,
       fx.link, L"", false},
      {"UsersMayOnlyAddToTheFolder", kAdminFolder, std::wstring(kAdminFolder) + L"(A;;0x6;;;BU)", TRUE,
       fx.link, L"", true},
      {"AUserOwnsTheLink", L"O:" + user + L"D:(A;;FA;;;BA)", kAdminFolder, TRUE, fx.link, L"", false},
      {"CreatorOwnerWithAUserOwner", L"O:" + user + L"D:(A;;FA;;;CO)(A;;FA;;;BA)", kAdminFolder, TRUE,
       fx.link, L"", false},
      {"CreatorOwnerWithAdministrators", L"O:BAD:(A;;FA;;;CO)(A;;FA;;;SY)", kAdminFolder, TRUE, fx.link,
       L"", true},
      {"EveryoneMayChangeIt", L"O:BAD:(A;;FA;;;BA)(A;;FA;;;WD)", kAdminFolder, TRUE, fx.link, L"", false},
      {"Unreadable", L"", kAdminFolder, TRUE, fx.link, L"", false},
      {"UsersOwnLinkNotElevated", L"O:" + user + L"D:(A;;FA;;;" + user + L")", L"O:" + user + L"D:(A;;FA;;;" + user + L")",
       FALSE, fx.link, L"", true},
      {"UsersOwnLinkElevated", L"O:" + user + L"D:(A;;FA;;;" + user + L")", kAdminFolder, TRUE, fx.link,
       L"", false},
      {"MacroFolderIsTheLink", L"", L"", TRUE, L"#TempDir#", fx.link + L"\\", true},
      {"MacroFolderBelowTheLink", L"", L"", TRUE, L"#TempDir#\\sub", fx.link + L"\\", true},
      {"LinkBelowTheMacroFolder", L"", L"", TRUE, L"#TempDir#\\link", fx.tree + L"\\", false},
      // The macro folder's text is a prefix of the path's, but ".." left it.
      {"DotsLeaveTheMacroFolder", L"", L"", TRUE, L"#TempDir#\\..\\link", fx.tree + L"\\linkXYZ\\", false},
  };
  CreateDirectoryW(fx.target.c_str(), nullptr);
  CreateDirectoryW((fx.target + L"\\sub").c_str(), nullptr);
  HANDLE target = CreateFileW(fx.target.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_TRUE(GetFileInformationByHandle(target, &linkTarget));
  CloseHandle(target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linkDescriptor = c.link;
    folderDescriptor = c.holder;
    elevated = c.elevated;
    ScopedApi<&SystemOperations::GetSecurityInfo> security(AnswerSecurity);
    ScopedApi<&SystemOperations::CheckTokenMembership> membership(AnswerMembership);
    answeredTemp = c.tempDir;
    ScopedApi<&SystemOperations::GetTempPath> temp(AnswerTemp);
    const bool sub = c.folder.find(L"\\sub") != std::wstring::npos;
    const std::wstring behind = fx.target + (sub ? L"\\sub" : L"");
    ASSERT_TRUE(MakeFile(behind + L"\\shared.dll"));
    ASSERT_TRUE(MakeFile(behind + L"\\kept.txt", true));
    answers = {1001};  // the read-only question, when it is asked: Yes to All
    const std::wstring& listedFolder = c.folder;
    // The shared count is named by the path as listed (the link in it).
    const std::wstring sharedName =
        (c.tempDir.empty() ? c.folder : c.tempDir.substr(0, c.tempDir.size() - 1) + c.folder.substr(9)) +
        L"\\shared.dll";
    SharedCount count(sharedName, 2);
    Files({{listedFolder, L"shared.dll", FILE_ENTRY_SHARED}, {listedFolder, L"kept.txt", 0}});
    ReadOnlyDecision = -1;

    RemoveListedFiles();

    EXPECT_EQ(testing_support::FileExists(behind + L"\\kept.txt"), !c.followed);
    EXPECT_EQ(count.value(), std::optional<DWORD>(c.followed ? 1 : 2)) << "the count changed for a refused file";
    if (!c.followed) {
      EXPECT_TRUE(ReadOnly(behind + L"\\kept.txt")) << "the attribute changed for a refused file";
      answers.clear();
    }
    SetFileAttributesW((behind + L"\\kept.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW((behind + L"\\kept.txt").c_str());
    DeleteFileW((behind + L"\\shared.dll").c_str());
  }
  elevated = TRUE;
  RemoveDirectoryW((fx.target + L"\\sub").c_str());
}

// The system's file redirection, as a 32-bit program on 64-bit Windows meets
// it: every name under redirectFrom opens the object of the same name under
// redirectTo.
std::wstring redirectFrom, redirectTo;
std::wstring Redirected(LPCWSTR path) {
  std::wstring p = path;
  if (p.compare(0, redirectFrom.size(), redirectFrom) == 0)
    p = redirectTo + p.substr(redirectFrom.size());
  return p;
}
HANDLE WINAPI RedirectedCreateFile(LPCWSTR p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d,
                                   DWORD f, HANDLE t) {
  return CreateFileW(Redirected(p).c_str(), a, s, sa, d, f, t);
}
DWORD WINAPI RedirectedAttributes(LPCWSTR p) { return GetFileAttributesW(Redirected(p).c_str()); }
// The same for a name opened relative to its folder: "sys32" opens "sys".
decltype(SystemApiTable.NtCreateFile) nativeOpen;
NTSTATUS WINAPI RedirectedNtCreateFile(PHANDLE h, ACCESS_MASK a, POBJECT_ATTRIBUTES o, PIO_STATUS_BLOCK io,
                                       PLARGE_INTEGER size, ULONG f, ULONG s, ULONG d, ULONG c, PVOID ea,
                                       ULONG n) {
  UNICODE_STRING* name = o->ObjectName;
  UNICODE_STRING sys = {6, 6, const_cast<PWSTR>(L"sys")};
  if (o->RootDirectory && name->Length == 10 && !memcmp(name->Buffer, L"sys32", 10)) o->ObjectName = &sys;
  NTSTATUS status = nativeOpen(h, a, o, io, size, f, s, d, c, ea, n);
  o->ObjectName = name;
  return status;
}

// The object is judged by what the system opens, never by comparing path
// text: a folder written in another letter case (non-ASCII letters too),
// in its short form, in the "\\?\" form, or redirected by the system as a
// 32-bit program's System32 is on 64-bit Windows, names the file it holds.
TEST_F(RemoveFilesTest, TheSameFileByAnyOfItsNames) {
  const std::wstring home = folder.path() + L"\\\u00dcbung Long Folder Name";
  ASSERT_TRUE(CreateDirectoryW(home.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((folder.path() + L"\\sys").c_str(), nullptr));
  WCHAR shortForm[MAX_PATH] = {};
  GetShortPathNameW(home.c_str(), shortForm, MAX_PATH);
  struct Case {
    const char* name;
    std::wstring folder;
    bool redirect;
  } cases[] = {
      {"AsOnDisk", home, false},
      {"OtherCaseNonAscii", folder.path() + L"\\\u00fcBUNG LONG FOLDER NAME", false},
      {"ShortForm", shortForm, false},
      {"LongPathForm", L"\\\\?\\" + home, false},
      {"Redirected", folder.path() + L"\\sys32", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.folder.empty());
    const std::wstring on = c.redirect ? folder.path() + L"\\sys" : home;
    ASSERT_TRUE(MakeFile(on + L"\\a.dll"));
    redirectFrom = folder.path() + L"\\sys32";
    redirectTo = folder.path() + L"\\sys";
    std::optional<ScopedApi<&SystemOperations::CreateFile>> open;
    std::optional<ScopedApi<&SystemOperations::GetFileAttributes>> attributes;
    std::optional<ScopedApi<&SystemOperations::NtCreateFile>> nativeOpens;
    if (c.redirect) {
      open.emplace(RedirectedCreateFile);
      attributes.emplace(RedirectedAttributes);
      nativeOpen = SystemApiTable.NtCreateFile;
      nativeOpens.emplace(RedirectedNtCreateFile);
    }
    Files({{c.folder, L"a.dll", 0}});

    RemoveListedFiles();

    EXPECT_FALSE(testing_support::FileExists(on + L"\\a.dll"));
  }
}

// What cannot be used is skipped before anything changes, and named so:
// a device name in a path, a folder that begins with '.' but is neither "."
// nor ".\", and the folders of a path that are not there (nothing to do).
TEST_F(RemoveFilesTest, DevicesDotNamesAndMissingFolders) {
  ASSERT_TRUE(CreateDirectoryW(Path(L"Victim").c_str(), nullptr));
  ASSERT_TRUE(MakeFile(Path(L"w.txt")));
  ASSERT_TRUE(MakeFile(Path(L"Victim\\w.txt")));
  Files({{L"..\\Victim", L"w.txt", 0}, {L".\\NUL", L"", 0}, {L".", L"CON", 0}});
  RunLeftSomething = false;
  FailCall<&SystemOperations::SetFileInformationByHandle> watch(1, FALSE, ERROR_ACCESS_DENIED, 0);

  RemoveListedFiles();

  EXPECT_TRUE(testing_support::FileExists(Path(L"w.txt"))) << "..\\Victim taken for the installation folder";
  EXPECT_TRUE(testing_support::FileExists(Path(L"Victim\\w.txt")));
  EXPECT_EQ(watch.calls(), 0) << "a device was opened for deletion";
  EXPECT_TRUE(RunLeftSomething) << "skipped entries are what the run left";

  // A file whose folder is not there is absent: no failure.
  RunLeftSomething = false;
  Files({{L".\\gone\\deeper", L"x.dll", 0}});
  RemoveListedFiles();
  EXPECT_FALSE(RunLeftSomething);
}

// The running uninstaller's own file, when the payload lists it, is no
// leftover: its self-removal takes it. It is not asked about for being in use
// either (it always is).
TEST_F(RemoveFilesTest, TheRunningUninstallersOwnFileIsNoLeftover) {
  std::wstring self = Path(L"uninstall.exe");
  ASSERT_TRUE(MakeFile(self));
  HeldFile running(self, FILE_SHARE_READ | FILE_SHARE_DELETE);  // as the loader holds it
  WCHAR* saved = ModulePath;
  ModulePath = self.data();
  Files({{L".", L"uninstall.exe", FILE_ENTRY_CHECK_IN_USE}});
  RunLeftSomething = false;

  EXPECT_EQ(0, AnyListedFileInUse());
  RemoveListedFiles();

  ModulePath = saved;
  EXPECT_TRUE(testing_support::FileExists(self));
  EXPECT_FALSE(RunLeftSomething);
}

// Starts, in the registration tool's stead, a process that never ends by
// itself (it is started suspended), and keeps a handle on it.
HANDLE neverEnding;
BOOL WINAPI StartNeverEnding(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                             BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                             LPPROCESS_INFORMATION pi) {
  WCHAR line[MAX_PATH + 20];
  GetSystemDirectoryW(line, MAX_PATH);
  lstrcatW(line, L"\\cmd.exe /c exit 0");
  if (!CreateProcessW(nullptr, line, pa, ta, inherit, flags | CREATE_SUSPENDED, env, dir, si, pi))
    return FALSE;
  DuplicateHandle(GetCurrentProcess(), pi->hProcess, GetCurrentProcess(), &neverEnding, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  return TRUE;
}

// A COM server whose registration tool had to be ended stays: the
// registrations it may have left point at it; the run ends as one that left
// something.
TEST_F(RemoveFilesTest, ComServerStaysWhenItsRegistrationToolWasEnded) {
  ASSERT_TRUE(MakeFile(Path(L"server.dll")));
  const bool savedNt6 = NtMajorAbove5;
  const DWORD savedBound = RegistrationToolBound;
  NtMajorAbove5 = true;
  RegistrationToolBound = 300;
  ScopedApi<&SystemOperations::CreateProcess> tool(StartNeverEnding);
  elevated = FALSE;  // the rights of the user who owns the server
  ScopedApi<&SystemOperations::CheckTokenMembership> membership(AnswerMembership);
  Files({{L".", L"server.dll", FILE_ENTRY_COM}});
  RunLeftSomething = false;
  neverEnding = nullptr;

  RemoveListedFiles();

  NtMajorAbove5 = savedNt6;
  RegistrationToolBound = savedBound;
  elevated = TRUE;
  ASSERT_NE(neverEnding, nullptr);
  EXPECT_EQ(WaitForSingleObject(neverEnding, 5000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the tool was not ended";
  CloseHandle(neverEnding);
  EXPECT_TRUE(testing_support::FileExists(Path(L"server.dll")));
  EXPECT_TRUE(RunLeftSomething);
}

// A read-only file with a second name (a hard link): the name listed goes,
// and the other name keeps the read-only attribute, which belongs to the file.
TEST_F(RemoveFilesTest, HardLinkedReadOnlyFileKeepsItsOtherName) {
  ASSERT_TRUE(MakeFile(Path(L"ro.txt")));
  ASSERT_TRUE(CreateHardLinkW(Path(L"other.txt").c_str(), Path(L"ro.txt").c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesW(Path(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  Files({{L".", L"ro.txt", 0}});
  answers = {1001};  // Yes to All

  RemoveListedFiles();

  EXPECT_FALSE(testing_support::FileExists(Path(L"ro.txt")));
  EXPECT_TRUE(testing_support::FileExists(Path(L"other.txt")));
  EXPECT_TRUE(ReadOnly(Path(L"other.txt"))) << "the other name lost its read-only attribute";
  SetFileAttributesW(Path(L"other.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An elevated run loads no COM server that someone other than administration
// could have changed (the file, its folder, a folder on its way): it is noted
// and the file goes all the same. A run that is not elevated, and a server
// only administration can change, are unregistered.
TEST_F(RemoveFilesTest, ComServerFromAFolderUsersCanChangeIsNotLoaded) {
  const std::wstring user = UserSid();
  struct {
    const char* name;
    std::wstring file, folders;
    BOOL elevated;
    bool loaded;
  } cases[] = {
      {"OnlyAdministration", kAdminFolder, kAdminFolder, TRUE, true},
      {"UsersMayWriteTheFile", std::wstring(kAdminFolder) + L"(A;;0x1301bf;;;BU)", kAdminFolder, TRUE, false},
      {"UsersMayAddToItsFolder", kAdminFolder, std::wstring(kAdminFolder) + L"(A;;0x2;;;BU)", TRUE, false},
      {"AUserOwnsTheFolders", kAdminFolder, L"O:" + user + L"D:(A;;FA;;;" + user + L")", TRUE, false},
      {"NotElevated", L"O:" + user + L"D:(A;;FA;;;" + user + L")", L"O:" + user + L"D:(A;;FA;;;" + user + L")",
       FALSE, true},
  };
  const bool savedNt6 = NtMajorAbove5;
  NtMajorAbove5 = true;  // the registration tool, started through the table
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeFile(Path(L"server.dll")));
    linkDescriptor = L"";
    folderDescriptor = c.folders;
    elevated = c.elevated;
    // The file is told apart from its folders by its identity.
    HANDLE file = CreateFileW(Path(L"server.dll").c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_TRUE(GetFileInformationByHandle(file, &linkTarget));
    CloseHandle(file);
    linkDescriptor = c.file;
    ScopedApi<&SystemOperations::GetSecurityInfo> security(AnswerSecurity);
    ScopedApi<&SystemOperations::CheckTokenMembership> membership(AnswerMembership);
    FailCall<&SystemOperations::CreateProcess> tool(1, FALSE, ERROR_FILE_NOT_FOUND, -1);  // counts only
    Files({{L".", L"server.dll", FILE_ENTRY_COM}});
    const std::wstring log = folder.path() + L"\\run.log";
    OpenRunLog(log.c_str());

    RemoveListedFiles();

    CloseRunLog(0);
    EXPECT_EQ(c.loaded ? 1 : 0, tool.calls());
    EXPECT_FALSE(testing_support::FileExists(Path(L"server.dll")));
    EXPECT_EQ(!c.loaded, testing_support::ReadTextFile(log).find(
                             "skipped: unregistration from a folder users can change") != std::string::npos);
    DeleteFileW(log.c_str());
  }
  elevated = TRUE;
  linkTarget = {};
  NtMajorAbove5 = savedNt6;
}

// The files phase and the pruning, logged to log; what the log says.
std::string FilesAndPruningLogged(const std::wstring& log) {
  OpenRunLog(log.c_str());
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);
  RemoveListedFiles();
  PruneEmptyFolders();
  SetCurrentDirectoryW(current);
  CloseRunLog(0);
  const std::string text = testing_support::ReadTextFile(log);
  DeleteFileW(log.c_str());
  return text;
}

// A folder entry that still holds the files listed before it (handled after
// it) is not noted by the files phase: the folders phase removes it, and its
// one line says so. A clean run's log has no "kept" line for what it removed.
TEST_F(RemoveFilesTest, FolderEntryRemovedLaterIsNotedOnce) {
  ASSERT_TRUE(CreateDirectoryW(Path(L"plugins").c_str(), nullptr));
  ASSERT_TRUE(MakeFile(Path(L"plugins\\spell.dll")));
  Files({{L".\\plugins", L"spell.dll", 0}, {L".\\plugins", L"", 0}});
  const std::string text = FilesAndPruningLogged(Path(L"run.log"));
  EXPECT_FALSE(testing_support::FolderExists(Path(L"plugins")));
  EXPECT_EQ(std::string::npos, text.find("plugins\tkept")) << text;
  size_t lines = 0;
  for (size_t at = text.find("plugins\t"); at != std::string::npos; at = text.find("plugins\t", at + 1))
    ++lines;
  EXPECT_EQ(1u, lines) << text;
}

// The folder that holds the run's log is held while the log is open: a folder
// entry that names it is no failure. The log stays, and so does its folder,
// noted as not empty when the folders are pruned.
TEST_F(RemoveFilesTest, FolderEntryThatHoldsTheLogIsNoFailure) {
  ASSERT_TRUE(CreateDirectoryW(Path(L"logs").c_str(), nullptr));
  Files({{L".\\logs", L"", 0}});
  RunLeftSomething = false;
  const std::string text = FilesAndPruningLogged(Path(L"logs\\run.log"));
  RemoveDirectoryW(Path(L"logs").c_str());
  EXPECT_FALSE(RunLeftSomething) << text;
  EXPECT_NE(std::string::npos, text.find("logs\tkept: not empty")) << text;
}

}  // namespace
