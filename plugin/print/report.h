#pragma once
// The one-page report of the Report command: print preview, printing and the metafile copy.
#include <windows.h>

#include "engine/model/plugin_state.h"

namespace vexa {

struct PrintPage;

// Command 1025: the preview of the report page, from which the user prints, copies the page as a
// metafile or changes the printer setup. Without a printer (or when the preview page cannot be
// made) a message box says so.
void ShowReportPreview(HWND window, PluginState& s);

// Draws the report page into dc: header items, free layout items, then every trace's trend
// drawn by its trend window (message 1166) into its rectangle of the trend area.
void DrawReportPage(HDC dc, PrintPage* page, PluginState& s, const RECT& pageRect);

// The page rectangle of a page object: (left margin, top margin, width - right, height - bottom).
RECT ReportPageRectOf(const PrintPage* page);

}  // namespace vexa
