// The host binding of folder resolution (ResolveFolder) for the fuzz targets:
// fixed answers, as one of three machines would give them.
#pragma once

enum class FolderMachine {
  kShort,  // the usual folders, one with a trailing backslash, one a drive root,
           // the documents folder not resolved
  kLong,   // every folder 259 characters long, the longest a buffer holds
  kNone,   // no folder resolves
};

extern FolderMachine HostFolderMachine;
