#pragma once
// Window utilities shared by the plug-in's windows and dialogs: cached fonts, dialog
// placement, template dialogs (modal confirmation, modeless wait box), the save-file dialog,
// clipboard placement and a diagnostic line.
#include <windows.h>

#include <string>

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

// The system save-file dialog, starting at `remembered` (inside its folder, which must still
// exist) when that holds a path of 7 characters or more. `flags` are added to OFN_HIDEREADONLY |
// OFN_EXPLORER; `filter` is a list of zero-terminated pairs. False when the user cancelled; on
// success `chosen` holds the path.
bool AskSavePath(HWND owner, const char* remembered, const char* title, const char* filter, const char* ext,
                 DWORD flags, std::string& chosen);

// A movable global block holding `text` and a terminating zero, or null.
HGLOBAL GlobalText(const std::string& text);

// Puts `data` (a global block, or an enhanced metafile for CF_ENHMETAFILE) on the clipboard,
// which then owns it; when it cannot be placed it is freed. Null data does nothing.
void PutOnClipboard(HWND owner, UINT format, HANDLE data);

// Writes one diagnostic line to the debugger output.
void DiagnosticLine(const char* text);

}  // namespace vexa
