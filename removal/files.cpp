#include "removal/files.h"

#include "base/allocation.h"
#include "base/process_state.h"
#include "paths/macros.h"
#include "paths/path_text.h"
#include "paths/protected_folders.h"
#include "payload/messages.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "removal/checked_removal.h"
#include "removal/com_server.h"
#include "removal/font.h"
#include "removal/run_log.h"
#include "ui/message_box.h"
#include "ui/owner_window.h"
#include "ui/progress.h"
#include "ui/question_dialog.h"

int ReadOnlyDecision = -1;
unsigned EntryAnchor = 0;

namespace {

const WCHAR kSharedDllsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// The question dialog and its two answers for all files (Yes and No are IDYES
// and IDNO).
constexpr WORD kQuestionDialog = 109;
constexpr int kYesToAll = 1001;
constexpr int kNoToAll = 1002;
constexpr size_t kQuestionBytes = MESSAGE_BUFFER_CAPACITY * sizeof(WCHAR);

// Appends text to WorkPath at *length when it fits with its terminator.
bool Append(const WCHAR* text, unsigned* length) {
  return AppendText(WorkPath, kPathCapacity, length, text);
}

// True when nobody else holds the file: it opens for reading and writing
// without sharing. By name, where no handle can be opened anew.
bool OpensAlone(const WCHAR* path) {
  HANDLE file = OpenExistingFile(path, GENERIC_READ | GENERIC_WRITE);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseFile(file);
  return true;
}

int FileInUseByName(const WCHAR* path) {
  int r = CheckFileAccess(path, ACCESS_WRITE);
  if (r == FILE_OP_OK) return OpensAlone(path) ? 0 : 1;
  if (r != FILE_OP_DENIED) return 0;  // missing, or not asked about properly
  // Read-only: the open for writing needs the attribute cleared for a moment.
  SetFileWritable(path, ACCESS_WRITE | ACCESS_READ);
  if (CheckFileAccess(path, ACCESS_WRITE) == FILE_OP_DENIED) return 1;
  bool alone = OpensAlone(path);
  SetFileWritable(path, ACCESS_READ);
  return alone ? 0 : 1;
}

bool Opened(HANDLE object) { return object && object != INVALID_HANDLE_VALUE; }

// In use, through the handle where there is one.
bool InUse(HANDLE object, const WCHAR* path) {
  int r = Opened(object) ? InUseThrough(object) : -1;
  return (r < 0 ? FileInUseByName(path) : r) != 0;
}

bool ReadOnly(HANDLE object, const WCHAR* path) {
  return Opened(object) ? ReadOnlyThrough(object) != 0
                        : CheckFileAccess(path, ACCESS_WRITE) == FILE_OP_DENIED;
}

// The outcome that keeps one of the run's own files in WorkPath (the running
// uninstaller's, which the self-removal takes, or the log's), or 0.
int OwnFileOutcome() {
  if (ModulePath && EqualFoldAscii(WorkPath, ModulePath)) return OUTCOME_RUNNING;
  return IsRunLog(WorkPath) ? OUTCOME_OWN_LOG : 0;
}

// Message index formatted with path, in a question buffer the caller
// releases; null when there is no memory for it.
WCHAR* QuestionText(int index, const WCHAR* path) {
  WCHAR* text;
  if (!AllocateZeroed(kQuestionBytes, &text)) return nullptr;
  // Unattended, every question is an empty message: nobody is asked.
  if (!Unattended) FormatMessageText(text, index, path);
  return text;
}

// The SharedDLLs key, opened for what the work needs (reading, rewriting and
// deleting a value), or null.
HKEY OpenSharedCounts() {
  HKEY key = nullptr;
  if (SystemApiTable.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharedDllsKey, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    key = nullptr;
  return key;
}

// A shared count as stored under WorkPath, with its type and size for writing
// it back. A value without data counts as 1; one longer than 4 bytes is not
// read.
struct SharedCount {
  DWORD count = 1, type = REG_DWORD, size = sizeof(DWORD);
  LONG Read(HKEY key) {
    return SystemApiTable.RegQueryValueEx(key, WorkPath, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&count), &size);
  }
  LONG Write(HKEY key) {
    return SystemApiTable.RegSetValueEx(key, WorkPath, 0, type, reinterpret_cast<BYTE*>(&count),
                                        size);
  }
};

// Counts the shared file in WorkPath down under SharedDLLs and asks message 10
// when the count is gone. Returns whether the file may go; what keeps it (use,
// its count, the answer) is noted. An in-use file keeps a count that would drop
// to 0; the others have the new count written before the question, and a
// count lowered that stays above 0 marks the entry. Without the key or the
// value the question decides.
bool ReleaseSharedCount(FileEntry* entry, bool inUse, bool gone) {
  int kept = inUse ? OUTCOME_IN_USE : -1;  // the outcome that keeps the file
  SharedCount shared;
  DWORD& count = shared.count;
  HKEY key = OpenSharedCounts();
  if (key && shared.Read(key) == ERROR_SUCCESS && count > 0) {
    if (--count != 0) kept = OUTCOME_STILL_COUNTED;
    if ((!inUse || count != 0) && shared.Write(key) == ERROR_SUCCESS && count != 0)
      entry->flags |= FILE_ENTRY_COUNTED_DOWN;
  }
  if (kept < 0) {
    // No memory for the text counts as Yes; an empty text asks nothing, and
    // neither does a file that is gone (an earlier run removed it).
    WCHAR* text = QuestionText(MESSAGE_SHARED, WorkPath);
    if (text && text[0] && !gone && ShowMessageBox(text, MESSAGE_BOX_YES_NO) != IDYES)
      kept = OUTCOME_SHARED_NO;
    ReleaseBlock(&text);
    if (kept < 0 && key) SystemApiTable.RegDeleteValue(key, WorkPath);
  }
  if (key) RegCloseKey(key);
  if (kept >= 0) Note(nullptr, WorkPath, kept, count);
  return kept < 0;
}

// Unregisters and deletes the file in WorkPath, open on object (null on the
// 9x family), and notes what became of it. A COM server whose registration
// tool had to be ended stays: the registrations it may have left point at it.
// In an elevated run a COM server that users could have changed is not
// loaded; the file goes all the same. A read-only file that refuses deletion
// goes without a question when it is a font or a COM server or the user said
// Yes to All, stays after No to All, and is asked about otherwise; Yes asks
// again while the file stays read-only and refuses. The object stays open,
// and so nobody can rename or replace it, until the question is answered.
void RemoveEntryFile(uint8_t flags, HANDLE object) {
  if (flags & FILE_ENTRY_FONT) {
    // Its name is read through its folder's handle: the file cannot change
    // meanwhile (this run holds it).
    HANDLE reader = Opened(object) ? OpenNextTo(WorkPath) : INVALID_HANDLE_VALUE;
    UnregisterFont(WorkPath, reader);
    if (reader != INVALID_HANDLE_VALUE) CloseFile(reader);
  }
  if (flags & FILE_ENTRY_COM) {
    if (object && ChangeableByUsers(object)) {
      Note(nullptr, WorkPath, OUTCOME_UNREGISTRATION_SKIPPED, 0);
    } else if (!UnregisterComServer(WorkPath)) {
      Note(nullptr, WorkPath, OUTCOME_TOOL_ENDED, 0);
      if (object) CloseFile(object);
      return;
    }
  }
  unsigned keep = REMOVE_KEEP_OPEN;
  int r = RemoveOpened(&object, WorkPath, keep);
  while (r == FILE_OP_DENIED && ReadOnly(object, WorkPath)) {
    int answer = kYesToAll;
    if (!(flags & (FILE_ENTRY_FONT | FILE_ENTRY_COM))) {
      if (ReadOnlyDecision < 0) {
        answer = AskReadOnly(WorkPath);
        if (answer == kYesToAll) ReadOnlyDecision = 1;
        if (answer == kNoToAll) ReadOnlyDecision = 0;
      } else if (ReadOnlyDecision == 0) {
        answer = kNoToAll;
      }
    }
    if (answer != IDYES && answer != kYesToAll) {
      Note(nullptr, WorkPath, OUTCOME_READ_ONLY_NO, 0);
      if (Opened(object)) CloseFile(object);
      return;
    }
    if (answer != IDYES) keep = 0;
    r = RemoveOpened(&object, WorkPath, REMOVE_READ_ONLY | keep);
    if (!keep) break;
  }
  const DWORD error = GetLastError();
  if (Opened(object)) CloseFile(object);
  SetLastError(error);
  NoteRemoval(WorkPath, r);
}

// One entry whose path is in WorkPath.
void RemoveEntry(FileEntry* entry) {
  if (!entry->name[0]) {
    // Only an empty folder goes; protection is judged on the folder the
    // system names, so that "C:\Windows\." or a short form stays too, and on
    // its identity. One that is not empty yet, or holds the log (which holds
    // it), is tried again, and its outcome noted, when the folders are pruned.
    if (IsProtectedFolderAsNamed(WorkPath)) {
      Note(nullptr, WorkPath, OUTCOME_PROTECTED, 0);
    } else if (!IsRunLogFolder(WorkPath)) {
      const int r = RemoveChecked(WorkPath, REMOVE_FOLDER, EntryAnchor);
      if (GetLastError() != ERROR_DIR_NOT_EMPTY) NoteRemoval(WorkPath, r);
    }
    return;
  }
  // The run's own files are no leftovers.
  if (int own = OwnFileOutcome()) {
    Note(nullptr, WorkPath, own, 0);
    return;
  }
  // Everything that can refuse the entry is decided before anything about it
  // changes: a file whose way the link rule refuses, or whose path names a
  // device, is left whole: neither its attributes, nor its shared count, nor
  // the questions, nor the unregistration (which would run what a link leads
  // to) touch it. The folders on its way and the file itself stay held until
  // the file is gone.
  HANDLE object = OpenChecked(WorkPath, 0, EntryAnchor);
  const DWORD error = object == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  const bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  bool inUse = error == ERROR_SHARING_VIOLATION;  // held open by someone who shares no deletion
  if (error && !gone && !inUse) {
    NoteError(nullptr, WorkPath, error);
    return;
  }
  if (!error) inUse = InUse(object, WorkPath);
  bool removable = !inUse;
  if (entry->flags & FILE_ENTRY_SHARED)
    removable = ReleaseSharedCount(entry, inUse, gone);  // notes what keeps the file
  else if (inUse)
    Note(nullptr, WorkPath, OUTCOME_IN_USE, 0);
  if (error) {
    if (removable) NoteError(nullptr, WorkPath, error);
  } else if (removable) {
    RemoveEntryFile(entry->flags, object);
  } else if (object) {
    CloseFile(object);
  }
}

}  // namespace

