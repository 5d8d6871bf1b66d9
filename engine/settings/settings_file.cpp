// Settings file: the display, file and detector keys, and the template and path rules.
#include <cstdio>
#include <cstring>
#include "engine/settings/condition_ranges.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"

namespace vexa {

bool SetSettingsFolder(PluginState& state, const char* folder) {
  // Both fields are emptied before any check, so each failing return leaves no stale path behind,
  // and an empty iniPath makes CopySettingsTemplate and WriteSettings return false. folder must
  // therefore not point into either field, since its text would be gone before it is read.
  state.iniFolder[0] = '\0';
  state.iniPath[0] = '\0';
  if (!folder) return false;
  size_t n = std::strlen(folder);
  // The name is 13 bytes long, and >= keeps one more byte for the terminator. With a 260-byte
  // iniPath, for example, a folder of 246 bytes passes (259 < 260) and one of 247 is refused. The
  // snprintf below can then never cut the path.
  if (n + std::strlen(kSettingsFileName) >= sizeof state.iniPath) return false;
  std::memcpy(state.iniFolder, folder, n + 1);
  std::snprintf(state.iniPath, sizeof state.iniPath, "%s%s", folder, kSettingsFileName);
  return true;
}

// The template is read completely into memory before the target is opened, so a missing or
// unreadable template creates no settings file. An empty template counts as a good copy and gives
// an empty file.
bool CopySettingsTemplate(const PluginState& state) {
  // strnlen stops at the end of the field, so a field without a terminator is not read past its
  // end.
  std::string target(state.iniPath, strnlen(state.iniPath, sizeof state.iniPath));
  if (target.empty() || FileExists(target)) return false;
  std::string source = std::string(state.iniFolder, strnlen(state.iniFolder, sizeof state.iniFolder)) +
                       "DEFAULT\\" + kSettingsFileName;
  FILE* in = std::fopen(NativePath(source).c_str(), "rb");
  if (!in) return false;
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  // fread returns 0 both at the end of the file and on an error. Only ferror tells them apart, and
  // it has to be asked before the stream is closed.
  bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) return false;
  // Checked again just before writing: a file that appeared meanwhile is kept.
  if (FileExists(target)) return false;
  FILE* out = std::fopen(NativePath(target).c_str(), "wb");
  if (!out) return false;
  ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here. It stands left of
  // && so that the stream is closed even when fwrite already failed.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) std::remove(NativePath(target).c_str());  // no half copy in place of the settings
  return ok;
}

