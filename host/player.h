#pragma once
// Plays a recording into the plug-in as the host protocol asks: description, open, pages on
// request (notification 511 starts, 502 asks for the next page), stop at the end.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "plugin_link.h"
#include "engine/session/host_feed.h"
#include "recording.h"

namespace vexahost {

class Player {
 public:
  Player(PluginLink& plugin, Recording& rec) : plugin_(plugin), rec_(rec) {}
  ~Player();
  // Parameters, channels, texts and host objects (before the open).
  void Describe(int pageSeconds);
  // PM_OPENRECORDING with the recording's path, then the event types.
  void Open(const std::string& path);
  void Close();
  // Moves the play position back to the start before a run: pages and event marks of a run are
  // played from the first page.
  void Rewind();
  // Handles a notification of the plug-in; returns true when it was one of the player's.
  bool OnNotification(unsigned code);
  bool finished() const { return finished_; }
  bool playing() const { return playing_; }
  int pagesPlayed() const { return pagesPlayed_; }
  int pageSeconds() const { return pageSeconds_; }
  int64_t pageCount() const;
  DWORD lastActivity() const { return lastActivity_; }
  std::function<void(const std::string&)> onStatus;

 private:
  void PlayPage(int64_t page);
  PluginLink& plugin_;
  Recording& rec_;
  int pageSeconds_ = 30;
  int64_t nextPage_ = 0;
  int pagesPlayed_ = 0;
  bool playing_ = false;
  bool finished_ = false;
  DWORD lastActivity_ = 0;
  void* hypno_ = nullptr;
  void* respa_ = nullptr;
  void* data_ = nullptr;  // libavgctl data object of the event list (the recording's marks)
  vexa::session::PagePlayer pages_;
};

using vexa::session::ChannelChoice;
using vexa::session::ParseChannelChoice;
using vexa::session::WriteTracePreset;

}  // namespace vexahost
