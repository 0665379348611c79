#include "paths/protected_folders.h"

#include "base/process_state.h"
#include "base/backslash.h"
#include "paths/path_text.h"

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

// A resolved folder in the two forms an input is compared with: as the
// trailing-backslash routines leave it for an input without and with one.
struct ResolvedFolder {
  unsigned bareLength, slashedLength;
  WCHAR bare[kPathCapacity];
  WCHAR slashed[kPathCapacity + 1];
};

ResolvedFolder Resolved[kListed];
int ResolvedCount = -1;  // -1 until the list is resolved

void ResolveList() {
  ResolvedCount = 0;
  for (int i = 0; i < kListed; ++i) {
    ResolvedFolder& f = Resolved[ResolvedCount];
    if (!ResolveFolder(f.bare, ProtectedFolderList[i])) continue;
    CopyText(f.slashed, f.bare, TextLength(f.bare));
    AddTrailingBackslash(f.slashed);
    RemoveTrailingBackslash(f.bare);
    f.bareLength = TextLength(f.bare);
    f.slashedLength = TextLength(f.slashed);
    ++ResolvedCount;
  }
}

}  // namespace

void ForgetProtectedFolders() { ResolvedCount = -1; }

int IsProtectedFolder(const WCHAR* path) {
  unsigned n = TextLength(path);
  if (n <= 3) return 1;
  if (ResolvedCount < 0) ResolveList();
  bool slashed = path[n - 1] == '\\';
  for (int i = 0; i < ResolvedCount; ++i) {
    const ResolvedFolder& f = Resolved[i];
    if (slashed ? f.slashedLength == n && EqualFoldAscii(f.slashed, path, n)
                : f.bareLength == n && EqualFoldAscii(f.bare, path, n))
      return 1;
  }
  return 0;
}
