// Trend window interaction as data: cursor line under the mouse with the click timing rule, the
// popup menu and its value tables, the menu commands with their notifications, the trend
// correction over a selection, the two text exports and measured axis labels.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/analysis/run_control.h"
#include "engine/analysis/trend_store.h"
#include "engine/export/trend_text.h"
#include "engine/view/trend_interact.h"
#include "tests/engine/analysis_fixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// A window of 643 x 234 with an 8 x 15 font: xL 40, xR 639, W 600, yT 20, bottom margin from 219.
struct Window {
  // Declared before the view because v.stateHandle holds the raw pointer from s.get(); replacing s
  // in a test without setting stateHandle again would leave the view pointing at a destroyed
  // state.
  std::unique_ptr<PluginState> s;
  TrendView v;

  // The steps build on each other: the state, one trace showing the chosen item, then the store
  // that rec() reads. The analysed end of 100 epochs at 5 s each covers 500 s, and the tests for
  // unanalysed or short data lower it themselves.
  explicit Window(uint16_t type = kTypeAmp, int item = 1, int recordSeconds = 3600, int baseRate = 100) {
    s = MakeRecording(baseRate, 30, recordSeconds);
    AddTrace(*s, type, "X", 4, item);
    AllocateTrendStore(*s);
    s->analysedEpochEnd = 100;
    v.stateHandle = s.get();
    v.trendItem = uint16_t(item);
    v.viewSeconds = 600;
    v.charWidth = 8;
    v.charHeight = 15;
    v.plotRect = {0, 0, 643, 234};
    // Pixel and second are set by hand as a matching pair, (140 - 40) * 600 / 600 = 100, since no
    // picture is computed here. Change one and the hit tests no longer agree with the cursor time.
    v.cursorX = 140;  // 100 s
    v.cursorSeconds = 100;
  }
  // Returns a reference into trace 0, so a test can set a condition before building a menu and
  // read the same object after a command.
  TraceCondition& cond() { return s->traces[0].cond; }
  // Dereferences the store's record without a check, so e has to lie inside the store; the last
  // valid epoch is epochCapacity - 1.
  EpochRecord& rec(int e) { return *StoreRecord(*s, e, 0); }
  // Built anew on each call, so a menu taken before a state change keeps its old check marks and a
  // second call is needed to see the new ones.
  TrendMenu Menu() { return BuildTrendMenu(*s, v, 0); }
  // Scale ids are offsets into the value tables held by the view, so the tables of the current
  // menu are stored before the command is applied. Calling ApplyTrendCommand alone works with
  // whatever tables the view last got, and with an empty table a scale command is not handled.
  TrendCommandResult Command(int id) {
    KeepMenuTables(v, Menu());
    return ApplyTrendCommand(*s, v, 0, id);
  }
};

// Looks at the given level only and compares the whole text, including any padding blanks. The
// result points into the vector passed in, so the menu has to outlive it; on a temporary menu only
// the null test is usable.
const TrendMenuEntry* Find(const std::vector<TrendMenuEntry>& entries, const std::string& text) {
  for (const TrendMenuEntry& e : entries)
    if (e.text == text) return &e;
  return nullptr;
}

// Searches depth first through the submenus. The kind is tested along with the id, so a separator
// or a submenu heading whose id field happens to hold the same number is not taken for the
// command.
const TrendMenuEntry* FindId(const std::vector<TrendMenuEntry>& entries, int id) {
  for (const TrendMenuEntry& e : entries) {
    if (e.kind == TrendMenuEntry::kCommand && e.id == id) return &e;
    if (const TrendMenuEntry* c = FindId(e.children, id)) return c;
  }
  return nullptr;
}

// Separators become "-", so one comparison checks the wording, the order and the grouping of the
// top level together.
std::vector<std::string> TopTexts(const TrendMenu& m) {
  std::vector<std::string> out;
  for (const TrendMenuEntry& e : m.entries) out.push_back(e.kind == TrendMenuEntry::kSeparator ? "-" : e.text);
  return out;
}

// Returns every marked child, not just the first, so comparing with a one-element list also proves
// that no second entry is marked.
std::vector<std::string> Checked(const TrendMenuEntry& sub) {
  std::vector<std::string> out;
  for (const TrendMenuEntry& e : sub.children)
    if (e.checked) out.push_back(e.text);
  return out;
}

