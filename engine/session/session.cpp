// One analysis run of a recording, driven as the reference host drives the plug-in: the
// description and the open, the start, page after page as the run asks, the stop with the
// end-of-run passes and the demodulation pass, the CSV export, the close that saves the result
// files. Every step is the engine function the plug-in calls for the same message.
#include "engine/session/session.h"
#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include "engine/analysis/run_control.h"
#include "engine/export/tidy_csv.h"
#include "engine/protocol/host_protocol.h"
#include "engine/model/plugin_state.h"
#include "engine/protocol/texts.h"
#include "engine/results/result_files.h"
#include "engine/results/store_access.h"
#include "engine/session/host_feed.h"
#include "engine/session/host_records.h"
#include "engine/analysis/detector_passes.h"
#include "engine/session/run_steps.h"
#include "engine/settings/profile_file.h"

namespace vexa::session {

namespace fs = std::filesystem;

namespace {

// A folder of its own for the run's settings (and for the result files when none are kept),
// removed at the end.
class WorkFolder {
 public:
  WorkFolder() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device rd;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      fs::path p = base / ("vexalog-" + std::to_string(rd()) + std::to_string(i));
      if (fs::create_directory(p, ec)) path_ = p;
    }
    if (path_.empty()) throw Error("cannot create a work folder in " + base.string());
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string WithSeparator(const fs::path& p) {
  std::string s = p.string();
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += '/';
  return s;
}

// The settings file the options name: a folder's KVEXALOGX.INI (or its DEFAULT template), or the
// file itself. Empty: none.
fs::path SettingsFileOf(const std::string& settings) {
  if (settings.empty()) return {};
  std::error_code ec;
  const fs::path p(settings);
  if (fs::is_directory(p, ec)) {
    if (fs::is_regular_file(p / "KVEXALOGX.INI", ec)) return p / "KVEXALOGX.INI";
    if (fs::is_regular_file(p / "DEFAULT" / "KVEXALOGX.INI", ec)) return p / "DEFAULT" / "KVEXALOGX.INI";
    throw Error(settings + ": the folder holds no KVEXALOGX.INI");
  }
  if (!fs::is_regular_file(p, ec)) throw Error(settings + ": no such settings file or folder");
  return p;
}

// The plug-in's side of the host protocol, called directly: every message goes to the engine
// function the plug-in's window calls for it, and the host's reactions to the notifications are
// queued as the host would run them after the call.
class Run : public HostSink {
 public:
  Run(Recording& rec, int pageSeconds) : rec_(rec), pageSeconds_(pageSeconds), s_(std::make_unique<PluginState>()) {
  }
  ~Run() {
    StoreFree(s_->trendStore);
    FreeRecordingBuffers(*s_);
  }

  PluginState& state() { return *s_; }
  bool refused() const { return refused_; }
  bool saveFailed() const { return saveFailed_; }
  int saveText() const { return saveText_; }  // the text the failed save was reported with
  const std::string& lastText() const { return lastText_; }
  int pagesPlayed() const { return pagesPlayed_; }
  bool finished() const { return finished_; }

  void Folders(const std::string& settingsFolder, const std::string& dataFolder) {
    UseSettingsFolder(*s_, settingsFolder.c_str());
    SetHostFolder(*s_, settingsFolder.c_str());
    SetDataFolder(*s_, dataFolder.c_str(), [](const char* p) { return FileExists(p); });
  }

  void Open(const std::string& resultPath) {
    DescribeRecording(rec_, pageSeconds_, *this);
    const std::vector<uint16_t> stages = SleepScoreStages(rec_);
    if (!stages.empty()) {
      score_ = SleepScore(rec_.hypnogram().epochSeconds);
      hasScore_ = score_.Append(stages.data(), int32_t(stages.size()));
    }
    for (const ScoredEvent& e : ScoredEvents(rec_)) events_.Add(e.list, e.type, e.start, e.duration);
    PluginState& s = *s_;
    Apply(BeginOpen(s, resultPath.c_str()));
    ImportStagesFrom(s, hasScore_ ? &score_ : nullptr);
    if (!LoadResultFiles(s)) Notice(kNoticeRefused);
    if (s.recordingOpen < 2) Apply(PrepareTraces(s, Env()));
    LoadEventMarks(s);
    SendEventTypes(rec_, *this);
    Drain();
  }

  // The Analysis button: the play position back to the start, then a start.
  void Start() {
    if (!playing_) PlayPosition(0);
    Apply(StartOrStopRun(*s_, Env()));
    Drain();
  }

  int ExportCsv(const std::string& chosenPath) {
    if (!s_->recordingOpen) return 0;
    return SaveCsvOutputs(*s_, chosenPath);
  }

