// Trailing backslash helpers shared by every subsystem that builds paths.
#pragma once

#include "platform/wide.h"

// Appends one backslash to a non-empty path that does not end in one (the
// caller's buffer has room). Returns the length before the call.
int AddTrailingBackslash(WCHAR* path);
// Removes one trailing backslash from a path longer than 3 characters; a drive
// root such as C:\ keeps its own. Returns the length before the call.
int RemoveTrailingBackslash(WCHAR* path);