// The press comes at 1000 ms and the release at 1000 + held, at the same spot, so only the hold
// time differs between cases. The limit belongs to the moving side: 179 ms does nothing, 180 ms
// moves the cursor.
TEST(TrendInteract, ClickMovesTheCursorOnlyAfter180Ms) {
  struct Case {
    uint32_t held;
    bool moves;
  } cases[] = {{150, false}, {179, false}, {180, true}, {200, true}};
  for (const Case& c : cases) {
    // A new window for each case, as a click that moves the cursor would change the starting 100 s
    // the next case expects.
    Window w;
    EXPECT_EQ(TrendButtonDown(w.v, *w.s, 340, 100, 1000).notice, 0) << "a press off the line starts no drag";
    const TrendMouseResult up = TrendButtonUp(w.v, *w.s, 340, 100, 1000 + c.held);
    EXPECT_EQ(up.notice, c.moves ? TN_CLICK : 0) << c.held;
    EXPECT_EQ(w.v.cursorSeconds, c.moves ? 300 : 100) << c.held;  // (340 - 40) * 600 / 600
    EXPECT_EQ(up.redrawCursor, c.moves);
    EXPECT_EQ(up.cursor, TrendMouseCursor::kArrow);
  }
}

TEST(TrendInteract, DragOnTheCursorLinePostsStartMoveEnd) {
  Window w;
  // The press at 142 is two pixels right of the line at 140, still inside the hit rectangle, so it
  // begins a drag and captures the mouse instead of waiting for a click.
  const TrendMouseResult down = TrendButtonDown(w.v, *w.s, 142, 50, 0);
  EXPECT_EQ(down.notice, TN_DRAGSTART);
  EXPECT_TRUE(down.capture);
  EXPECT_EQ(down.cursor, TrendMouseCursor::kSizeWE);
  EXPECT_EQ(w.v.dragState, 1);
  // 190 is 150 pixels right of xL at one second per pixel, so the cursor goes to 150 s. The later
  // move to 700 lies beyond xR 639 and has to leave that value alone.
  const TrendMouseResult move = TrendMouseMove(w.v, *w.s, 190, 60);
  EXPECT_EQ(move.notice, TN_DRAGMOVE);
  EXPECT_EQ(w.v.cursorSeconds, 150);
  EXPECT_EQ(TrendMouseMove(w.v, *w.s, 700, 60).notice, 0) << "right of the plot maps to no time";
  EXPECT_EQ(w.v.cursorSeconds, 150);
  // Released outside the plot and only 10 ms after the press: the drag still ends and gives up the
  // capture, so neither the 180 ms rule nor the plot limits may hold back the end of a drag.
  const TrendMouseResult up = TrendButtonUp(w.v, *w.s, 700, 60, 10);
  EXPECT_EQ(up.notice, TN_DRAGEND);
  EXPECT_TRUE(up.release);
  EXPECT_EQ(w.v.dragState, 0);
}

// With the line at 140 the rectangle takes x from 137 up to but not including 143, and y from 20
// up to but not including 219. The time is the view start plus the pixels from xL, so x 639 gives
// 1000 + 599 = 1599, and one pixel left of the plot gives no time.
TEST(TrendInteract, CursorLineHitRectangleAndTimeUnderX) {
  Window w;
  const TrendGeometry g = ScreenGeometry(w.v);
  EXPECT_TRUE(HitsCursorLine(w.v, g, 137, 20));
  EXPECT_TRUE(HitsCursorLine(w.v, g, 142, 218));
  EXPECT_FALSE(HitsCursorLine(w.v, g, 143, 100)) << "right edge excluded";
  EXPECT_FALSE(HitsCursorLine(w.v, g, 140, 19)) << "above the plot";
  EXPECT_FALSE(HitsCursorLine(w.v, g, 140, 219)) << "in the bottom margin";
  EXPECT_EQ(TrendMouseMove(w.v, *w.s, 139, 100).cursor, TrendMouseCursor::kSizeWE);
  EXPECT_EQ(TrendMouseMove(w.v, *w.s, 200, 100).cursor, TrendMouseCursor::kArrow);
  w.v.viewStartSeconds = 1000;
  EXPECT_EQ(TrendTimeAtX(*w.s, w.v, g, 40), 1000);
  EXPECT_EQ(TrendTimeAtX(*w.s, w.v, g, 639), 1599);
  EXPECT_EQ(TrendTimeAtX(*w.s, w.v, g, 39), std::nullopt);
  // Without analysed epochs even an x in the middle of the plot has no time, so a caller must
  // handle the empty optional for positions inside the plot too.
  w.s->analysedEpochEnd = 0;
  EXPECT_EQ(TrendTimeAtX(*w.s, w.v, g, 300), std::nullopt) << "nothing analysed";
}