  void SetCursor(int32_t seconds) { SetCursorTime(*s_, seconds); }

  void Close() {
    PluginState& s = *s_;
    timerArmed_ = false;
    s.pageTimerId = 0;
    EndRunAtClose(s);
    if (demodPending_) {
      demodPending_ = false;
      Apply(DemodulationStep(s, Env()));
    }
    if (!SaveResultSet(s, false)) {
      saveFailed_ = saveReported_ = true;
      saveText_ = ResultSaveFailureText(s);
      SetMessageText(s, saveText_);
      Notice(kNoticeRefused);
    }
    ClearRecording(s);
    RunEffects fx;
    CloseNotices(fx);
    Apply(fx);
    ResetTrendCounters(s);
  }

  // HostSink: the messages as the plug-in's window handles them.
  void SetParam(int code, int index, int32_t value) override {
    RunEffects fx;
    vexa::SetParam(*s_, uint16_t(code), uint16_t(index), value, fx);
    Apply(fx);
  }
  void SetString(int type, int index, const char* text) override {
    vexa::SetString(*s_, uint16_t(type), uint16_t(index), text);
  }
  void SetEventType(int index, uint16_t code, const char* name) override {
    vexa::SetEventType(*s_, uint16_t(index), code, name);
  }
  void WavePage(int channel, int rate, const int16_t* samples) override {
    OnChannelPage(*s_, channel, rate, samples);
  }
  void EventPage(int rate, const int16_t* marks) override { OnEventMarks(*s_, rate, marks); }
  void PlayPosition(int32_t position) override {
    if (!s_->baseRate) return;
    Apply(vexa::OnPlayPosition(*s_, position, Env()));
  }

 private:
  enum class Event { Notice, Timer, Demod };
  struct Queued {
    Event what;
    uint16_t code;
  };

  // What the frame does with the engine's effects, without windows: notices reach the host, the
  // page timer and the demodulation command run after the call that asked for them.
  void Apply(const RunEffects& fx) {
    if (fx.saveFailed) saveFailed_ = true;
    for (const RunAction& a : fx.actions) {
      switch (a.kind) {
        case RunActionKind::SendNotice: Notice(uint16_t(a.a)); break;
        case RunActionKind::PostNotice: queue_.push_back({Event::Notice, uint16_t(a.a)}); break;
        case RunActionKind::StartPageTimer:
          if (!s_->pageTimerId) {
            s_->pageTimerId = 1;
            timerArmed_ = true;
            queue_.push_back({Event::Timer, 0});
          }
          break;
        case RunActionKind::KillPageTimer: timerArmed_ = false; break;
        case RunActionKind::PostDemodCommand:
          demodPending_ = true;
          queue_.push_back({Event::Demod, 0});
          break;
        case RunActionKind::ReimportStages:
          ImportStagesFrom(*s_, hasScore_ ? &score_ : nullptr);
          RedoPulsePasses(*s_, nullptr, PulseRedo::Tag);
          break;
        default: break;  // window work
      }
    }
    if (saveFailed_ && !saveReported_) {  // after the run's own text, as the plug-in reports it
      saveReported_ = true;
      saveText_ = ResultSaveFailureText(*s_);
      SetMessageText(*s_, saveText_);
      Notice(kNoticeRefused);
    }
  }

  // The host's reaction to a notification.
  void Notice(uint16_t code) {
    if (code == kNoticeStatus || code == kNoticeRefused) {
      lastText_ = s_->messageText;
      if (code == kNoticeRefused && !IsResultSaveFailureText(lastText_.c_str()) && !playing_) refused_ = true;
      return;
    }
    if (code == kNoticeRunStarted) {
      playing_ = true;
      finished_ = false;
      nextPage_ = 0;
      pagesPlayed_ = 0;
      PlayNext();
    } else if (code == kNoticeNextPage && playing_) {
      if (nextPage_ < PageCount(rec_, pageSeconds_)) {
        PlayNext();
      } else {
        playing_ = false;
        finished_ = true;
        Stop();
      }
    }
  }

  void PlayNext() {
    pages_.Play(rec_, nextPage_++, pageSeconds_, *this);
    ++pagesPlayed_;
  }

  // The host's stop message.
  void Stop() {
    PluginState& s = *s_;
    timerArmed_ = false;
    s.pageTimerId = 0;
    if (s.analysisState) Apply(FinishRun(s, Env()));
  }

  void Drain() {
    while (!queue_.empty()) {
      const Queued q = queue_.front();
      queue_.pop_front();
      switch (q.what) {
        case Event::Notice: Notice(q.code); break;
        case Event::Timer:
          if (!timerArmed_) break;
          timerArmed_ = false;
          s_->pageTimerId = 0;
          if (s_->analysisState) Notice(kNoticeNextPage);
          break;
        case Event::Demod:
          if (!demodPending_) break;
          demodPending_ = false;
          Apply(DemodulationStep(*s_, Env()));
          break;
      }
    }
  }

