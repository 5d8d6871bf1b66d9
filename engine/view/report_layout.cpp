/*
 * Works out the report as data: item values and texts, trace rectangles, layout positions and
 * preview window sizes. ParseLayoutNumbers reads layout text into thousandths of the page, and
 * LayoutToPage scales them to a page rectangle. ParseFreeItem builds on the same number parser and
 * returns its positions still in thousandths, so they need LayoutToPage before drawing. No state
 * is kept between calls, and malformed layout text yields nullopt or a shorter list.
 */
#include "engine/view/report_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"

namespace vexa {

const std::array<ReportItemRow, 16> kReportItems = {{
    {"DatePos", "DateItem", 0, false},
    {"IDPos", "IDItem", 11, false},
    {"Name1Pos", "Name1Item", 13, true},
    {"Name2Pos", "Name2Item", 14, true},
    {"SexPos", "SexItem", 21, false},
    {"AgePos", "AgeItem", 23, false},
    {"BirthPos", "BirthItem", 22, false},
    {"AttachPos", "AttachItem", 104, false},
    {"ReqDoctorPos", "ReqDoctorItem", 105, true},
    {"TechnicianPos", "TechnicianItem", 106, true},
    {"ReadDoctorPos", "ReadDoctorItem", 107, true},
    {"Comment1Pos", "Comment1Item", 301, false},
    {"Comment2Pos", "Comment2Item", 302, false},
    {"Comment3Pos", "Comment3Item", 303, false},
    {"Comment4Pos", "Comment4Item", 304, false},
    {"Comment5Pos", "Comment5Item", 305, false},
}};

// Indexed by FreeItemKind, so the order has to match that enum.
const std::array<const char*, 4> kFreeItemKeys = {"Text", "Line", "Box", "Bitmap"};

const char* ReportCondSection(int orientation) { return orientation == 1 ? "PRINTCOND0" : "PRINTCOND1"; }
const char* ReportFreeSection(int orientation) { return orientation == 1 ? "PRINTFREE0" : "PRINTFREE1"; }

ReportRect ReportPageRect(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, width - right, height - bottom};
}

std::string MaskText(std::string_view text) { return std::string(text.size(), '*'); }

std::string ReportItemValue(const PluginState& s, const ReportItemRow& row) {
  if (row.infoCode == 0) {
    char date[48];
    std::snprintf(date, sizeof date, "%04i/%02i/%02i", int(s.reportDate[0]), int(s.reportDate[1]),
                  int(s.reportDate[2]));
    return date;
  }
  const int i = InfoTextIndex(row.infoCode);
  // An information code without a text slot prints as an empty value.
  if (i < 0) return {};
  const char* t = s.infoTexts[i];
  // The length is bounded because a text may fill its whole slot without a terminating zero.
  const std::string value(t, strnlen(t, kInfoTextBytes));
  return row.masked && s.hideNames ? MaskText(value) : value;
}

std::optional<std::string> ReportItemText(std::string_view label, std::string_view value, int positionValues) {
  if (positionValues < 2 || label.size() <= 2) return std::nullopt;
  std::string text(label);
  text += ' ';
  text += value;
  return text;
}

int ReportTrendFontIndex(int traceCount) { return traceCount > 8 ? 6 : 5; }

std::vector<ReportRect> ReportTrendRects(const ReportRect& a, int n) {
  std::vector<ReportRect> out;
  if (n <= 0) return out;
  // The 64-bit values keep the products of height and row number from overflowing.
  const int64_t L = a.left, T = a.top, R = a.right, H = int64_t(a.bottom) - a.top, half = (R - L) / 2;
  for (int64_t i = 0; i < n; ++i) {
    ReportRect r;
    if (n <= 8) {
      const int64_t rows = n <= 4 ? 4 : n;
      r.left = int32_t(L);
      r.right = int32_t(R);
      // Each edge is computed from the trace number rather than added up, so rounding does not
      // accumulate. For a height of 1000 and 7 traces, row 0 ends at 140 and row 1 starts at 142,
      // which leaves a gap of 2.
      r.top = int32_t(T + H * i / rows);
      r.bottom = int32_t(H * (i + 1) / rows + T - 2);
    } else {
      // Traces fill a row from left to right before the next one. Nine traces make 5 rows, with
      // the last trace alone on the left.
      const int64_t rows = (n + 1) / 2, row = i / 2;
      r.top = int32_t(T + row * H / rows);
      r.bottom = int32_t((row + 1) * H / rows + T - 2);
      r.left = int32_t(i % 2 == 0 ? L : L + half);
      r.right = int32_t(r.left + half - 2);
    }
    out.push_back(r);
  }
  return out;
}