// An amplitude trace showing item 1 gets separate minimum and maximum submenus. The test fixes the
// exact top level, then the size and the single marked entry of the submenus, because the marks
// are derived from the view and the condition on each build.
TEST(TrendInteract, MenuOfAnAmplitudeTrace) {
  Window w(kTypeAmp, 1);
  w.v.viewSeconds = 180;
  w.cond().featureLineTime = 45;  // not in the table: the first entry is marked
  const TrendMenu m = w.Menu();
  EXPECT_EQ(TopTexts(m), (std::vector<std::string>{"Trend Type", "View Time", "Show Event Mark", "-",
                                                  "View Min Scale", "View Max Scale", "Time Scale (Clock)", "-",
                                                  "Feature Trend Type", "Feature Trend Epoch", "-",
                                                  "Copy Trend Image", "Copy Text Data", "Copy Feature Text Data"}));
  const TrendMenuEntry* type = Find(m.entries, "Trend Type");
  ASSERT_TRUE(type);
  ASSERT_EQ(type->children.size(), 6u);
  // The id carries the item number, not the position: the sixth entry is item 30, so 2810 + 30 =
  // 2840.
  EXPECT_EQ(type->children[5].id, 2840);
  EXPECT_EQ(Checked(*type), std::vector<std::string>{" Abs Mean"});
  const TrendMenuEntry* view = Find(m.entries, "View Time");
  ASSERT_EQ(view->children.size(), 30u);
  EXPECT_EQ(view->children.back().text, "  4Day");
  EXPECT_EQ(Checked(*view), std::vector<std::string>{"   3min"});
  EXPECT_EQ(Checked(*Find(m.entries, "Feature Trend Epoch")), std::vector<std::string>{"  0.5min"});
  EXPECT_EQ(Checked(*Find(m.entries, "Feature Trend Type")), std::vector<std::string>{"Original"});
  EXPECT_EQ(m.minValues.size(), 50u);
  EXPECT_EQ(m.maxValues.size(), 53u);
  EXPECT_EQ(Find(m.entries, "View Max Scale")->children[0].text, "    1 ");
  EXPECT_EQ(Checked(*Find(m.entries, "View Max Scale")), std::vector<std::string>{"  100 "});
  EXPECT_EQ(Checked(*Find(m.entries, "View Min Scale")), std::vector<std::string>{"    0 "});
}

// Every entry of a type's Trend Type menu chooses its item, whose menu then marks that entry and
// offers a value scale.
TEST(TrendInteract, EachTrendTypeEntryChoosesAnItemWithAScale) {
  for (uint16_t type : {kTypeAmp, kTypeFreq, kTypeHr, kTypePulse, kTypePulseEx, kTypeResp, kTypeRespEx, kTypeHrCdm}) {
    // Every type starts at item 0, even where its own menu does not offer that item. The entries
    // come from this first menu, which stays unchanged while the commands below alter the window.
    Window w(type, 0);
    const TrendMenu first = w.Menu();
    const TrendMenuEntry* menu = Find(first.entries, "Trend Type");
    ASSERT_TRUE(menu) << type;
    ASSERT_FALSE(menu->children.empty()) << type;
    for (const TrendMenuEntry& e : menu->children) {
      EXPECT_EQ(w.Command(e.id).notices, std::vector<uint16_t>{TN_ITEMCHOSEN});
      EXPECT_EQ(w.cond().trendItem, e.id - kMenuTrendType);
      const TrendMenu m = w.Menu();
      EXPECT_EQ(Checked(*Find(m.entries, "Trend Type")), std::vector<std::string>{e.text}) << type << e.text;
      EXPECT_FALSE(m.maxValues.empty()) << type << e.text;
    }
  }
}