// Every field read here is overwritten: a missing key or an empty value gives the default in the
// call, while text that does not start with a number gives 0. Switches go through ReadU16, which
// keeps the low 16 bits, so 65537 reads as 1.
void ReadSettings(PluginState& s, const ProfileFile& f) {
  const char* sec = "INITIAL";
  // PreviewPrint and ReportTextMode are read but not set by WriteSettings, so a save leaves their
  // lines in the file as they are. The same holds for NPVCOND and for several HRCOND and RESPCOND
  // keys, such as LevelTableN and MinRRInterval.
  s.save.previewPrint = ReadU16(f, sec, "PreviewPrint", 1);
  s.reportTextMode = ReadU16(f, sec, "ReportTextMode", 0);
  s.autoLinkMeas = ReadU16(f, sec, "AutoLinkMeas", 1);
  s.timeScaleMode = ReadU16(f, sec, "TimeScaleMode", 1);
  s.refreshPages = f.GetInt(sec, "TrendUpdate", 5);
  s.editors.respEditViewSeconds = f.GetInt(sec, "RespEditViewTime", 60);
  s.showEventSw = ReadU16(f, sec, "ShowEventSw", 0);
  s.editors.respEditMagNum = f.GetInt(sec, "RespEditMag1", 1);
  s.editors.respEditMagDen = f.GetInt(sec, "RespEditMag2", 1);
  s.save.saveEpwFileSw = ReadU16(f, sec, "SaveEPWFileSw", 1);
  s.save.saveRawFileSw = ReadU16(f, sec, "SaveRAWFileSw", 1);
  s.save.saveCsvFileSw = ReadU16(f, sec, "SaveCSVFileSw", 0);
  // The paths are limited by the smaller of kPathBytes and the field size, terminator included. A
  // longer path is cut without splitting a double-byte character.
  ReadText(f, sec, "CSVFile", "", kPathBytes, s.csvFilePath);
  ReadText(f, sec, "RAWFile", "", kPathBytes, s.rawFilePath);

  // 3600 is given twice for two cases: the first replaces a missing or empty value, the second a
  // number that TrendViewSecondsAllowed rejects.
  s.cond.trendViewSeconds = InRangeOr(f.GetInt("BIOINFO", "TrendViewTime", 3600), TrendViewSecondsAllowed, 3600);

  HrCondition& hr = s.detectorCond.hr;
  sec = "HRCOND";
  hr.pvtErrorSw = ReadU16(f, sec, "PVTErrorSw", 1);
  hr.pvtErrorSd = f.GetInt(sec, "PVTErrorSD", 20);
  hr.analyPol = f.GetInt(sec, "AnalyPol", 1);
  // A polarity of 0 can come from "0" or from text that is not a number, and becomes 1 in both
  // cases. Negative values stay as they are.
  if (hr.analyPol == 0) hr.analyPol = 1;
  hr.detectLevel = f.GetInt(sec, "DetectLevel", 120);
  // The second level has no key of its own: each read sets it equal to the first, whatever it held
  // before.
  hr.detectLevel2 = hr.detectLevel;
  hr.levelTableN = f.GetInt(sec, "LevelTableN", 5);
  hr.minRRInterval = f.GetInt(sec, "MinRRInterval", 300);
  hr.maxRRInterval = f.GetInt(sec, "MaxRRInterval", 2000);
  hr.noResponseTime = f.GetInt(sec, "NoResponseTime", 200);
  hr.mAvgTime = f.GetInt(sec, "MAvgTime", 3000);

  s.detectorCond.npv.levelTableN = f.GetInt("NPVCOND", "LevelTableN", 5);

  RespCondition& rc = s.detectorCond.resp;
  sec = "RESPCOND";
  rc.analyPol = f.GetInt(sec, "AnalyPol", 1);
  if (rc.analyPol == 0) rc.analyPol = 1;
  rc.detectLevel = f.GetInt(sec, "DetectLevel", 300);
  rc.detectLevel2 = rc.detectLevel;
  rc.levelTableN = f.GetInt(sec, "LevelTableN", 3);
  rc.minRRInterval = f.GetInt(sec, "MinRRInterval", 1000);
  rc.maxRRInterval = f.GetInt(sec, "MaxRRInterval", 30000);
  rc.noResponseTime = f.GetInt(sec, "NoResponseTime", 500);
  rc.respBaseTime = f.GetInt(sec, "RespBaseTime", 20);
  rc.autoRespInterval = f.GetInt(sec, "AutoRespInterval", 500);
  rc.autoRespTopDiv = f.GetInt(sec, "AutoRespTopDiv", 8);
  rc.autoRespBottomDiv = f.GetInt(sec, "AutoRespBottomDiv", 200);
  rc.respAnalyFreq = f.GetInt(sec, "RespAnalyFreq", 20);
  rc.respDetectMode = ReadU16(f, sec, "RespDetectMode", 0);

  PulseCondition& pc = s.detectorCond.pulse;
  sec = "PULSECOND";
  pc.showPulsePeak = ReadU16(f, sec, "ShowPulsePeak", 1);
  pc.trendGraphSw = ReadU16(f, sec, "TrendGraphSw", 1);
  pc.reportTableSw = ReadU16(f, sec, "ReportTableSw", 1);
  pc.eventTableSw = ReadU16(f, sec, "EventTableSw", 1);
  pc.mAvgTime = f.GetInt(sec, "MAvgTime", 5000);
  pc.baseTime = f.GetInt(sec, "BaseTime", 90);
  pc.setupDetectDiv = f.GetInt(sec, "SetupDetectDiv", 6);
  pc.minDur = f.GetInt(sec, "MinDur", 10);
  pc.maxDur = f.GetInt(sec, "MaxDur", 300);
  // The relative times can be negative, so they are read with GetInt; ReadU16 would turn the
  // default -20 into 65516.
  pc.respRelTime1 = f.GetInt(sec, "RespRelTime1", -20);
  pc.respRelTime2 = f.GetInt(sec, "RespRelTime2", 0);
  pc.arousalRelTime1 = f.GetInt(sec, "ArousalRelTime1", -20);
  pc.arousalRelTime2 = f.GetInt(sec, "ArousalRelTime2", 0);
  // The pulse editor's view settings are kept in PULSECOND, whereas those of the respiration
  // editor are in INITIAL. The writer uses the same sections, and both sides must change together.
  s.editors.pulseEditViewSeconds = f.GetInt(sec, "PulseEditViewTime", 300);
  s.editors.pulseEditMagNum = f.GetInt(sec, "PulseEditMag1", 1);
  s.editors.pulseEditMagDen = f.GetInt(sec, "PulseEditMag2", 1);

  ReadConditions(s, f);
}

// False does not mean that state is unchanged: after a failed load the profile is empty, and the
// defaults replace the settings in state.
bool ReadSettings(PluginState& state) {
  ProfileFile f;
  bool read = f.Load(FieldText(state.iniPath));
  ReadSettings(state, f);
  return read;
}

