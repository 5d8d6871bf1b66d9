#pragma once
// Window utilities shared by the plug-in's windows and dialogs: cached fonts, dialog
// placement, template dialogs (modal confirmation, modeless wait box) and a diagnostic line.
#include <windows.h>

namespace vexa {

// Font for index 0 (common user-interface font), 1 (cursor-value readouts), 14 (trend
// windows with 5 to 8 traces) or 13 (9 or more traces). The fonts are created once, differ
// only in size and live for the whole process: callers never free them. Any other index
// gives the font of index 0.
HFONT WinAuxFont(int index);

// The installed face that shows Japanese texts ("" lets the font mapper choose one).
const char* WinAuxJapaneseFace();

// Centres the dialog on the work area of its monitor.
void CentreDialog(HWND dialog);

// Centres the dialog over its parent, kept inside the parent's work area. Without a
// parent the dialog is centred on the screen.
void PlaceOverParent(HWND dialog, HWND parent);

// Runs a modal dialog from a template of the given module, placed over the owner, and
// returns the id of the button that ended it (closing the window counts as IDCANCEL).
// Returns 0 or -1 when the dialog could not be created, which no caller mistakes for IDOK.
int RunTemplateDialog(HWND owner, HINSTANCE instance, int templateId);

// Creates and shows a modeless message window from a template of the given module, painted
// before the call returns (the caller usually works without pumping messages next). The
// window takes no input and ignores the system close command; the caller ends it with
// WM_CLOSE. Returns nullptr when the template cannot be created.
HWND ShowWaitBox(HWND owner, HINSTANCE instance, int templateId);

// Writes one diagnostic line to the debugger output.
void DiagnosticLine(const char* text);

}  // namespace vexa