TEST(TrendInteract, MenuEntriesThatDependOnItemAndType) {
  {
    Window w(kTypeFreq, 11, 3600, 200);
    const TrendMenu m = w.Menu();
    // The scale list for this item depends on the sample rate, which is why this window is built
    // at 200 instead of the default 100: 200 / 3 is about 66, so 60 is the last value kept.
    EXPECT_EQ(m.maxValues.back(), 60) << "60 is below 200 / 3, 80 is not";
    EXPECT_EQ(Find(m.entries, "Select Value Para")->children.size(), 2u);
    EXPECT_FALSE(Find(m.entries, "Show Freq Band"));
  }
  {
    // Only band 2 is enabled and shown, so the submenu has one child, and its id 2852 follows the
    // band index rather than the position. The test sets no square root mode itself; the check
    // mark expected below relies on the state the fixture helpers return.
    Window w(kTypeFreq, 9);
    std::strcpy(w.s->freqBands[2].label, "Alpha");
    w.s->freqBands[2].enable = 1;
    w.s->freqBands[2].show = 1;
    const TrendMenu m = w.Menu();
    const TrendMenuEntry* bands = Find(m.entries, "Show Freq Band");
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->children.size(), 1u);
    EXPECT_EQ(bands->children[0].id, 2852);
    EXPECT_TRUE(bands->children[0].checked);
    EXPECT_TRUE(Find(m.entries, "FFT Sqrt Power Scale")->checked);
    EXPECT_EQ(m.maxValues.front(), 10) << "sqrt power list";
  }
  {
    Window w(kTypeHr, 0);
    // Held in a variable because fix points into it. The correction entry is present but grayed
    // without a selection, and setting the view's selectionPresent flag is enough to enable it,
    // without selection times in the run.
    const TrendMenu idle = w.Menu();
    const TrendMenuEntry* fix = FindId(idle.entries, kMenuCorrectHr);
    ASSERT_TRUE(fix);
    EXPECT_TRUE(fix->grayed) << "no selection";
    EXPECT_FALSE(FindId(idle.entries, kMenuCopyFeatureText)) << "amplitude traces only";
    w.v.selectionPresent = 1;
    const TrendMenu selected = w.Menu();
    EXPECT_FALSE(FindId(selected.entries, kMenuCorrectHr)->grayed);
  }
  {
    // Items with a single limit get one "View Scale" submenu in place of the minimum and maximum
    // pair, so a lookup of "View Max Scale" would return null here.
    Window w(kTypePulseEx, 5);
    const TrendMenu m = w.Menu();
    EXPECT_TRUE(FindId(m.entries, kMenuPulseSetup));
    EXPECT_TRUE(FindId(m.entries, kMenuPulseMark)->checked);
    EXPECT_EQ(m.maxValues.back(), 50000);
    EXPECT_EQ(Find(m.entries, "View Scale")->children.back().text, "50000 ");
  }
  {
    Window w(kTypeCdm1, 16);
    EXPECT_FALSE(Find(w.Menu().entries, "Trend Type")) << "no trend type for CDM items";
  }
  {
    Window w(kTypeAmp, 2);
    // Relative mode swaps the value table for a percent list of 28 entries starting at 10%, so an
    // offset into the absolute table means another value once the switch is on.
    w.cond().relativeSw = 1;
    const TrendMenu m = w.Menu();
    EXPECT_EQ(m.maxValues.size(), 28u);
    EXPECT_EQ(Find(m.entries, "View Scale")->children[0].text, "   10%");
  }
}

