/*
 * Runs a program as a child process and operates its dialogs from outside with window messages,
 * polling for results. UninstallerProcess owns the process handle, and its id is what ties
 * top-level windows to that process. DriveToEnd joins the parts: it lists the dialogs, classifies
 * each with KindOf, reads its text, records it and passes it to the caller's callback until the
 * process ends. Clicks and keys are posted, so they return before the target has reacted; callers
 * must then wait on a window, a file or the process. No state is shared between calls beyond the
 * UninstallerProcess object.
 */
#include "tests/e2e/driver/window_driver.h"

#include <set>

#include "tests/unit/support/test_support.h"

namespace e2e {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;

struct DialogSearch {
  DWORD processId;
  std::vector<HWND>* found;
};

// Returning TRUE keeps EnumWindows going, so a skipped window does not end the search.
BOOL CALLBACK CollectDialog(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<DialogSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  // A longer class name is cut to 15 characters and so cannot equal the six-character dialog
  // class.
  wchar_t name[16];
  if (GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0)
    search->found->push_back(window);
  return TRUE;
}

// The control with the keyboard focus in the dialog's thread, when it is the
// dialog or one of its controls; the dialog otherwise.
HWND FocusIn(HWND dialog) {
  GUITHREADINFO info;
  ZeroMemory(&info, sizeof info);
  // GetGUIThreadInfo fails unless the size is set beforehand.
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus &&
      (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus)))
    return info.hwndFocus;
  return dialog;
}

// Builds the lParam of a key message: repeat count 1, scan code from bit 16, bit 29 for Alt, bits
// 30 and 31 for a release. F4 has scan code 0x3E, so Alt+F4 gives 0x203E0001 going down and
// 0xE03E0001 coming up.
LPARAM KeyData(UINT key, bool up, bool alt) {
  LPARAM data = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16);
  if (alt) data |= 1 << 29;
  if (up) data |= (1u << 30) | (1u << 31);
  return data;
}

}  // namespace

// The first match wins, so a dialog holding control 1009 counts as progress whatever else it
// contains.
DialogKind KindOf(HWND dialog) {
  if (GetDlgItem(dialog, 1009)) return DialogKind::kProgress;
  if (GetDlgItem(dialog, 1001) && GetDlgItem(dialog, 1002)) return DialogKind::kQuestion;
  if (GetDlgItem(dialog, kMessageBoxTextId)) return DialogKind::kMessageBox;
  return DialogKind::kOther;
}

const char* KindName(DialogKind kind) {
  switch (kind) {
    case DialogKind::kMessageBox: return "message box";
    case DialogKind::kQuestion: return "read-only question";
    case DialogKind::kProgress: return "progress dialog";
    default: return "other dialog";
  }
}

UninstallerProcess::UninstallerProcess(const std::wstring& exe, const std::wstring& arguments) {
  std::wstring line = L"\"" + exe + L"\"";
  if (!arguments.empty()) line += L" " + arguments;
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  // CreateProcessW may write into the command line, hence the mutable buffer. With no application
  // name given, the quotes keep a path with spaces in one piece.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    startError_ = GetLastError();
    return;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
}

UninstallerProcess::~UninstallerProcess() {
  if (!process_) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    // Termination is asynchronous; waiting lets the process really end before the handle is
    // closed.
    WaitForSingleObject(process_, kDeadlineMs);
  }
  CloseHandle(process_);
}

bool UninstallerProcess::Running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

DWORD UninstallerProcess::Wait(DWORD ms) {
  // A process that never started also yields kNoExit.
  if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return kNoExit;
  DWORD code = kNoExit;
  GetExitCodeProcess(process_, &code);
  return code;
}

std::vector<HWND> UninstallerProcess::Dialogs() const {
  std::vector<HWND> found;
  DialogSearch search = {processId_, &found};
  EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
  return found;
}

HWND UninstallerProcess::WaitFor(DialogKind kind, DWORD ms) const {
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND dialog : Dialogs())
      if (KindOf(dialog) == kind) return dialog;
    // Checked after the search, so even ms = 0 looks once. The unsigned difference survives the
    // tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (!Running() || GetTickCount() - start > ms) return nullptr;
    Sleep(kPollMs);
  }
}

