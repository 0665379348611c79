#include "driver/pre_uninstall.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "payload/tables.h"
#include "paths/macros.h"
#include "paths/path_text.h"
#include "platform/system_api.h"
#include "removal/run_log.h"
#include "ui/progress.h"

namespace {

constexpr unsigned kCommandCapacity = 528;  // the quoted program, a space, the arguments
constexpr unsigned kFolderCapacity = 528;   // the saved current folder, then the program's
constexpr DWORD kWaitPause = 200;

// A zero-filled buffer of n characters, from a single plain attempt.
WCHAR* TextBuffer(unsigned n) {
  WCHAR* buffer = nullptr;
  if (!AllocateBlockOnce(n * sizeof(WCHAR), &buffer)) return nullptr;
  ZeroMemory(buffer, n * sizeof(WCHAR));
  return buffer;
}

const WCHAR* SkipSpaces(const WCHAR* text) {
  while (*text == ' ') ++text;
  return text;
}

// Splits a command line in place: a quoted program (spaces inside the quotes
// trimmed) and the arguments after it, or the whole line as the program.
void SplitCommand(WCHAR* line, const WCHAR** program, const WCHAR** arguments) {
  *program = line;
  *arguments = L"";
  if (line[0] != '"') return;
  WCHAR* start = const_cast<WCHAR*>(SkipSpaces(line + 1));
  WCHAR* close = start;
  while (*close && *close != '"') ++close;
  if (!*close) return;  // no closing quote: the whole line is the program
  WCHAR* end = close;
  while (end > start && end[-1] == ' ') --end;
  *end = 0;
  *program = start;
  *arguments = SkipSpaces(close + 1);
}

}  // namespace

void RunPreUninstallCommand() {
  const WCHAR* command = SettingsCommand();
  if (!command) return;
  const WCHAR* rest = command;
  if (*rest == '"') ++rest;
  rest = SkipSpaces(rest);
  const unsigned at = static_cast<unsigned>(rest - command);

  WCHAR* expansion = nullptr;
  WCHAR* line = nullptr;
  if (*rest == '#') {
    unsigned n = ExpandPathMacros(nullptr, command, kExpansionCapacity);
    // No memory for the expansion: the command is skipped rather than run
    // with its macros unexpanded.
    if (!AllocateBlockOnce((n + 1) * sizeof(WCHAR), &expansion)) return;
    ExpandPathMacros(expansion, command, n + 1);
    if (!expansion[0]) {  // too long to expand
      ReleaseBlock(&expansion);
      return;
    }
    if (expansion[at] == '#' && TextLength(expansion) == TextLength(command))
      ReleaseBlock(&expansion);  // nothing was replaced
    else
      line = expansion;
  }
  if (!line) {
    // Relative to the uninstaller's folder; a command that does not fit the
    // path buffer is not run.
    unsigned used = 0;
    WorkPath[0] = 0;
    if (command[0] == '"') AppendText(WorkPath, kPathCapacity, &used, L"\"");
    if (!AppendText(WorkPath, kPathCapacity, &used, InstallDir)) return;
    AddTrailingBackslash(WorkPath);
    used = TextLength(WorkPath);
    if (!AppendText(WorkPath, kPathCapacity, &used, rest)) return;
    line = WorkPath;
  }
  const WCHAR* program;
  const WCHAR* arguments;
  SplitCommand(line, &program, &arguments);
  RunProgram(program, arguments, (SettingsFlags() & SETTINGS_WAIT_FOR_COMMAND) != 0);
  if (expansion) ReleaseBlock(&expansion);
}

int RunProgram(const WCHAR* program, const WCHAR* arguments, bool wait) {
  WCHAR* commandLine = TextBuffer(kCommandCapacity);
  if (!commandLine) return 0;
  WCHAR* folders = TextBuffer(kFolderCapacity);
  if (!folders) {
    ReleaseBlock(&commandLine);
    return 0;
  }
  int started = 0;
  unsigned used = 0;
  bool fits = AppendText(commandLine, kCommandCapacity, &used, L"\"") &&
              AppendText(commandLine, kCommandCapacity, &used, program) &&
              AppendText(commandLine, kCommandCapacity, &used, L"\"") &&
              (!arguments[0] || (AppendText(commandLine, kCommandCapacity, &used, L" ") &&
                                 AppendText(commandLine, kCommandCapacity, &used, arguments)));
  WCHAR* saved = folders;
  WCHAR* own = folders + kPathCapacity;
  unsigned ownUsed = 0;
  if (fits && AppendText(own, kFolderCapacity - kPathCapacity, &ownUsed, program)) {
    GetCurrentDir(saved);
    // The program runs in its own folder.
    if (CutAtLastBackslash(own)) SetCurrentDir(own);

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    const BOOL made = SystemApiTable.CreateProcess(nullptr, commandLine, nullptr, nullptr, TRUE,
                                                   NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                                                   &startup, &process);
    // The program only: arguments may hold what the log must not keep.
    Note(nullptr, program, made ? OUTCOME_STARTED : OUTCOME_NOT_STARTED, GetLastError());
    if (made) {
      if (wait) {
        HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // IDC_WAIT
        // The handle tells the end, whatever the exit code (259 included). A
        // run nobody watches waits no longer than the settings' limit, and
        // then ends as one that removed nothing; the program runs on.
        for (DWORD waited = 0; WaitForSingleObject(process.hProcess, kWaitPause) == WAIT_TIMEOUT;
             waited += kWaitPause) {
          if (Unattended && waited >= SettingsCommandTimeout() * 1000) {
            EndReason = L"command did not end";
            RunLeftSomething = true;
            break;
          }
          PumpMessages();
        }
        SetCursor(previous);
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      started = 1;
    }
    SetCurrentDir(saved);
  }
  ReleaseBlock(&folders);
  ReleaseBlock(&commandLine);
  return started;
}

void OpenPage(const WCHAR* page) {
  unsigned n = TextLength(page);
  if (n >= static_cast<unsigned>(kPathCapacity)) return;
  WCHAR* copy = TextBuffer(kPathCapacity);
  if (!copy) return;
  CopyText(copy, page, n);
  const WCHAR* folder = nullptr;
  bool web = (n >= 7 && EqualFoldAscii(page, L"http://", 7)) ||
             (n >= 8 && EqualFoldAscii(page, L"https://", 8));
  if (!web && CutAtLastBackslash(copy)) folder = copy;
  SystemApiTable.ShellExecute(nullptr, L"open", page, nullptr, folder, SW_SHOW);
  ReleaseBlock(&copy);
}