// Runs one window through a chain of commands, so later checks build on earlier ones. A command
// changes the view or the state and returns its notices in the result, where the test reads them.
TEST(TrendInteract, CommandsChangeTheViewAndPostTheirNotices) {
  Window w;
  TrendCommandResult r = w.Command(2502);
  EXPECT_EQ(w.v.viewSeconds, 180);
  EXPECT_EQ(r.notices, std::vector<uint16_t>{TN_VIEWTIME});
  EXPECT_TRUE(r.fullRefresh);
  // 259200 s is 3 * 86400, three days, and the next id tested, 2532, gives 604800 s or seven days.
  w.Command(2528);
  EXPECT_EQ(w.v.viewSeconds, 259200);
  w.Command(2532);
  EXPECT_EQ(w.v.viewSeconds, 604800) << "ids without a menu entry still work";

  // The chosen item is written to both the view and the trace's condition; if only one changed,
  // the drawn trend and the menu mark would disagree.
  r = w.Command(2810 + 2);
  EXPECT_EQ(w.v.trendItem, 2);
  EXPECT_EQ(w.cond().trendItem, 2);
  EXPECT_EQ(r.notices, std::vector<uint16_t>{TN_ITEMCHOSEN});

  w.s->showEventSw = 3;
  EXPECT_EQ(w.Command(kMenuEventMark).notices, std::vector<uint16_t>{TN_EVENTMARKS});
  EXPECT_EQ(w.s->showEventSw, 0) << "a value above 1 toggles to 0";
  EXPECT_EQ(w.Command(kMenuTimeScale).notices, std::vector<uint16_t>{TN_SCALESWITCH});
  EXPECT_EQ(w.s->timeScaleMode, 1);

  // Cleared first so that the 1 read below can only come from the feature command.
  w.s->resultsModified = 0;
  // The low bit stands for "Original", which is marked by default, so 0x81 shows that the command
  // added 0x80 and kept the bit already set.
  r = w.Command(2887);
  EXPECT_EQ(w.cond().featureLineSw, 0x81);
  EXPECT_EQ(w.s->resultsModified, 1);
  EXPECT_EQ(r.notices, std::vector<uint16_t>{TN_FEATURETYPE});
  w.Command(2911);
  EXPECT_EQ(w.cond().featureLineTime, 900);

  // The command only names what to copy in its result; the text itself comes from the separate
  // export function.
  EXPECT_EQ(w.Command(kMenuCopyText).copy, TrendCopy::kText);
  EXPECT_FALSE(w.Command(2499).handled);
}

// A scale id is the base plus an index into the table: index 2 of the maximum list is 3 and index
// 9 is 10. A maximum must lie above the minimum and a minimum below the maximum, with equality
// refused. A refused value leaves the old limit but still posts both notices, so a receiver can't
// take them as proof of a change.
TEST(TrendInteract, ScaleCommandsRefuseAnInvertedScaleWithABeep) {
  Window w(kTypeAmp, 1);  // maximum list of item 1 starts 1, 2, ...; minimum list 0, 5, 10, ...
  w.v.minScale[1] = 5;
  TrendCommandResult r = w.Command(kMenuMaxScale + 2);  // 3, not above the minimum 5
  EXPECT_TRUE(r.beep);
  EXPECT_EQ(w.v.maxScale[1], 100);
  EXPECT_EQ(r.notices, (std::vector<uint16_t>{TN_SCALE, TN_VIEWTIME})) << "posted all the same";
  r = w.Command(kMenuMaxScale + 9);  // 10
  EXPECT_FALSE(r.beep);
  EXPECT_EQ(w.v.maxScale[1], 10);
  EXPECT_EQ(w.cond().maxScale[1], 10);
  EXPECT_TRUE(w.Command(kMenuMinScale + 2).beep) << "10 is not below the maximum 10";
  w.Command(kMenuMinScale + 1);
  EXPECT_EQ(w.v.minScale[1], 5);
  EXPECT_EQ(w.cond().minScale[1], 5);
  // Applied directly rather than through Command(), which would fill the table again from a new
  // menu before the id is looked up.
  w.v.maxScaleChoices.clear();
  EXPECT_FALSE(ApplyTrendCommand(*w.s, w.v, 0, kMenuMaxScale).handled) << "no table: nothing to take";
}

