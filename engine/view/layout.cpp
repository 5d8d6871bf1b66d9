/*
 * Computes the rectangles of the main window from its size, text height, panel width and trace
 * count, and builds the readout texts and item menu. ComputeMainLayout works inwards: it takes the
 * panel off the width, splits the rest into readout and trend columns, then divides the height
 * left above the scroll bar and buttons among the rows. Neighbouring rectangles derive from the
 * same integer quotients, so a changed formula usually needs its counterpart changed too.
 */
#include "engine/view/layout.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "engine/model/plugin_state.h"
#include "engine/tables/trend_items.h"

namespace vexa {

namespace {

LayoutRect Place(int x, int y, int width, int height) {
  return LayoutRect{x, y, std::max(width, 0), std::max(height, 0)};
}

// The four readouts of a row at column x0, between top and bottom; c is the column width.
void PlaceReadouts(TrendRowLayout& row, int x0, int top, int bottom, int c, int B) {
  // Leaves a one-pixel gap before the switch: with c = 100 the reference is 74 wide and the switch
  // starts 75 to the right of x0.
  const int q = 75 * c / 100 - 1;
  row.title = Place(x0, top + 1, c, B - 1);
  // Takes what the title and bottom line leave. For top 0, bottom 100 and B 24 it starts at 25
  // with height 51, and the reference follows at 77.
  row.value = Place(x0, top + B + 1, c, bottom - 2 * B - top - 1);
  row.reference = Place(x0, bottom - B + 1, q, B - 1);
  row.relButton = Place(x0 + 75 * c / 100, bottom - B + 1, 25 * c / 100, B - 1);
}

}  // namespace

MainLayout ComputeMainLayout(const MainLayoutInput& in) {
  MainLayout out;
  const int W = in.clientWidth, Hc = in.clientHeight;
  const int H = in.lineHeight;
  const int B = 3 * H / 2;
  out.lineHeight = H;
  out.buttonHeight = B;

  // A width of 0 still counts as a panel and costs the trend area one separating pixel.
  out.hasPanel = in.panelWidth >= 0;
  int A = W;
  if (out.hasPanel) {
    out.panel = Place(W - in.panelWidth, 1, in.panelWidth, Hc - B - 4);
    A = W - in.panelWidth - 1;
  }
  out.trendArea = A;
  const int L = 13 * A / 100;
  // With A = 1000, L is 130 and R is 869, so a trend starting at L + 1 ends exactly at 1000.
  const int R = 87 * A / 100 - 1;
  out.readoutWidth = L;
  out.trendWidth = R;
  out.scrollBar = Place(L + 1, Hc - B - H - 2, R, H);

  const int P = Hc - B - H - 3;
  out.rowsHeight = P;
  // A count of 0 still lays out one row, and the upper limit keeps the index inside `rows`.
  const int n = std::clamp(in.traceCount, 1, kMaxTraces);
  const int c = L - 1;

  if (n <= 8) {
    for (int i = 0; i < n; ++i) {
      TrendRowLayout& row = out.rows[size_t(i)];
      // A row's bottom is the next row's top, which spreads the remainder: P = 100 with 3 rows
      // gives the bounds 0, 33, 66 and 100.
      const int top = i * P / n, bottom = (i + 1) * P / n;
      row.visible = true;
      PlaceReadouts(row, 1, top, bottom, c, B);
      row.trend = Place(L + 1, top + 1, R, bottom - top - 1);
    }
  } else {
    // Rounds up: 9 traces need 5 rows, and the last right-hand cell stays empty.
    const int k = (n + 1) / 2;
    for (int i = 0; i < n; ++i) {
      TrendRowLayout& row = out.rows[size_t(i)];
      const int r = i / 2;
      const bool left = i % 2 == 0;
      const int top = r * P / k, bottom = (r + 1) * P / k;
      row.visible = true;
      PlaceReadouts(row, left ? 1 : 50 * A / 100 + 1, top, bottom, c, B);
      row.trend = Place(left ? L + 1 : 63 * A / 100 + 1, top + 1, 37 * A / 100 - 1, bottom - top - 1);
    }
  }

  const int u = (W - 2) / 8;
  // Each start is scaled from the full width, so leftover pixels go into the gaps. For W = 805 the
  // buttons are 100 wide and start at 1, 101, 201, 302 and so on.
  for (int k = 0; k < 8; ++k) out.buttons[size_t(k)] = Place((W - 2) * k / 8 + 1, Hc - B - 1, u, B);
  return out;
}

int TrendFontIndex(int traceCount) {
  if (traceCount < 5) return 0;
  if (traceCount <= 8) return 14;
  return 13;
}

std::string ReferenceText(int32_t referenceX100) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " %4.2f ", double(referenceX100) / 100.0);
  return buf;
}

ItemMenu BuildItemMenu(const PluginState& s, int trace) {
  ItemMenu menu;
  if (trace < 0 || trace >= kMaxTraces) return menu;
  const TraceCondition& c = s.traces[trace].cond;
  // Items whose sub-selection is chosen in the readout's menu: a frequency band, or mean / edge.
  const TrendItemRow* row = TrendItemOf(c.trendItem);
  // The null test guards an item code without a table row; the menu then stays not offered.
  if (!row || (row->sub != ItemSub::kFreqBand && row->sub != ItemSub::kMeanEdge)) return menu;
  menu.offered = true;
  const int selected = c.itemSelect[row->item];
  if (row->sub == ItemSub::kMeanEdge) {
    menu.entries.push_back({kIdItemMenu, "Mean Freq.", selected == 0});
    menu.entries.push_back({kIdItemMenu + 1, "Edge Freq.", selected == 1});
    return menu;
  }
  for (int b = 0; b < kMaxFreqBands; ++b) {
    const FreqBand& band = s.freqBands[b];
    if (!band.enable) continue;
    // The id carries the band index, not the menu position, so disabled bands leave gaps in the
    // ids. strnlen bounds the read for a label that fills its array without a terminator. If the
    // selected band is disabled, no entry is checked.
    menu.entries.push_back(
        {kIdItemMenu + b, std::string(band.label, strnlen(band.label, sizeof band.label)), selected == b});
  }
  return menu;
}

}  // namespace vexa
