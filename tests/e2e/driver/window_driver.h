// Driving another process's windows as a user would: start the uninstaller,
// find its dialogs, read their texts, press their buttons and keys, wait for
// its exit code. Every wait has a deadline; nothing waits on a fixed sleep.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// How long anything the uninstaller should do soon may take under Wine on a
// busy machine, and how often the state is looked at meanwhile.
constexpr DWORD kDeadlineMs = 30000;
constexpr DWORD kPollMs = 20;

// The uninstaller's dialogs, told apart by their controls.
enum class DialogKind {
  kMessageBox,  // a system message box: static text 0xFFFF
  kQuestion,    // the read-only question, template 109: buttons 1001 and 1002
  kProgress,    // the progress dialog, template 110: progress bar 1009
  kOther,
};
DialogKind KindOf(HWND dialog);
const char* KindName(DialogKind kind);

// One uninstaller process, started with CreateProcessW. A process still
// running when the object goes is ended, so a failing test leaves none behind.
class UninstallerProcess {
 public:
  static constexpr DWORD kNoExit = 0xDEADBEEF;  // Wait: the process did not end in time

  UninstallerProcess(const std::wstring& exe, const std::wstring& arguments);
  ~UninstallerProcess();
  UninstallerProcess(const UninstallerProcess&) = delete;
  UninstallerProcess& operator=(const UninstallerProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD start_error() const { return startError_; }
  bool Running() const;
  // The exit code, or kNoExit when the process is still running after ms.
  DWORD Wait(DWORD ms = kDeadlineMs);

  // The process's visible top-level dialogs (window class #32770).
  std::vector<HWND> Dialogs() const;
  // Polls for a visible dialog of the kind; null when none appeared within ms
  // or the process ended first.
  HWND WaitFor(DialogKind kind, DWORD ms = kDeadlineMs) const;
  DWORD thread_id() const { return threadId_; }
  HANDLE process() const { return process_; }

 private:
  HANDLE process_ = nullptr;
  DWORD processId_ = 0;
  DWORD threadId_ = 0;
  DWORD startError_ = 0;
};

// A window's text by WM_GETTEXT, which the window's thread answers when it
// next looks at its queue; empty when no answer came within ms.
std::wstring Text(HWND window, DWORD ms = kDeadlineMs);
bool TryText(HWND window, DWORD ms, std::wstring* text);
std::wstring ItemText(HWND dialog, int id);
// The text of a message box (its static control 0xFFFF).
std::wstring MessageBoxText(HWND box);
// A top-level window's caption, read without involving its thread.
std::wstring Caption(HWND window);

// Input, posted to the dialog's thread as the system would deliver it.
bool Click(HWND dialog, int buttonId);  // BM_CLICK on the button
void PressKey(HWND dialog, UINT key);   // WM_KEYDOWN/WM_KEYUP to the focused control
void PressAltF4(HWND dialog);           // WM_SYSKEYDOWN F4 with Alt held
void PressCloseBox(HWND dialog);        // WM_SYSCOMMAND SC_CLOSE, as the close box sends

// Waits until the window is destroyed.
bool WaitGone(HWND window, DWORD ms = kDeadlineMs);
// Presses the button and waits until the dialog is gone.
bool Answer(HWND dialog, int buttonId);

// Screen x of a control's left edge.
int ScreenLeft(HWND dialog, int id);

// A dialog seen during a run: its kind and its text (a box's or question's
// text, another dialog's caption).
struct SeenDialog {
  DialogKind kind;
  std::wstring text;
};
std::string Describe(const std::vector<SeenDialog>& seen);

// Polls the process until it ends, handing each dialog that appears to
// `answer` once. `answer` presses what the user would, or returns false for a
// dialog that should not be there: the process is then ended. Returns the exit
// code (kNoExit when it had to be ended or did not end within ms).
DWORD DriveToEnd(UninstallerProcess& run, std::vector<SeenDialog>* seen,
                 const std::function<bool(HWND, DialogKind)>& answer, DWORD ms = kDeadlineMs);

// Polls until the file is present (or gone), at most ms; whether it came to be.
bool WaitForFile(const std::wstring& path, bool present, DWORD ms);

// A run that must end with no window at all.
DWORD RunWithoutWindows(UninstallerProcess& run, std::vector<SeenDialog>* seen);

}  // namespace e2e
