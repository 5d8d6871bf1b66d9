#pragma once
// The one-page report as plain data: which header items print where and with what text, how the
// trend area is cut into one rectangle per trace, how position keys and free layout items are
// read, and how the preview dialog is sized. The Win32 side (plugin/print/) only draws this.
//
// Position keys (sections PRINTCOND0 portrait, PRINTCOND1 landscape) hold integers separated by
// commas or blanks, e.g. "PrgNamePos=40,20" or "TrendPos=0,150,1000,1000". They are thousandths
// of the page rectangle (the page inside its margins): x in thousandths of its width from its
// left edge, y in thousandths of its height from its top edge. The same key therefore lands on
// the same place of the preview bitmap, the printed page and the metafile copy, whatever their
// resolution. A text position is the top-left corner of the text.
//
// Free layout items (sections PRINTFREE0 / PRINTFREE1), keys numbered 1 to kMaxFreeItems, gaps
// allowed, same units:
//   TextN=x,y,font,text        text at (x, y) in page font `font` (0, 1, 5 or 6); the text is
//                              everything after the third comma, commas included
//   LineN=x1,y1,x2,y2          a black line
//   BoxN=left,top,right,bottom a black outlined rectangle (not filled)
//   BitmapN=left,top,right,bottom,FILE.BMP
//                              a bitmap file of the host folder (message 1126 type 1) stretched
//                              into the rectangle; only a plain file name is accepted (no
//                              folder, drive or "..") so that the layout cannot reach other files
// A malformed item is left out.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct PluginState;

struct ReportRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ReportRect&) const = default;
};

// Section names by page orientation (1 = portrait, anything else landscape).
const char* ReportCondSection(int orientation);
const char* ReportFreeSection(int orientation);

// Page rectangle from the page values: (left margin, top margin, width - right, height - bottom).
ReportRect ReportPageRect(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom);

// One row of the header table: position key, label key, the recording information code of the
// value (0 for the report date), and whether the value is a name that hideNames masks.
struct ReportItemRow {
  const char* positionKey;
  const char* labelKey;
  uint16_t infoCode;
  bool masked;
};
extern const std::array<ReportItemRow, 16> kReportItems;

constexpr const char* kReportTitleKey = "ReportTitle";
constexpr const char* kReportTitlePosKey = "PrgNamePos";
constexpr const char* kReportTrendPosKey = "TrendPos";
constexpr size_t kReportLabelBytes = 128;  // label keys and ReportTitle: at most 127 characters

// As many "*" as the text has bytes.
std::string MaskText(std::string_view text);

// The value an item prints: the report date "%04i/%02i/%02i" or the information text, masked
// when the row is a name and hideNames is set.
std::string ReportItemValue(const PluginState& s, const ReportItemRow& row);

// The text of an item: label, one blank, value; nullopt when the label has two characters or
// fewer (the item is suppressed) or the position has fewer than two values.
std::optional<std::string> ReportItemText(std::string_view label, std::string_view value, int positionValues);

// Font index of the trends: 5 for up to 8 traces, 6 above.
int ReportTrendFontIndex(int traceCount);

// The rectangle of each trace 0..n-1 inside the trend area: 1-4 traces in four rows (unused rows
// stay empty), 5-8 traces in n rows, more in two columns of (n + 1) / 2 rows.
std::vector<ReportRect> ReportTrendRects(const ReportRect& area, int traceCount);

// Leading integers of a position or free-item value (commas and blanks separate them), at most
// `max`; parsing stops at the first field that is not a number. `rest` receives what follows the
// last number's separator (the text of a Text item).
std::vector<int32_t> ParseLayoutNumbers(std::string_view text, size_t max, std::string_view* rest = nullptr);

// Thousandths of the page rectangle to page coordinates: x values (even positions) along the
// width, y values (odd positions) along the height.
void LayoutToPage(const ReportRect& page, const int32_t* values, size_t count, int32_t* out);

// Free layout items.
constexpr int kMaxFreeItems = 32;
enum class FreeItemKind : uint8_t { kText, kLine, kBox, kBitmap };
struct FreeItem {
  FreeItemKind kind = FreeItemKind::kText;
  std::array<int32_t, 4> pos{};  // thousandths of the page: x, y (text) or two corners
  int font = 1;                  // text only
  std::string text;              // text, or the bitmap's file name
};
// Key prefixes in the order the items are drawn ("Text", "Line", "Box", "Bitmap").
extern const std::array<const char*, 4> kFreeItemKeys;
// Reads one value of the key kFreeItemKeys[kind] + N; nullopt when it is malformed.
std::optional<FreeItem> ParseFreeItem(FreeItemKind kind, std::string_view value);
// A plain file name: no folder separators, drive, ".." or empty name.
bool IsPlainFileName(std::string_view name);

// Preview dialog sizes (window sizes in pixels).
struct PreviewSize {
  int32_t width = 0, height = 0;
  bool operator==(const PreviewSize&) const = default;
};
// First size from the screen height: portrait 9/10 of it with width 3/4 of that; landscape
// 8/10 with width 4/3.
PreviewSize PreviewFirstSize(bool portrait, int32_t screenHeight);
// Final size: portrait height 19/20 of the screen height, landscape width 19/20 of the screen
// width, the other side scaled to keep the proportions of `current`.
PreviewSize PreviewFinalSize(bool portrait, PreviewSize current, int32_t screenWidth, int32_t screenHeight);
// Origin that centres a window of that size on the screen.
PreviewSize PreviewCentredOrigin(PreviewSize size, int32_t screenWidth, int32_t screenHeight);

// The page static (2501) below the button row whose bottom is `buttonBottom` (client
// coordinates): at dialog start x 3, 5 below, width client - 5, height rest - 11; on WM_SIZE
// width client - 6, height rest - 12. Sizes never go below 0.
ReportRect PreviewStaticAtStart(int32_t clientWidth, int32_t clientHeight, int32_t buttonBottom);
ReportRect PreviewStaticOnSize(int32_t clientWidth, int32_t clientHeight, int32_t buttonBottom);

}  // namespace vexa