// Only the profile in memory changes here; the caller has to save it. New sections go to the end
// of the profile and new keys to the end of their section, so the order of these calls sets the
// layout of a newly created file.
void WriteSettings(const PluginState& s, ProfileFile& f) {
  const char* sec = "INITIAL";
  f.SetInt(sec, "AutoLinkMeas", s.autoLinkMeas);
  f.SetInt(sec, "TimeScaleMode", s.timeScaleMode);
  f.SetInt(sec, "TrendUpdate", s.refreshPages);
  f.SetInt(sec, "RespEditViewTime", s.editors.respEditViewSeconds);
  f.SetInt(sec, "RespEditMag1", s.editors.respEditMagNum);
  f.SetInt(sec, "RespEditMag2", s.editors.respEditMagDen);
  f.SetInt(sec, "ShowEventSw", s.showEventSw);
  f.SetInt(sec, "SaveEPWFileSw", s.save.saveEpwFileSw);
  f.SetInt(sec, "SaveRAWFileSw", s.save.saveRawFileSw);
  f.SetInt(sec, "SaveCSVFileSw", s.save.saveCsvFileSw);

  f.SetInt("BIOINFO", "TrendViewTime", s.cond.trendViewSeconds);

  const HrCondition& hr = s.detectorCond.hr;
  sec = "HRCOND";
  f.SetInt(sec, "AnalyPol", hr.analyPol);
  f.SetInt(sec, "PVTErrorSw", hr.pvtErrorSw);
  // detectLevel2 is not saved, so a second level that differs from the first is lost at the next
  // read.
  f.SetInt(sec, "DetectLevel", hr.detectLevel);
  f.SetInt(sec, "MAvgTime", hr.mAvgTime);

  const RespCondition& rc = s.detectorCond.resp;
  sec = "RESPCOND";
  f.SetInt(sec, "RespBaseTime", rc.respBaseTime);
  f.SetInt(sec, "AutoRespInterval", rc.autoRespInterval);
  f.SetInt(sec, "AutoRespBottomDiv", rc.autoRespBottomDiv);
  f.SetInt(sec, "AutoRespTopDiv", rc.autoRespTopDiv);
  f.SetInt(sec, "RespAnalyFreq", rc.respAnalyFreq);
  f.SetInt(sec, "RespDetectMode", rc.respDetectMode);
  f.SetInt(sec, "AnalyPol", rc.analyPol);

  const PulseCondition& pc = s.detectorCond.pulse;
  sec = "PULSECOND";
  f.SetInt(sec, "ShowPulsePeak", pc.showPulsePeak);
  f.SetInt(sec, "TrendGraphSw", pc.trendGraphSw);
  f.SetInt(sec, "ReportTableSw", pc.reportTableSw);
  f.SetInt(sec, "EventTableSw", pc.eventTableSw);
  f.SetInt(sec, "MAvgTime", pc.mAvgTime);
  f.SetInt(sec, "BaseTime", pc.baseTime);
  f.SetInt(sec, "SetupDetectDiv", pc.setupDetectDiv);
  f.SetInt(sec, "MinDur", pc.minDur);
  f.SetInt(sec, "MaxDur", pc.maxDur);
  f.SetInt(sec, "PulseEditViewTime", s.editors.pulseEditViewSeconds);
  f.SetInt(sec, "PulseEditMag1", s.editors.pulseEditMagNum);
  f.SetInt(sec, "PulseEditMag2", s.editors.pulseEditMagDen);
  f.SetInt(sec, "RespRelTime1", pc.respRelTime1);
  f.SetInt(sec, "RespRelTime2", pc.respRelTime2);
  f.SetInt(sec, "ArousalRelTime1", pc.arousalRelTime1);
  f.SetInt(sec, "ArousalRelTime2", pc.arousalRelTime2);

  // Although set last, both paths land in INITIAL, after the keys that section already has, and
  // not behind PULSECOND.
  f.SetString("INITIAL", "CSVFile", FieldText(s.csvFilePath));
  f.SetString("INITIAL", "RAWFile", FieldText(s.rawFilePath));

  WriteConditions(s, f);
}

// The file is loaded again for each save instead of keeping a profile from the last read, so
// changes made on disk since then to keys not written here survive.
bool WriteSettings(const PluginState& state) {
  std::string path = FieldText(state.iniPath);
  if (path.empty()) return false;
  ProfileFile f;
  // The result is ignored on purpose: without a file the profile starts empty, and Save then
  // creates the file with the written keys.
  f.Load(path);  // keys the plug-in does not know stay in the file
  WriteSettings(state, f);
  return f.Save(path);
}

}  // namespace vexa
