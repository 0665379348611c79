// Results of the file operations of every removal phase, and the class of a
// system error they report.
#pragma once

#include "platform/wide.h"

constexpr int FILE_OP_OK = 0;
constexpr int FILE_OP_DENIED = 1;     // access class; or a read-only file asked for writing
constexpr int FILE_OP_NOT_FOUND = 2;  // not-found class
constexpr int FILE_OP_INVALID = 3;    // a null path, or unknown mode bits
constexpr int FILE_OP_FAILED = 4;     // any other failure

// The error a removal refused for a link on its way leaves as the last error.
constexpr DWORD kLinkRefused = 1921;  // ERROR_CANT_RESOLVE_FILENAME

// The class of the thread's last system error: FILE_OP_NOT_FOUND,
// FILE_OP_DENIED or FILE_OP_FAILED.
int LastErrorClass();
