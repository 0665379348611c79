// The hidden window that owns every message box and dialog; null until it is
// created.
#pragma once

#include "platform/win.h"

extern HWND OwnerWindow;

// Window frames keep the visual theme, controls are drawn classic; nothing
// without the theme library's entry.
void UseClassicControls();

// Registers the owner window's class "QueltClass" (icon 800, arrow cursor, no
// background). Returns the class atom, 0 on failure.
ATOM RegisterOwnerClass();

// Ignores WM_CLOSE (only the run closes the window) and posts the quit message
// when the window is destroyed; everything else, that message included, goes
// to the default procedure.
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the owner window, 320 x 200, centred on the screen, never shown,
// with message 0 as its caption. 1 when it exists, else 0.
int CreateOwnerWindow();

// Destroys the owner window and dispatches what is left in the queue up to the
// quit message its destruction posts; a window that is gone already posts
// none, and nothing is waited for.
void DestroyOwnerWindow();
