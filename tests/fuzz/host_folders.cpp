/*
 * Answers folder lookups from fixed data instead of the host's own folders. Each call reads
 * HostFolderMachine afresh and either refuses, fills the buffer to its limit or searches
 * kShortAnswers. A return of 1 means a terminated path was written; on 0 the buffer is untouched.
 */
#include "tests/fuzz/host_folders.h"

#include "base/process_state.h"
#include "paths/special_folders.h"

FolderMachine HostFolderMachine = FolderMachine::kShort;

namespace {

struct Answer {
  FolderId folder;
  const char* path;  // null: not resolved
};

const Answer kShortAnswers[] = {
    {FOLDER_WINDOWS, "C:\\WINDOWS"},
    {FOLDER_SYSTEM, "C:\\WINDOWS\\system32"},
    {FOLDER_TEMP, "C:\\TEMP\\"},
    {FOLDER_PROGRAM_FILES, "C:\\Program Files"},
    {FOLDER_COMMON_FILES, "C:\\Program Files\\Common Files"},
    {FOLDER_ALL_USERS, "D:\\"},
    {CSIDL_PERSONAL, nullptr},
    {CSIDL_APPDATA, "C:\\Documents and Settings\\User1\\Application Data"},
};

}  // namespace

int ResolveFolder(WCHAR* buffer, FolderId folder) {
  switch (HostFolderMachine) {
    case FolderMachine::kNone:
      return 0;
    case FolderMachine::kLong: {
      // "C:\" and letters up to 259 characters; every other folder ends in a
      // backslash.
      int n = 0;
      for (const char* p = "C:\\"; *p; ++p) buffer[n++] = *p;
      while (n < kPathCapacity - 1) buffer[n++] = static_cast<WCHAR>('a' + folder % 26);
      // Overwrites the last letter instead of appending, so the length stays 259 and the
      // terminator still fits: id 5 gives a run of 'f' ending in a backslash.
      if (folder % 2) buffer[n - 1] = '\\';
      buffer[n] = 0;
      return 1;
    }
    case FolderMachine::kShort:
      break;
  }
  // Stands for a folder the table does not list; a listed null replaces it and so still fails
  // below.
  const char* path = "C:\\Folder";
  for (const Answer& answer : kShortAnswers)
    if (answer.folder == folder) path = answer.path;
  if (!path) return 0;
  int n = 0;
  for (; path[n]; ++n) buffer[n] = static_cast<WCHAR>(path[n]);
  buffer[n] = 0;
  return 1;
}
