#pragma once
// The trend of one trace as text (clipboard copy and message 1165) and its feature trend as
// text (message 1167): a title line, the start date, an empty line, the column heads and one row
// per epoch (feature epoch) of the visible time window. Fields end with the separator, lines
// with CR LF; marked texts put "@" before each head and ">" before each number.
#include <string>

namespace vexa {

struct PluginState;
struct TrendView;

struct TrendTextOptions {
  std::string separator = ",";
  bool marked = false;
};

// Rows for the epochs of the view from its start to its end inclusive, up to the last analysed
// epoch; `item` selects the columns.
std::string TrendText(const PluginState& s, const TrendView& v, int trace, int item, const TrendTextOptions& o);
// Rows for the feature records of the view (none in relative mode or without records).
std::string FeatureTrendText(const PluginState& s, const TrendView& v, int trace, int item, const TrendTextOptions& o);

}  // namespace vexa