// Correction draws a straight line between the first and last selected epoch and leaves those two
// as they are. Selection seconds become epochs by dividing by 5 with both ends included, so 0 to
// 10 s means epochs 0, 1 and 2.
TEST(TrendInteract, CorrectionRewritesTheSelectedEpochsOnly) {
  Window w(kTypeHr, 0);
  for (int e = 0; e < 6; ++e) w.rec(e).Slot(8) = w.rec(e).Slot(9) = float(10 * (e + 1));
  w.rec(1).rejection = 2;
  TraceRun& r = w.s->traces[0].run;
  r.selStartSeconds = 0;
  r.selEndSeconds = 10;  // epochs 0 .. 2
  w.s->resultsModified = 0;
  w.v.selectionPresent = 1;
  const TrendCommandResult fx = w.Command(kMenuCorrectHr);
  EXPECT_EQ(fx.notices, std::vector<uint16_t>{TN_CORRECTED});
  EXPECT_FLOAT_EQ(w.rec(0).Slot(8), 10);
  EXPECT_FLOAT_EQ(w.rec(1).Slot(8), 20) << "midpoint of epochs 0 and 2";
  EXPECT_FLOAT_EQ(w.rec(2).Slot(8), 30);
  EXPECT_GT(w.rec(1).Slot(13), 0) << "the shown HR (moving average) follows the corrected values";
  EXPECT_EQ(w.rec(1).rejection, 2) << "rejection codes stay";
  EXPECT_EQ(w.s->resultsModified, 1);

  // Lifts the far end off the straight line so interpolated values differ from stored ones: from
  // 30 at epoch 2 to 100 at epoch 5 the step is 70 / 3, giving about 53.3 and 76.7. The result 3
  // matches the distance 5 - 2, not the two epochs rewritten.
  w.rec(5).Slot(9) = 100;
  r.selStartSeconds = 10;
  r.selEndSeconds = 25;  // epochs 2 .. 5
  EXPECT_EQ(CorrectTrendSlot(*w.s, 0, 9), 3);
  EXPECT_FLOAT_EQ(w.rec(3).Slot(9), 30 + 70 / 3.0f);
  EXPECT_FLOAT_EQ(w.rec(4).Slot(9), 30 + 140 / 3.0f);
  EXPECT_FLOAT_EQ(w.rec(5).Slot(9), 100);

  r.selStartSeconds = 20;
  r.selEndSeconds = 20;
  EXPECT_EQ(CorrectTrendSlot(*w.s, 0, 9), 0) << "empty selection";
  const int32_t last = w.s->epochCapacity - 1;
  w.rec(last).Slot(9) = 7;
  r.selStartSeconds = (last - 2) * 5;
  // The end lies 50 epochs past the store. It is cut to the last epoch, so the result is last -
  // (last - 2) = 2 and no record beyond the store is touched.
  r.selEndSeconds = (last + 50) * 5;
  EXPECT_EQ(CorrectTrendSlot(*w.s, 0, 9), 2) << "ends at the last epoch of the store";
  EXPECT_FLOAT_EQ(w.rec(last).Slot(9), 7);
}

// P-P is written as slot 12 minus slot 11, here 6.25 - (-4) = 10.25, printed as 10.2. The 60 s
// view has room for 12 epochs, but only the 3 analysed ones become rows. The third starts 10 s
// after 23:59:50, so its clock time wraps to 0:00:00.
TEST(TrendText, AmplitudeRowsOfTheViewStopAtTheAnalysedEnd) {
  Window w(kTypeAmp, 2, 3600);
  std::strcpy(w.cond().title, "EEG1");
  std::strcpy(w.s->traces[0].run.unit, "uV");
  const int32_t when[6] = {2024, 3, 9, 23, 59, 50};
  std::copy(std::begin(when), std::end(when), w.s->startDateTime);
  w.s->analysedEpochEnd = 3;
  w.rec(0).Slot(11) = -4;
  w.rec(0).Slot(12) = 6.25f;
  // A rejected epoch keeps its row and its value; only the Reject column tells it apart.
  w.rec(1).rejection = 3;
  w.v.viewSeconds = 60;
  TrendTextOptions tab;
  tab.separator = "\t";
  EXPECT_EQ(TrendText(*w.s, w.v, 0, 2, tab),
            " EEG1\t X\t X[P-P] \r\n"
            "Start Date\t2024/03/09\r\n\r\n"
            "Epoch\tTime\tReject\tValue(uV)\t\r\n"
            "1\t23:59:50\t0\t 10.2\t\r\n"
            "2\t23:59:55\t3\t  0.0\t\r\n"
            "3\t0:00:00\t0\t  0.0\t\r\n");
  // Marked output puts "@" before each heading and ">" before each field. In relative mode the
  // value is a percentage of the reference, which is stored times 100: 500 means 5.00, and 10.25 /
  // 5.00 gives 205.00.
  TrendTextOptions marked;
  marked.marked = true;
  w.s->analysedEpochEnd = 1;
  w.cond().relativeSw = 1;
  w.cond().referenceX100 = 500;
  EXPECT_EQ(TrendText(*w.s, w.v, 0, 2, marked),
            " EEG1, X, X[P-P] (Relative)\r\n"
            "Start Date,2024/03/09\r\n\r\n"
            "@Epoch,@Time,@Reject,@Value(uV),\r\n"
            ">1,>23:59:50,>0,>205.00,\r\n");
}

