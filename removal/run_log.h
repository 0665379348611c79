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
  OUTCOME_OWN_LOG,        // "kept: run log": the file this log is written to
  OUTCOME_RUN_INCOMPLETE, // "kept: run incomplete": the uninstall entry of a run that left something
  OUTCOME_KEPT_READ_ONLY, // "kept: read-only": a folder tree keeps its read-only files
  OUTCOME_UNREGISTRATION_SKIPPED,  // "skipped: unregistration from a folder users can change"
  OUTCOME_STILL_COUNTED,  // "kept: shared, count <n>"
  OUTCOME_COUNT_BACK,     // "kept: run incomplete, count <n>": a shared count given back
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
// Why a run ended with -1 or 1602, for the log's last line; null for none.
// kEndInUse is followed by the path in WorkPath: the file the user gave up on.
extern const WCHAR* EndReason;
extern const WCHAR kEndInUse[];

// Notes what became of `what` (after prefix and a backslash, when there is a
// prefix: a registry root's name, or the folder a name is in); detail is the
// number the outcome's text ends with.
void Note(const WCHAR* prefix, const WCHAR* what, int outcome, DWORD detail);
// The outcome of a system error: none, not found, a folder not empty, a link
// refused, a path that does not fit or names a device, or a failure.
void NoteError(const WCHAR* prefix, const WCHAR* what, DWORD error);
// Notes a removal's FILE_OP_* result by the last error it left; returns it.
int NoteRemoval(const WCHAR* path, int result);

// Opens the log (option L): its environment variables expanded, an absolute
// path with no link on the way that the removal rule refuses; a new file or an
// existing plain file with no other name, opened as itself, checked through
// its handle and only then emptied; from then on every line goes through that
// handle. A log that cannot be trusted is no log; the first one named counts.
void OpenRunLog(const WCHAR* path);
// Whether path (full, long form) names the run's own log: it is never removed
// and never counted as left.
bool IsRunLog(const WCHAR* path);
// Whether folder (full, long form, no trailing backslash) holds the run's
// log: it is held while the log is open, and not removed.
bool IsRunLogFolder(const WCHAR* folder);
// Ends the log with the reason and the exit code, and closes it.
void CloseRunLog(int code);