  // What the run borrows for one call: the recording's sleep score and events, the result files.
  RunEnv Env() {
    RunEnv env = PluginRunEnv();
    env.hypnogram = hasScore_ ? &score_ : nullptr;
    env.respEvents = &events_;
    return env;
  }

  Recording& rec_;
  int pageSeconds_;
  std::unique_ptr<PluginState> s_;
  SleepScore score_;
  bool hasScore_ = false;
  EventLists events_;
  PagePlayer pages_;
  std::deque<Queued> queue_;
  bool timerArmed_ = false, demodPending_ = false;
  bool playing_ = false, finished_ = false, refused_ = false;
  bool saveFailed_ = false, saveReported_ = false;
  int saveText_ = kTextResultSaveFailed;
  int64_t nextPage_ = 0;
  int pagesPlayed_ = 0;
  std::string lastText_;
};

std::string StemOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

Error::Error(const std::string& message, int status) : std::runtime_error(message), status(status) {}

AnalyseResult Analyse(const AnalyseOptions& o) {
  if (o.pageSeconds <= 0 || o.pageSeconds > 3600) throw Error("the page time must be 1 to 3600 seconds");
  if (o.recording.empty()) throw Error("no recording given");
  Recording rec;
  std::string error;
  if (!rec.Open(o.recording, error)) throw Error(o.recording + ": " + error);
  if (!o.hypnogram.empty() && !rec.LoadHypnogram(o.hypnogram, error)) throw Error(o.recording + ": " + error);

  WorkFolder work;
  const fs::path settingsDir = work.path() / "settings";
  const fs::path dataDir = work.path() / "data";
  std::error_code ec;
  fs::create_directories(settingsDir, ec);
  fs::create_directories(dataDir, ec);
  if (const fs::path ini = SettingsFileOf(o.settings); !ini.empty()) {
    if (!fs::copy_file(ini, settingsDir / "KVEXALOGX.INI", ec)) throw Error(o.settings + ": cannot read " + ini.string());
  }
  if (!o.traces.empty()) {
    std::vector<std::string> report;
    if (!WriteTracePreset(WithSeparator(settingsDir), o.traces, rec, {}, report, error)) throw Error(error);
  }

  // Result files and exports: in the output folder, or in the work folder when none are kept.
  fs::path out = o.writeFiles ? fs::path(o.outDir.empty() ? "." : o.outDir) : work.path() / "out";
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) throw Error(out.string() + ": cannot create the output folder");
  out = fs::absolute(out, ec);
  const std::string stem = StemOf(o.recording);
  const std::string resultPath = (out / (stem + ".EDF")).string();
  if (resultPath.size() + 16 >= kPathBytes) throw Error(out.string() + ": the output path is too long");

  Run run(rec, o.pageSeconds);
  run.Folders(WithSeparator(settingsDir), dataDir.string());
  run.Open(resultPath);
  run.Start();
  if (run.refused()) throw Error("the run was refused: " + run.lastText(), 5);
  if (!run.finished()) throw Error("the run stopped after " + std::to_string(run.pagesPlayed()) + " pages", 6);

  AnalyseResult result;
  result.epochs = run.state().analysedEpochEnd;
  const bool tidy = o.format != OutputFormat::Native || !o.writeFiles;
  if (tidy) result.tidy = TidyRows(run.state());
  if (o.writeFiles && o.format != OutputFormat::Tidy) {
    const std::string chosen = (out / (stem + ".CSV")).string();
    if (run.ExportCsv(chosen) != 1) throw Error("the CSV export failed: " + std::string(run.state().messageText), 7);
  }
  if (o.writeFiles && tidy) {
    const std::string path = (out / (stem + "-TIDY.csv")).string();
    if (!WriteTidyCsv(result.tidy, path)) throw Error(path + ": the tidy table could not be written", 7);
  }
  // The cursor in the middle of the recording, as the reference host leaves it.
  run.SetCursor(int32_t(rec.seconds() / 2));
  run.Close();
  if (run.saveFailed()) throw Error(TextById(run.saveText()), 8);
  if (o.writeFiles) {
    for (const auto& entry : fs::directory_iterator(out, ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file(ec) && name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
          (name[stem.size()] == '.' || name[stem.size()] == '-') && name.find(".tmp") == std::string::npos)
        result.written.push_back(entry.path().string());
    }
    std::sort(result.written.begin(), result.written.end());
  }
  return result;
}

}  // namespace vexa::session