int CheckFileAccess(const WCHAR* path, unsigned mode) {
  if (!path || (mode & ~(ACCESS_WRITE | ACCESS_READ))) return FILE_OP_INVALID;
  DWORD attributes = SystemApiTable.GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorClass();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FILE_OP_OK;
  return (attributes & FILE_ATTRIBUTE_READONLY) && (mode & ACCESS_WRITE) ? FILE_OP_DENIED
                                                                         : FILE_OP_OK;
}

int SetFileWritable(const WCHAR* path, unsigned mode) {
  if (!path) return FILE_OP_INVALID;
  DWORD attributes = SystemApiTable.GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorClass();
  if (mode & ACCESS_WRITE)
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  else
    attributes |= FILE_ATTRIBUTE_READONLY;
  return SystemApiTable.SetFileAttributes(path, attributes) ? FILE_OP_OK : LastErrorClass();
}

int RemoveFile(const WCHAR* path, unsigned anchor) { return RemoveChecked(path, 0, anchor); }

int FileInUse(const WCHAR* path, unsigned anchor) {
  HANDLE object = OpenChecked(path, 0, anchor);
  if (object == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 0;
  const bool inUse = InUse(object, path);
  if (Opened(object)) CloseFile(object);
  return inUse ? 1 : 0;
}

int EntryPath(const FileEntry* entry) {
  WCHAR expanded[kPathCapacity];
  const WCHAR* folder = LeadingMacroExpanded(expanded, entry->folder, &EntryAnchor);
  unsigned length = 0;
  bool fits;
  WorkPath[0] = 0;
  if (folder[0] == '.')  // "." or ".\...": a name such as "..\x" is never guessed at
    fits = (!folder[1] || folder[1] == '\\') && Append(InstallDir, &length) &&
           (!folder[1] || Append(folder + 2, &length));
  else
    fits = IsAbsolutePath(folder) && Append(folder, &length);  // never the current folder's
  if (fits && entry->name[0]) {
    if (length && WorkPath[length - 1] != '\\') fits = Append(L"\\", &length);
    fits = fits && Append(entry->name, &length);
  }
  if (!fits) WorkPath[0] = 0;
  return fits ? 1 : 0;
}

int AnyListedFileInUse() {
  for (uint32_t i = 0; i < FileEntryCount; ++i) {
    const FileEntry* entry = FileEntries[i];
    if (!entry->name[0] || !(entry->flags & FILE_ENTRY_CHECK_IN_USE)) continue;
    // A path that does not fit is never removed, so it holds nothing up.
    if (EntryPath(entry) && !OwnFileOutcome() && FileInUse(WorkPath, EntryAnchor)) {
      ReleaseWay();
      return 1;
    }
  }
  ReleaseWay();
  return 0;
}

void RemoveListedFiles() {
  uint32_t k = 0;  // entries handled so far
  for (uint32_t i = FileEntryCount; i-- > 0; ++k) {
    // An entry whose path does not fit, or whose folder is not anchored, is
    // left whole, and counts all the same.
    FileEntry* entry = FileEntries[i];
    entry->flags &= ~FILE_ENTRY_COUNTED_DOWN;
    if (EntryPath(entry))
      RemoveEntry(entry);
    else
      Note(entry->folder, entry->name, OUTCOME_UNUSABLE_PATH, 0);
    if (ProgressTotal) SetProgressPercent(100 * k / ProgressTotal);
  }
  ReleaseWay();
}

void GiveBackSharedCounts() {
  if (!RunLeftSomething) return;
  HKEY key = OpenSharedCounts();
  for (uint32_t i = 0; i < FileEntryCount; ++i) {
    const FileEntry* entry = FileEntries[i];
    if (!(entry->flags & FILE_ENTRY_COUNTED_DOWN) || !EntryPath(entry)) continue;
    SharedCount shared;
    LONG r = key ? shared.Read(key) : ERROR_ACCESS_DENIED;
    ++shared.count;
    if (r == ERROR_SUCCESS) r = shared.Write(key);
    if (r == ERROR_SUCCESS)
      Note(nullptr, WorkPath, OUTCOME_COUNT_BACK, shared.count);
    else
      Note(nullptr, WorkPath, OUTCOME_FAILED, static_cast<DWORD>(r));
  }
  if (key) RegCloseKey(key);
}

int AskReadOnly(const WCHAR* path) {
  WCHAR* text = QuestionText(MESSAGE_READ_ONLY, path);
  if (!text) return IDNO;
  INT_PTR answer = kYesToAll;  // an empty message asks nothing
  if (text[0]) {
    answer = SystemApiTable.DialogBoxParam(InstanceHandle, MAKEINTRESOURCEW(kQuestionDialog),
                                           OwnerWindow, QuestionDialogProc,
                                           reinterpret_cast<LPARAM>(text));
    if (answer == -1) answer = IDNO;  // the dialog could not be shown
  }
  ReleaseBlock(&text);
  return static_cast<int>(answer);
}
