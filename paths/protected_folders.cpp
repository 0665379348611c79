#include "paths/protected_folders.h"

#include "base/process_state.h"
#include "base/allocation.h"
#include "base/backslash.h"
#include "paths/path_text.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"

const FolderId ProtectedFolderList[] = {
    FOLDER_WINDOWS,
    FOLDER_SYSTEM,
    FOLDER_TEMP,
    FOLDER_PROGRAM_FILES,
    FOLDER_COMMON_FILES,
    FOLDER_ALL_USERS,
    FOLDER_QUICK_LAUNCH,
    FOLDER_COMMON_QUICK_LAUNCH,
    CSIDL_DESKTOP,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_FONTS,
    CSIDL_PROGRAMS,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU,
    CSIDL_STARTUP,
    CSIDL_COMMON_STARTUP,
    CSIDL_APPDATA,
    CSIDL_COMMON_APPDATA,
    CSIDL_LOCAL_APPDATA,
    CSIDL_COMMON_DOCUMENTS,
    CSIDL_PERSONAL,
    CSIDL_PROFILE,
    0xFFFFFFFF,
};

namespace {

constexpr int kListed = sizeof(ProtectedFolderList) / sizeof(ProtectedFolderList[0]) - 1;
// The first folders of the list, which every system has: Windows, system, temporary.
constexpr int kOnEverySystem = 3;

// A resolved folder in the two forms an input is compared with: as the
// trailing-backslash routines leave it for an input without and with one.
struct ResolvedFolder {
  unsigned bareLength, slashedLength;
  WCHAR bare[kPathCapacity];
  WCHAR slashed[kPathCapacity + 1];
};

// Kept on the heap from the first question to ForgetProtectedFolders: some
// 30 KB that a static array would add to the program file.
ResolvedFolder* Resolved = nullptr;
int ResolvedCount = -1;  // -1 until the list is resolved

// An object's identity: its volume's serial number and its file id (128 bits
// where the system has them, else 64), and whether it is a protected folder
// or one above one.
struct Identity {
  ULONGLONG volume;
  BYTE id[16];
  bool above;
};
constexpr int kMostIdentities = 512;
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
Identity* Known = nullptr;
int KnownCount = 0;
unsigned DeepestProtected = 0;  // the most names below the drive root of a resolved folder

// The names below the drive root of a full path: its backslashes, a trailing
// one aside.
unsigned Depth(const WCHAR* path) {
  unsigned depth = 0;
  for (; *path; ++path)
    if (*path == '\\' && path[1]) ++depth;
  return depth;
}

bool ReadIdentity(HANDLE object, Identity* identity) {
  ZeroMemory(identity, sizeof *identity);
  // FILE_ID_INFO (Windows 8 on): the volume's 64-bit serial, a 128-bit id.
  struct {
    ULONGLONG volume;
    BYTE id[16];
  } info;
  if (SystemGetFileInformationByHandleEx(object, kFileIdInfo, &info, sizeof info)) {
    identity->volume = info.volume;
    CopyMemory(identity->id, info.id, sizeof info.id);
    return true;
  }
  BY_HANDLE_FILE_INFORMATION by;
  if (!GetFileInformationByHandle(object, &by)) return false;
  identity->volume = by.dwVolumeSerialNumber;
  CopyMemory(identity->id, &by.nFileIndexHigh, 2 * sizeof(DWORD));
  return true;
}

// Keeps the identity of the folder the first n characters of path name (the
// whole path, or above it).
void KeepIdentity(WCHAR* path, unsigned n, bool above) {
  if (KnownCount >= kMostIdentities) return;
  const WCHAR c = path[n];
  path[n] = 0;
  HANDLE folder = SystemApiTable.CreateFile(path, FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  path[n] = c;
  if (folder == INVALID_HANDLE_VALUE) return;
  Identity& known = Known[KnownCount];
  if (ReadIdentity(folder, &known)) {
    known.above = above;
    ++KnownCount;
  }
  CloseHandle(folder);
}

// Keeps the identities of a resolved folder and of every folder above it.
void KeepIdentities(ResolvedFolder& f) {
  if (!Known) return;
  for (unsigned i = 3; i < f.slashedLength; ++i)
    if (f.slashed[i - 1] == '\\') KeepIdentity(f.slashed, i, true);
  KeepIdentity(f.bare, f.bareLength, false);
}

void ResolveList();

// 1 for a protected folder, 2 for one above a protected folder (both bits can
// be set); 3 while the folders cannot be resolved: then every folder stays.
int IdentityKind(HANDLE folder) {
  if (ResolvedCount < 0) ResolveList();
  if (ResolvedCount < 0) return 3;
  Identity identity;
  if (!ReadIdentity(folder, &identity)) return 0;
  int kind = 0;
  for (int i = 0; i < KnownCount; ++i) {
    const Identity& k = Known[i];
    bool same = k.volume == identity.volume;
    for (unsigned b = 0; same && b < sizeof k.id; ++b) same = k.id[b] == identity.id[b];
    if (same) kind |= k.above ? 2 : 1;
  }
  return kind;
}

// Keeps the folder just resolved into the next free place.
void KeepOne() {
  ResolvedFolder& f = Resolved[ResolvedCount];
  CopyText(f.slashed, f.bare, TextLength(f.bare));
  AddTrailingBackslash(f.slashed);
  RemoveTrailingBackslash(f.bare);
  f.bareLength = TextLength(f.bare);
  f.slashedLength = TextLength(f.slashed);
  if (Depth(f.bare) > DeepestProtected) DeepestProtected = Depth(f.bare);
  KeepIdentities(f);
  ++ResolvedCount;
}

// Keeps the folder just resolved and, when the system gave it in a short
// form, its long form as well: the removal phases ask about folders as the
// system names them, which is the long form.
void Keep() {
  KeepOne();
  const WCHAR* resolved = Resolved[ResolvedCount - 1].bare;
  WCHAR* longForm = Resolved[ResolvedCount].bare;
  DWORD n = SystemApiTable.GetLongPathName(resolved, longForm, kPathCapacity);
  if (n > 0 && n < static_cast<DWORD>(kPathCapacity) && !EqualFoldAscii(resolved, longForm))
    KeepOne();
}

// The listed folders and, on 64-bit Windows, those of the other view. A folder
// that cannot be resolved is left out: an empty text would match nothing but
// the empty path, which is protected anyway. The Windows, system and temporary
// folders exist on every system, so one of them that the system cannot name
// is a fault: the list stays unresolved and every folder stays.
void ResolveList() {
  if (!AllocateBlock(sizeof(ResolvedFolder) * 2 * (kListed + kOtherViewFolders), &Resolved)) return;
  // The 9x family keeps the text rule alone: it has no file ids to compare.
  if (NtPlatform && !AllocateBlock(sizeof(Identity) * kMostIdentities, &Known)) {
    ReleaseBlock(&Resolved);
    return;
  }
  ResolvedCount = 0;
  for (int i = 0; i < kListed; ++i) {
    if (ResolveFolder(Resolved[ResolvedCount].bare, ProtectedFolderList[i])) {
      Keep();
    } else if (i < kOnEverySystem) {
      ForgetProtectedFolders();
      return;
    }
  }
  for (int i = 0; i < kOtherViewFolders; ++i)
    if (ResolveOtherViewFolder(Resolved[ResolvedCount].bare, i)) Keep();
}

}  // namespace

void ForgetProtectedFolders() {
  ReleaseBlock(&Resolved);
  ReleaseBlock(&Known);
  ResolvedCount = -1;
  KnownCount = 0;
}

int IsProtectedObject(HANDLE folder) { return IdentityKind(folder) & 1; }

int IsProtectedTreeObject(HANDLE folder) { return IdentityKind(folder) ? 1 : 0; }

int IsProtectedFolder(const WCHAR* path) {
  unsigned n = TextLength(path);
  if (n <= 3) return 1;
  if (ResolvedCount < 0) ResolveList();
  if (ResolvedCount < 0) return 1;  // not resolved (no memory, or a fault): every folder stays
  bool slashed = path[n - 1] == '\\';
  for (int i = 0; i < ResolvedCount; ++i) {
    const ResolvedFolder& f = Resolved[i];
    if (slashed ? f.slashedLength == n && EqualFoldAscii(f.slashed, path, n)
                : f.bareLength == n && EqualFoldAscii(f.bare, path, n))
      return 1;
  }
  return 0;
}

namespace {

// The folder as the system names it: its full form (".", "..", "/", doubled
// backslashes and relative paths resolved), then its long form where the
// folder exists. False when a form does not fit the buffer.
bool SystemName(const WCHAR* path, WCHAR* name) {
  WCHAR full[kPathCapacity];
  DWORD n = SystemApiTable.GetFullPathName(path, kPathCapacity, full, nullptr);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  n = SystemApiTable.GetLongPathName(full, name, kPathCapacity);
  if (n >= static_cast<DWORD>(kPathCapacity)) return false;
  if (n == 0) CopyText(name, full, TextLength(full));  // no long form: a missing folder
  return true;
}

}  // namespace

int IsProtectedFolderAsNamed(const WCHAR* path) {
  WCHAR name[kPathCapacity];
  if (IsProtectedFolder(path)) return 1;
  // A folder deeper than every protected folder is none of them, whatever its
  // long form (which has as many names as the full form): the long form, a
  // look at every folder on the way, is not needed.
  DWORD n = SystemApiTable.GetFullPathName(path, kPathCapacity, name, nullptr);
  if (n && n < static_cast<DWORD>(kPathCapacity) && name[1] == ':' && Depth(name) > DeepestProtected)
    return 0;
  return !SystemName(path, name) || IsProtectedFolder(name);
}

int IsProtectedTreeRoot(const WCHAR* path) {
  WCHAR name[kPathCapacity];
  if (IsProtectedFolder(path) || !SystemName(path, name) || IsProtectedFolder(name)) return 1;
  // An ancestor of a protected folder: walking it would empty all around it.
  RemoveTrailingBackslash(name);
  unsigned n = TextLength(name);
  for (int i = 0; i < ResolvedCount; ++i) {
    const ResolvedFolder& f = Resolved[i];
    if (f.bareLength > n && f.bare[n] == '\\' && EqualFoldAscii(f.bare, name, n)) return 1;
  }
  return 0;
}
