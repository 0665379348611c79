// The pre-uninstall command the payload's settings name, and the closing page.
#pragma once

#include "platform/wide.h"

// Turns the settings' command into a program and its arguments and runs it:
// a command that begins with a #Name# macro is expanded, any other is taken
// relative to the uninstaller's folder. A quoted program may carry arguments;
// an unquoted command is one program path, spaces included. Waits when the
// settings ask for it. Nothing is run when there is no command, when the
// expansion cannot be allocated, or when the command does not fit its buffer.
void RunPreUninstallCommand();

// Starts "program" [arguments] with the program's folder as its current
// folder; the caller's current folder is back in place on return. With wait,
// returns only after the program has ended (its process handle is signalled),
// pumping messages every 200 ms meanwhile; in a run nobody watches
// (Unattended), after the settings' command time-out at most: the program is
// left running, and the run is marked as one that left something, with the
// end reason "command did not end". 1 when the program was started, 0 when it
// was not or the command line or path does not fit.
int RunProgram(const WCHAR* program, const WCHAR* arguments, bool wait);

// Opens a web address (with no working folder) or a file (with its folder as
// the working folder) with the verb "open". A text that does not fit 260
// characters is not opened.
void OpenPage(const WCHAR* page);