// Leaves *text untouched on failure. The limit applies to each of the two messages, so a call can
// take up to twice ms.
bool TryText(HWND window, DWORD ms, std::wstring* text) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, ms, &length)) return false;
  // One extra place for the terminator, which WM_GETTEXT counts in its size but not in its result:
  // "Setup" needs 6 and reports 5.
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]),
                           SMTO_NORMAL, ms, &copied))
    return false;
  buffer.resize(copied);
  *text = buffer;
  return true;
}

std::wstring Text(HWND window, DWORD ms) {
  std::wstring text;
  return TryText(window, ms, &text) ? text : std::wstring();
}

std::wstring ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  // The marker tells a missing control from one with empty text.
  return item ? Text(item) : std::wstring(L"<no control>");
}

std::wstring MessageBoxText(HWND box) { return ItemText(box, kMessageBoxTextId); }

std::wstring Caption(HWND window) {
  wchar_t buffer[512];
  int n = GetWindowTextW(window, buffer, 512);
  return std::wstring(buffer, n > 0 ? n : 0);
}

// True means only that the click was queued, not that it was handled.
bool Click(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  return button && PostMessageW(button, BM_CLICK, 0, 0);
}

void PressKey(HWND dialog, UINT key) {
  // Looked up once, so both messages reach the same window even if the key press moves the focus.
  HWND target = FocusIn(dialog);
  PostMessageW(target, WM_KEYDOWN, key, KeyData(key, false, false));
  PostMessageW(target, WM_KEYUP, key, KeyData(key, true, false));
}

void PressAltF4(HWND dialog) {
  HWND target = FocusIn(dialog);
  PostMessageW(target, WM_SYSKEYDOWN, VK_F4, KeyData(VK_F4, false, true));
  PostMessageW(target, WM_SYSKEYUP, VK_F4, KeyData(VK_F4, true, true));
}

void PressCloseBox(HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool WaitGone(HWND window, DWORD ms) {
  DWORD start = GetTickCount();
  while (IsWindow(window)) {
    if (GetTickCount() - start > ms) return false;
    Sleep(kPollMs);
  }
  return true;
}

// A click that could not be posted returns false at once, without waiting.
bool Answer(HWND dialog, int buttonId) { return Click(dialog, buttonId) && WaitGone(dialog); }

int ScreenLeft(HWND dialog, int id) {
  RECT r = {};
  HWND item = GetDlgItem(dialog, id);
  if (!item || !GetWindowRect(item, &r)) return -1;
  return r.left;
}

std::string Describe(const std::vector<SeenDialog>& seen) {
  std::string out;
  for (const auto& dialog : seen)
    out += std::string(KindName(dialog.kind)) + " \"" + testing_support::Narrow(dialog.text) +
           "\"; ";
  return out.empty() ? "none" : out;
}

DWORD DriveToEnd(UninstallerProcess& run, std::vector<SeenDialog>* seen,
                 const std::function<bool(HWND, DialogKind)>& answer, DWORD ms) {
  std::set<HWND> handled;
  DWORD start = GetTickCount();
  while (run.Running() && GetTickCount() - start < ms) {
    for (HWND dialog : run.Dialogs()) {
      // insert reports false for a handle already present, so a dialog that stays open over
      // several polls is answered once.
      if (!handled.insert(dialog).second) continue;
      DialogKind kind = KindOf(dialog);
      std::wstring text = kind == DialogKind::kMessageBox ? MessageBoxText(dialog)
                          : kind == DialogKind::kQuestion ? ItemText(dialog, 1000)
                                                           : Caption(dialog);
      // Text is read and recorded before the callback, which may close the dialog; a rejected
      // dialog is therefore still listed in seen.
      seen->push_back({kind, text});
      // Returns with the process still running; the destructor of run ends it.
      if (!answer(dialog, kind)) return UninstallerProcess::kNoExit;
    }
    Sleep(kPollMs);
  }
  return run.Wait(0);
}

bool WaitForFile(const std::wstring& path, bool present, DWORD ms) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(kPollMs))
    if (testing_support::FileExists(path) == present) return true;
  // A last look catches a change made during the final sleep, and gives ms = 0 one check.
  return testing_support::FileExists(path) == present;
}

DWORD RunWithoutWindows(UninstallerProcess& run, std::vector<SeenDialog>* seen) {
  // The callback rejects whatever appears, so the first dialog stops the run with kNoExit.
  return DriveToEnd(run, seen, [](HWND, DialogKind) { return false; });
}

}  // namespace e2e