// Band b has its power in slot 24 + b and the total is in slot 19. Delta is therefore 50 / 200 =
// 25 % and Alpha 20 / 200 = 10 %. Epoch 2 has a total of 0 and leaves its fields empty while
// keeping the separators, so the columns stay aligned.
TEST(TrendText, BandAndFeatureColumns) {
  Window w(kTypeFreq, 10);
  std::strcpy(w.s->freqBands[0].label, "Delta");
  std::strcpy(w.s->freqBands[3].label, "Alpha");
  w.s->freqBands[0].enable = 1;
  w.s->freqBands[3].enable = 1;
  w.s->analysedEpochEnd = 2;
  w.rec(0).Slot(19) = 200;
  w.rec(0).Slot(24) = 50;
  w.rec(0).Slot(27) = 20;
  const std::string text = TrendText(*w.s, w.v, 0, 10, {});
  EXPECT_NE(text.find("Epoch,Time,Reject,Delta Power Contain(%),Alpha Power Contain(%),\r\n"), std::string::npos);
  EXPECT_NE(text.find("1,0:00:00,0,25.00,10.00,\r\n"), std::string::npos);
  EXPECT_NE(text.find("2,0:00:05,0,,,\r\n"), std::string::npos) << "no total power: empty fields";

  Window a(kTypeAmp, 0);
  // One row per 60 s over a view of 120 s gives two rows, although the buffer holds three records.
  // The second row takes its values from the record whose time is 60.
  a.cond().featureLineTime = 60;
  a.v.featureBuffer.resize(3);
  a.v.featureCount = 3;
  a.v.featureBuffer[1].seconds = 60;
  a.v.featureBuffer[1].group[kFeatMean][kStatMean] = 1.5f;
  a.v.featureBuffer[1].group[kFeatMean][kStatSd] = 0.25f;
  a.v.viewSeconds = 120;
  EXPECT_EQ(FeatureTrendText(*a.s, a.v, 0, 0, {}),
            "Feature Trend - AMP, X, X[Mean] \r\n"
            "Start Date,   0/00/00\r\n\r\n"
            "Epoch,Time,Mean,SD,Min,Max,\r\n"
            "1,0:00:00, 0.00, 0.00, 0.00, 0.00,\r\n"
            "2,0:01:00, 1.50, 0.25, 0.00, 0.00,\r\n");
}

// Has the signature of the canvas's text measuring callback. Length is passed separately and no
// terminator is looked for; the unused first argument is the callback's context.
int32_t WideDigits(const void*, const char* text, size_t n) {
  int32_t w = 0;
  for (size_t i = 0; i < n; ++i) w += text[i] == '1' ? 4 : 11;  // a proportional font
  return w;
}

// Limits of -150 to 150 give labels of mixed digits. "-150" measures 11 + 4 + 11 + 11 = 37, so it
// must start at 2 to end at xL - 1 = 39; counting characters times 8 would put it elsewhere.
TEST(TrendRenderLabels, ValueLabelsAreRightAlignedByTheirMeasuredWidth) {
  Window w(kTypeAmp, 3);
  w.v.maxScale[3] = 150;
  TrendCanvas canvas{643, 234, 0, 8, 15};
  canvas.textWidth = WideDigits;
  const TrendPicture p = ComputeTrendPicture(*w.s, w.v, 0, canvas);
  int labels = 0;
  for (const TrendOp& op : p.background) {
    if (op.role != TrendRole::kValueLabel) continue;
    ++labels;
    EXPECT_EQ(op.points[0].x + WideDigits(nullptr, op.text.data(), op.text.size()), p.geometry.xL - 1) << op.text;
  }
  // Guards the loop above, which would pass without checking anything if no label were drawn.
  EXPECT_EQ(labels, 5);
}

// The three calls share one state and run in this order, since stopping needs the started run.
// Each must ask for exactly one refresh: none would leave old trends on screen, and two would
// repeat the work.
TEST(TrendRefreshEffects, EndOfRunDemodulationAndClearRefreshTheTrends) {
  auto s = MakeRecording(100, 30, 600);
  AddChannel(*s, "X", 4, 100);
  AddTrace(*s, kTypeAmp, "X", 4);
  RunEnv h;
  ASSERT_TRUE(StartRun(*s, h).started);
  auto refreshes = [](const RunEffects& fx) {
    int n = 0;
    for (const RunAction& a : fx.actions) n += a.kind == RunActionKind::RefreshTrends;
    return n;
  };
  EXPECT_EQ(refreshes(StopRun(*s, h)), 1);
  EXPECT_EQ(refreshes(RunDemodulationCommand(*s, h)), 1);
  EXPECT_EQ(refreshes(ClearTrends(*s, h)), 1);
}

}  // namespace