std::vector<int32_t> ParseLayoutNumbers(std::string_view text, size_t max, std::string_view* rest) {
  std::vector<int32_t> out;
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  };
  while (out.size() < max) {
    skipBlanks();
    size_t q = p;
    bool negative = false;
    // The sign is read ahead through q while p stays put, so a sign without digits is not consumed
    // and remains in rest.
    if (q < text.size() && (text[q] == '-' || text[q] == '+')) negative = text[q++] == '-';
    const size_t digits = q;
    int64_t v = 0;
    // Absurdly long numbers are clamped, never overflowed.
    while (q < text.size() && text[q] >= '0' && text[q] <= '9') v = std::min<int64_t>(v * 10 + (text[q++] - '0'), 100000000);
    if (q == digits) break;
    out.push_back(int32_t(negative ? -v : v));
    p = q;
    skipBlanks();
    // One comma is taken after each number, including the last. An empty field ends the list, so
    // "40,,20" gives just 40.
    if (p < text.size() && text[p] == ',') ++p;
    else if (p < text.size() && out.size() < max) {
      // A field that is neither a separator nor the end stops the numbers.
      if (!(text[p] >= '0' && text[p] <= '9') && text[p] != '-' && text[p] != '+') break;
    }
  }
  if (rest) *rest = text.substr(std::min(p, text.size()));
  return out;
}

void LayoutToPage(const ReportRect& page, const int32_t* values, size_t count, int32_t* out) {
  const int64_t w = int64_t(page.right) - page.left, h = int64_t(page.bottom) - page.top;
  for (size_t k = 0; k < count; ++k) {
    // Values alternate x and y, starting with x. On a page from 100 to 1900, an x of 250 becomes
    // 100 + 1800 * 250 / 1000 = 550.
    out[k] = k % 2 == 0 ? int32_t(page.left + w * values[k] / 1000) : int32_t(page.top + h * values[k] / 1000);
  }
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("\\/:") != std::string_view::npos) return false;
  // Two dots are refused anywhere in the name, so "a..b.bmp" fails as well.
  return name.find("..") == std::string_view::npos;
}

std::optional<FreeItem> ParseFreeItem(FreeItemKind kind, std::string_view value) {
  FreeItem item;
  item.kind = kind;
  std::string_view rest;
  const size_t need = kind == FreeItemKind::kText ? 3 : 4;
  const std::vector<int32_t> v = ParseLayoutNumbers(value, need, &rest);
  if (v.size() < need) return std::nullopt;
  if (kind == FreeItemKind::kText) {
    item.pos = {v[0], v[1], 0, 0};
    item.font = v[2];
    if (item.font != 0 && item.font != 1 && item.font != 5 && item.font != 6) return std::nullopt;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // Leading blanks are dropped but trailing ones stay part of the text.
    item.text = std::string(rest);
    if (item.text.empty()) return std::nullopt;
    return item;
  }
  item.pos = {v[0], v[1], v[2], v[3]};
  if (kind == FreeItemKind::kBitmap) {
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    if (!IsPlainFileName(rest)) return std::nullopt;
    item.text = std::string(rest);
  }
  return item;
}

PreviewSize PreviewFirstSize(bool portrait, int32_t hs) {
  PreviewSize s;
  if (portrait) {
    // A screen height of 1080 gives 729 by 972 in portrait and 1152 by 864 in landscape.
    s.height = hs * 9 / 10;
    s.width = s.height * 3 / 4;
  } else {
    s.height = hs * 8 / 10;
    s.width = s.height * 4 / 3;
  }
  return s;
}

PreviewSize PreviewFinalSize(bool portrait, PreviewSize cur, int32_t ws, int32_t hs) {
  PreviewSize s;
  if (portrait) {
    s.height = hs * 19 / 20;
    // The width follows the current proportions: 729 by 972 on a screen 1080 high becomes 769 by
    // 1026. A current height of 0 leaves the width as it is instead of dividing by zero.
    s.width = cur.height > 0 ? int32_t(int64_t(cur.width) * s.height / cur.height) : cur.width;
  } else {
    s.width = ws * 19 / 20;
    s.height = cur.width > 0 ? int32_t(int64_t(cur.height) * s.width / cur.width) : cur.height;
  }
  return s;
}

PreviewSize PreviewCentredOrigin(PreviewSize size, int32_t ws, int32_t hs) {
  // The result is a point: width carries x and height carries y. Both turn negative when the
  // window is larger than the screen.
  return {(ws - size.width) / 2, (hs - size.height) / 2};
}

namespace {
ReportRect StaticBelow(int32_t top, int32_t width, int32_t height) {
  // Clamping the sizes keeps right and bottom from falling below left and top when the client area
  // is very small.
  return {3, top, 3 + std::max(width, 0), top + std::max(height, 0)};
}
}  // namespace

ReportRect PreviewStaticAtStart(int32_t cw, int32_t ch, int32_t buttonBottom) {
  return StaticBelow(buttonBottom + 5, cw - 5, ch - buttonBottom - 11);
}

ReportRect PreviewStaticOnSize(int32_t cw, int32_t ch, int32_t buttonBottom) {
  return StaticBelow(buttonBottom + 5, cw - 6, ch - buttonBottom - 12);
}

}  // namespace vexa
