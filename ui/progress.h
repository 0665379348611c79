// Progress of the removal phases, and the message pump that keeps the windows
// answering while the work runs on the program's one thread.
#pragma once

#include <stdint.h>

#include "platform/win.h"

extern HWND ProgressDialog;  // null when there is none (quiet mode)
extern HWND ProgressBar;     // control 1009 of ProgressDialog, or null
// R + 2F + I when the progress dialog was made, else 0; the phases report no
// progress while it is 0.
extern uint32_t ProgressTotal;

// Dispatches every message that is waiting, and returns as soon as the queue is
// empty or cannot be read. A quit message is dropped; messages of the progress
// dialog go through IsDialogMessage.
void PumpMessages();

// Waits until the object (a process) is signalled, at most bound milliseconds,
// pumping this thread's messages meanwhile: a program that sends to this
// thread's windows while it runs (a broadcast from a server's unregistration,
// say) is answered instead of waiting for us while we wait for it. True when
// the object was signalled.
bool WaitPumpingMessages(HANDLE object, DWORD bound);

// Pumps when at least 100 ms have passed since it last did: for long work that
// reports no progress of its own (a folder tree's walk), so that the windows
// keep answering.
void PumpNowAndThen();

// Shows percent (capped at 100) on the bar and pumps; a percent not above the
// last one shown leaves the bar (it never goes back) and only pumps when 100 ms
// have passed since the last pump. The last percent starts at 0.
void SetProgressPercent(uint32_t percent);

// The last percent shown back to 0, for a new run (and for tests).
void ResetProgressPercent();

// The procedure of progress dialog 110: the caption is message 0; every
// command is consumed, so nothing closes the dialog but its owner.
INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
