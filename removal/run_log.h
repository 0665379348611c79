// What became of each thing the run set out to remove (and of the command it
// ran): a failure makes the run end with 1603, and with option L every outcome
// is a line of the log, written as it happens.
#pragma once

#include "platform/wide.h"
#include "removal/file_result.h"

// Outcomes, by their log texts. The ones from OUTCOME_STILL_COUNTED to
// OUTCOME_FAILED end with a number; the ones from OUTCOME_FAILED on are
// failures: something the run set out to remove is still there.
enum Outcome {
  OUTCOME_REMOVED,        // "removed"
  OUTCOME_ABSENT,         // "absent": gone already
  OUTCOME_NOT_EMPTY,      // "kept: not empty": a folder that holds other files
  OUTCOME_PROTECTED,      // "kept: protected"
  OUTCOME_KEPT_LINK,      // "kept: link": a link inside a folder tree is passed by
  OUTCOME_READ_ONLY_NO,   // "kept: read-only, answered No"
  OUTCOME_SHARED_NO,      // "kept: shared, answered No"
  OUTCOME_STARTED,        // "started": the pre-uninstall command
  OUTCOME_RUNNING,        // "kept: running uninstaller": its own file, which the self-removal takes
  OUTCOME_RUN_INCOMPLETE, // "kept: run incomplete": the uninstall entry of a run that left something
  OUTCOME_STILL_COUNTED,  // "kept: shared, count <n>"
  OUTCOME_NOT_STARTED,    // "not started: error <n>"
  OUTCOME_EXIT_CODE,      // "exit code <n>": the log's last line
  OUTCOME_FAILED,         // "failed: error <n>"
  OUTCOME_IN_USE,         // "kept: in use"
  OUTCOME_UNUSABLE_PATH,  // "skipped: unusable path": it does not fit, is not anchored, or names a device
  OUTCOME_LINK,           // "refused: link": a link on the way that the rule does not follow
  OUTCOME_TOOL_ENDED,     // "failed: registration tool ended": the COM server's file stays
};

extern const char* LogPhase;   // the phase the lines belong to
extern bool RunLeftSomething;  // a failure was noted

// Notes what became of `what` (after prefix and a backslash, when there is a
// prefix: a registry root's name, or the folder a name is in); detail is the
// number the outcome's text ends with.
void Note(const WCHAR* prefix, const WCHAR* what, int outcome, DWORD detail);
// The outcome of a system error: none, not found, a folder not empty, a link
// refused, a path that does not fit or names a device, or a failure.
void NoteError(const WCHAR* prefix, const WCHAR* what, DWORD error);
// Notes a removal's FILE_OP_* result by the last error it left; returns it.
int NoteRemoval(const WCHAR* path, int result);

// Opens the log (option L): an absolute path, written as a new file, never
// through a link. A log that cannot be opened is no log.
void OpenRunLog(const WCHAR* path);
// Ends the log with the exit code and closes it.
void CloseRunLog(int code);
