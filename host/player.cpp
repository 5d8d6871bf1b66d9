/*
 * Feeds a recording to the plug-in window as messages and plays it page by page when asked.
 * Describe fixes the page length and hands over the hypnogram, event and mark objects, so it must
 * run before Open and before playing. After that the plug-in sets the pace: its run-started notice
 * brings page 0, and a next-page notice brings one more until the pages run out. The objects
 * belong to the player, while the plug-in holds bare pointers to them.
 */
#include "player.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include "libhypno.h"
#include "librespa.h"
#include "libavgctl.h"
#include "engine/protocol/host_protocol.h"

namespace vexahost {

Player::~Player() {
  // The plug-in keeps the event object across recordings: it must not hold one that is freed.
  if (IsWindow(plugin_.window())) {
    // A successor must not be described before this player is destroyed, or these zeros would
    // clear the successor's objects.
    if (respa_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, 0);
    if (hypno_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHypnogram, 0);
    if (data_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHostData, 0);
  }
  if (data_) AvgDataDestroy(data_);
  if (hypno_) HypnoDestroy(hypno_);
  if (respa_) RespaDestroy(respa_);
}

// The host calls this before pressing the Analysis button, which also stops a run, so the position
// is left alone while pages are playing.
void Player::Rewind() {
  if (!playing_) plugin_.Send(vexa::PM_PLAYPOSITION, 0, 0);
}

int64_t Player::pageCount() const { return vexa::session::PageCount(rec_, pageSeconds_); }

namespace {

// The host protocol's messages to the plug-in window.
class MessageSink : public vexa::session::HostSink {
 public:
  explicit MessageSink(PluginLink& plugin) : plugin_(plugin) {}
  void SetParam(int code, int index, int32_t value) override { plugin_.SetParam(code, index, value); }
  void SetString(int type, int index, const char* text) override {
    plugin_.Send(vexa::PM_SETSTRING, MAKEWPARAM(type, index), reinterpret_cast<LPARAM>(text));
  }
  void SetEventType(int index, uint16_t code, const char* name) override {
    plugin_.Send(vexa::PM_SETEVENTTYPE, MAKEWPARAM(index, code), reinterpret_cast<LPARAM>(name));
  }
  // Channel goes in the low word and rate in the high word, so both are cut to 16 bits.
  void WavePage(int channel, int rate, const int16_t* samples) override {
    plugin_.Send(vexa::PM_WAVEPAGE, MAKEWPARAM(channel, rate), reinterpret_cast<LPARAM>(samples));
  }
  void EventPage(int rate, const int16_t* marks) override {
    plugin_.Send(vexa::PM_EVENTPAGE, MAKEWPARAM(0, rate), reinterpret_cast<LPARAM>(marks));
  }
  void PlayPosition(int32_t position) override { plugin_.Send(vexa::PM_PLAYPOSITION, 0, LPARAM(position)); }

 private:
  PluginLink& plugin_;
};

}  // namespace

void Player::Describe(int pageSeconds) {
  pageSeconds_ = std::max(1, pageSeconds);
  MessageSink sink(plugin_);
  vexa::session::DescribeRecording(rec_, pageSeconds_, sink);

  if (rec_.hasHypnogram()) {
    hypno_ = HypnoCreate(rec_.hypnogram().epochSeconds);
    const std::vector<uint16_t> codes = vexa::session::SleepScoreStages(rec_);
    if (hypno_) HypnoAppendStages(hypno_, codes.data(), int32_t(codes.size()));
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHypnogram, reinterpret_cast<LPARAM>(hypno_));
  }
  // Times of the event object are in 0.2-s units. Without an object the plug-in is told so.
  respa_ = RespaCreate();
  if (!respa_) plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, 0);
  if (respa_) {
    for (const vexa::session::ScoredEvent& e : vexa::session::ScoredEvents(rec_))
      RespaAddEvent(respa_, e.list, e.type, e.start, e.duration);
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectRespEvents, reinterpret_cast<LPARAM>(respa_));
  }
  // The event list of the event trace lists the recording's marks.
  data_ = AvgDataCreate(rec_.baseRate());
  if (data_) {
    // Onset in seconds becomes a sample index at the base rate, rounded down: 1.234 s at 200 Hz
    // gives 246.
    for (const HostEvent& e : rec_.marks())
      AvgDataAddMark(data_, e.code, int32_t(std::floor(e.onset * rec_.baseRate())), e.text.c_str());
    plugin_.Send(vexa::PM_SETHOSTOBJECT, vexa::kObjectHostData, reinterpret_cast<LPARAM>(data_));
  }
}

void Player::Open(const std::string& path) {
  plugin_.Send(vexa::PM_OPENRECORDING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  MessageSink sink(plugin_);
  vexa::session::SendEventTypes(rec_, sink);
}

// The objects stay alive until the destructor, so the plug-in can still read them while it closes.
// The host may call this twice, once itself and again when the frame is destroyed.
void Player::Close() { plugin_.Send(vexa::PM_CLOSERECORDING, 0, 0); }

bool Player::OnNotification(unsigned code) {
  lastActivity_ = GetTickCount();
  if (code == vexa::kNoticeRunStarted) {  // a run started: play from the first page
    playing_ = true;
    finished_ = false;
    nextPage_ = 0;
    pagesPlayed_ = 0;
    // The counter moves on before the page is sent, so a next-page notice arriving during the send
    // gets page 1, not page 0 again.
    PlayPage(nextPage_++);
    return true;
  }
  if (code == vexa::kNoticeInsertEvent) {  // insert a mark of the chosen type at the cursor
    const uint16_t mark = uint16_t(plugin_.Send(vexa::PM_GETINSERTMARK, 0, 0));
    const int64_t at = int64_t(plugin_.Send(vexa::PM_GETCURSORTIME, 0, 0)) * rec_.baseRate();
    std::string name;
    for (const auto& [c, n] : rec_.eventTypes())
      if (c == mark) name = n;
    // A zero mark code or negative time adds nothing, yet the notice counts as handled.
    if (data_ && mark && at >= 0) AvgDataAddMark(data_, mark, int32_t(at), name.c_str());
    return true;
  }
  if (code == vexa::kNoticeNextPage && playing_) {
    if (nextPage_ < pageCount()) {
      PlayPage(nextPage_++);
    } else {
      // With 3 pages, the third next-page notice lands here. The flags change before the stop
      // message, so a further next-page notice raised by it is ignored.
      playing_ = false;
      finished_ = true;
      plugin_.Send(vexa::PM_STOPANALYSIS, 0, 0);
    }
    return true;
  }
  return false;
}

void Player::PlayPage(int64_t page) {
  MessageSink sink(plugin_);
  pages_.Play(rec_, page, pageSeconds_, sink);
  ++pagesPlayed_;
  if (onStatus) onStatus("page " + std::to_string(page + 1) + " / " + std::to_string(pageCount()));
}

}  // namespace vexahost
