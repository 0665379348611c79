// The clean-up mode: a temporary copy of the uninstaller deletes the file named
// by option D (the uninstaller that started it) and then that file's folder
// when it is empty.
#pragma once

// Deletes WorkPath's file, trying 12 times one second apart while the first
// process may still hold it, then removes its folder if empty and not
// protected. An empty WorkPath (a value that did not fit) deletes nothing.
// Returns 0.
int RunCleanUp();
