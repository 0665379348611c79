/*
 * Sorts the thread's last system error into three failure classes with one switch, so it must run
 * before another call overwrites that error.
 */
#include "removal/file_result.h"

int LastErrorClass() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return FILE_OP_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
      return FILE_OP_DENIED;
    // Sharing violations land here, not under denied, and so does error 0: callers must rule out
    // success first.
    default:
      return FILE_OP_FAILED;
  }
}
