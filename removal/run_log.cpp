#include "removal/run_log.h"

#include "base/allocation.h"
#include "base/process_state.h"
#include "paths/path_text.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "removal/checked_removal.h"

const char* LogPhase = "";
bool RunLeftSomething = false;
const WCHAR* EndReason = nullptr;
const WCHAR kEndInUse[] = L"file in use: ";

namespace {

// A line holds at most 19 + 1 + 8 + 1 + 260 + 1 + 400 + 1 + 30 characters
// (time, phase, a prefix cut at 260, what cut at 400, the longest result),
// then a number of up to 11 and the line end: 735.
constexpr int kLineCapacity = 768;
constexpr int kBytesCapacity = 3 * kLineCapacity;  // UTF-8: at most 3 bytes a character

HANDLE LogFile = INVALID_HANDLE_VALUE;
HANDLE LogFolder = nullptr;  // held while the log is open: it cannot be renamed
// kLineCapacity characters, then the log's path (kPathCapacity), then
// kBytesCapacity bytes.
WCHAR* Line = nullptr;
WCHAR* LogPath = nullptr;

// The outcomes' texts in their order, each ended by a zero.
const char kOutcomeTexts[] =
    "removed\0absent\0kept: not empty\0kept: protected\0kept: link\0"
    "kept: read-only, answered No\0kept: shared, answered No\0started\0"
    "kept: running uninstaller\0kept: run log\0kept: run incomplete\0kept: read-only\0"
    "skipped: unregistration from a folder users can change\0kept: shared, count\0"
    "kept: run incomplete, count\0"
    "not started: error\0exit code\0failed: error\0kept: in use\0skipped: unusable path\0"
    "refused: link\0failed: registration tool ended";

}  // namespace

void Note(const WCHAR* prefix, const WCHAR* what, int outcome, DWORD detail) {
  if (outcome >= OUTCOME_FAILED) RunLeftSomething = true;
  if (LogFile == INVALID_HANDLE_VALUE) return;
  const char* text = kOutcomeTexts;
  for (int i = 0; i < outcome; ++i) text += lstrlenA(text) + 1;
  SYSTEMTIME t;
  GetLocalTime(&t);
  // A prefix that ends in a space is a label, not a folder; an empty one is neither.
  const int prefixLength = prefix ? lstrlenW(prefix) : 0;
  const bool folder = prefixLength && prefix[prefixLength - 1] != ' ';
  int n = wsprintfW(Line, L"%04u-%02u-%02u %02u:%02u:%02u\t%hs\t%.260s%s%.400s\t%hs", t.wYear,
                    t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, LogPhase,
                    prefix ? prefix : L"", folder ? L"\\" : L"", what, text);
  if (outcome >= OUTCOME_STILL_COUNTED && outcome <= OUTCOME_FAILED)
    n += wsprintfW(Line + n, L" %d", detail);
  Line[n++] = '\r';
  Line[n++] = '\n';
  char* bytes = reinterpret_cast<char*>(Line + kLineCapacity + kPathCapacity);
  int length = WideCharToMultiByte(CP_UTF8, 0, Line, n, bytes, kBytesCapacity, nullptr, nullptr);
  WriteExact(LogFile, bytes, static_cast<DWORD>(length));
}

void NoteError(const WCHAR* prefix, const WCHAR* what, DWORD error) {
  int outcome = OUTCOME_FAILED;
  if (!error)
    outcome = OUTCOME_REMOVED;
  else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    outcome = OUTCOME_ABSENT;
  else if (error == ERROR_DIR_NOT_EMPTY)
    outcome = OUTCOME_NOT_EMPTY;
  else if (error == kLinkRefused)
    outcome = OUTCOME_LINK;
  else if (error == kProtectedRefused)
    outcome = OUTCOME_PROTECTED;
  else if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME)
    outcome = OUTCOME_UNUSABLE_PATH;
  Note(prefix, what, outcome, error);
}

int NoteRemoval(const WCHAR* path, int result) {
  NoteError(nullptr, path, result == FILE_OP_OK ? 0 : GetLastError());
  return result;
}

bool IsRunLog(const WCHAR* path) { return LogPath && EqualFoldAscii(path, LogPath); }

bool IsRunLogFolder(const WCHAR* folder) {
  const int cut = LogPath ? LastBackslash(LogPath) : -1;
  return cut > 0 && TextLength(folder) == static_cast<unsigned>(cut) &&
         EqualFoldAscii(folder, LogPath, static_cast<unsigned>(cut));
}

void OpenRunLog(const WCHAR* given) {
  // The first log named is the run's.
  if (Line || !AllocateZeroed((kLineCapacity + kPathCapacity) * sizeof(WCHAR) + kBytesCapacity, &Line))
    return;
  WCHAR* path = Line + kLineCapacity;
  // Reached as every entry is, and opened relative to its folder's handle: no
  // name on the way can change meanwhile. The file is opened as itself, never
  // emptied before the check, and must be a plain file with this one name (a
  // hard link's other name may be anyone's).
  const DWORD n = ExpandEnvironmentStringsW(given, path, kPathCapacity);
  WCHAR full[kPathCapacity];
  const WCHAR* name = n && n <= static_cast<DWORD>(kPathCapacity) && IsAbsolutePath(path)
                          ? WalkTo(path, full, 0)
                          : nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (name && NtPlatform) {
    LogFile = OpenIn(HeldFolder(), name, TextLength(name), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                     FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_OPEN_IF, FILE_SHARE_READ);
    if (LogFile != INVALID_HANDLE_VALUE &&
        (IsLinkAt(full, LogFile) || !GetFileInformationByHandle(LogFile, &info) ||
         info.nNumberOfLinks != 1 || !SetEndOfFile(LogFile))) {
      CloseFile(LogFile);
      LogFile = INVALID_HANDLE_VALUE;
    }
    if (LogFile != INVALID_HANDLE_VALUE)
      DuplicateHandle(GetCurrentProcess(), HeldFolder(), GetCurrentProcess(), &LogFolder, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
  } else if (name) {
    LogFile = SystemApiTable.CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (LogFile != INVALID_HANDLE_VALUE && !SetEndOfFile(LogFile)) {
      CloseFile(LogFile);
      LogFile = INVALID_HANDLE_VALUE;
    }
  }
  if (LogFile != INVALID_HANDLE_VALUE) {
    // The removals name the log by its long form.
    SystemApiTable.GetLongPathName(path, path, kPathCapacity);
    LogPath = path;
  }
  ReleaseWay();
  if (!LogPath) ReleaseBlock(&Line);
}

void CloseRunLog(int code) {
  LogPhase = "end";
  const bool inUse = EndReason == kEndInUse;
  Note(inUse ? kEndInUse : nullptr, inUse ? WorkPath : EndReason ? EndReason : L"",
       OUTCOME_EXIT_CODE, static_cast<DWORD>(code));
  if (LogFile != INVALID_HANDLE_VALUE) CloseFile(LogFile);
  if (LogFolder) CloseFile(LogFolder);
  LogFile = INVALID_HANDLE_VALUE;
  LogFolder = nullptr;
  LogPath = nullptr;
  ReleaseBlock(&Line);
}
