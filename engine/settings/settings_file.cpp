// Settings file: the display, file and detector keys, and the template and path rules.
#include <cstdio>
#include <cstring>
#include "engine/settings/condition_ranges.h"
#include "engine/settings/settings.h"
#include "engine/settings/settings_io.h"

namespace vexa {

// Both fields are emptied before any check, so a null or too long folder also drops an earlier
// setting. An empty iniPath is then the mark that CopySettingsTemplate and WriteSettings test
// before they touch a file. The folder argument must not point into state.iniFolder, since that
// field is cleared before the argument is measured.
bool SetSettingsFolder(PluginState& state, const char* folder) {
  state.iniFolder[0] = '\0';
  state.iniPath[0] = '\0';
  if (!folder) return false;
  size_t n = std::strlen(folder);
  // The file name has 13 characters, and >= keeps one byte for the terminator. With a 260-byte
  // iniPath a folder of 246 characters would pass (246 + 13 = 259) and one of 247 would be
  // refused. Only iniPath is measured, so iniFolder must hold at least 13 bytes less than iniPath.
  if (n + std::strlen(kSettingsFileName) >= sizeof state.iniPath) return false;
  std::memcpy(state.iniFolder, folder, n + 1);
  std::snprintf(state.iniPath, sizeof state.iniPath, "%s%s", folder, kSettingsFileName);
  return true;
}

bool CopySettingsTemplate(const PluginState& state) {
  // The length is bounded by the field, so a field without a terminator is not read past its end.
  std::string target(state.iniPath, strnlen(state.iniPath, sizeof state.iniPath));
  if (target.empty() || FileExists(target)) return false;
  std::string source = std::string(state.iniFolder, strnlen(state.iniFolder, sizeof state.iniFolder)) +
                       "DEFAULT\\" + kSettingsFileName;
  FILE* in = std::fopen(NativePath(source).c_str(), "rb");
  if (!in) return false;
  // The whole template is gathered in memory before the target is opened, so a failed read leaves
  // no target behind.
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
  // fread gives 0 both at the end of the file and on an error; only ferror tells a complete
  // template from a cut one.
  bool ok = !std::ferror(in);
  std::fclose(in);
  if (!ok) return false;
  // Checked again just before writing: a file that appeared meanwhile is kept.
  if (FileExists(target)) return false;
  FILE* out = std::fopen(NativePath(target).c_str(), "wb");
  if (!out) return false;
  ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts too. It stands left of
  // && so that the file is closed even after a short write.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) std::remove(NativePath(target).c_str());  // no half copy in place of the settings
  return ok;
}

// Fields are assigned whether or not their key exists, so values from an earlier read do not
// survive where a key is missing.
void ReadSettings(PluginState& s, const ProfileFile& f) {
  ProfileFile::SectionReader sec = f.Reader("INITIAL");
  // ReadU16 keeps the low 16 bits without a range check: 65537 in the file becomes 1, and -1
  // becomes 65535.
  s.save.previewPrint = ReadU16(sec, "PreviewPrint", 1);
  s.reportTextMode = ReadU16(sec, "ReportTextMode", 0);
  s.autoLinkMeas = ReadU16(sec, "AutoLinkMeas", 1);
  s.timeScaleMode = ReadU16(sec, "TimeScaleMode", 1);
  s.refreshPages = sec.GetInt("TrendUpdate", 5);
  s.editors.respEditViewSeconds = sec.GetInt("RespEditViewTime", 60);
  s.showEventSw = ReadU16(sec, "ShowEventSw", 0);
  s.editors.respEditMagNum = sec.GetInt("RespEditMag1", 1);
  s.editors.respEditMagDen = sec.GetInt("RespEditMag2", 1);
  s.save.saveEpwFileSw = ReadU16(sec, "SaveEPWFileSw", 1);
  s.save.saveRawFileSw = ReadU16(sec, "SaveRAWFileSw", 1);
  s.save.saveCsvFileSw = ReadU16(sec, "SaveCSVFileSw", 0);
  ReadText(sec, "CSVFile", "", kPathBytes, s.csvFilePath);
  ReadText(sec, "RAWFile", "", kPathBytes, s.rawFilePath);

  // A refused value becomes 3600; it is not moved to the nearest allowed one.
  s.cond.trendViewSeconds = InRangeOr(f.GetInt("BIOINFO", "TrendViewTime", 3600), TrendViewSecondsAllowed, 3600);

  HrCondition& hr = s.detectorCond.hr;
  sec = f.Reader("HRCOND");
  hr.pvtErrorSw = ReadU16(sec, "PVTErrorSw", 1);
  hr.pvtErrorSd = sec.GetInt("PVTErrorSD", 20);
  hr.analyPol = sec.GetInt("AnalyPol", 1);
  // A missing key already gives 1, so this catches a 0 stored in the file. Other values, negative
  // ones included, pass unchanged.
  if (hr.analyPol == 0) hr.analyPol = 1;
  hr.detectLevel = sec.GetInt("DetectLevel", 120);
  // The second level has no key of its own and restarts equal to the first: DetectLevel=150 sets
  // both to 150.
  hr.detectLevel2 = hr.detectLevel;
  hr.levelTableN = sec.GetInt("LevelTableN", 5);
  hr.minRRInterval = sec.GetInt("MinRRInterval", 300);
  hr.maxRRInterval = sec.GetInt("MaxRRInterval", 2000);
  hr.noResponseTime = sec.GetInt("NoResponseTime", 200);
  hr.mAvgTime = sec.GetInt("MAvgTime", 3000);

  s.detectorCond.npv.levelTableN = f.GetInt("NPVCOND", "LevelTableN", 5);

  RespCondition& rc = s.detectorCond.resp;
  // AnalyPol, DetectLevel and LevelTableN also exist in HRCOND, so sec must be switched before
  // these reads.
  sec = f.Reader("RESPCOND");
  rc.analyPol = sec.GetInt("AnalyPol", 1);
  if (rc.analyPol == 0) rc.analyPol = 1;
  rc.detectLevel = sec.GetInt("DetectLevel", 300);
  rc.detectLevel2 = rc.detectLevel;
  rc.levelTableN = sec.GetInt("LevelTableN", 3);
  rc.minRRInterval = sec.GetInt("MinRRInterval", 1000);
  rc.maxRRInterval = sec.GetInt("MaxRRInterval", 30000);
  rc.noResponseTime = sec.GetInt("NoResponseTime", 500);
  rc.respBaseTime = sec.GetInt("RespBaseTime", 20);
  rc.autoRespInterval = sec.GetInt("AutoRespInterval", 500);
  rc.autoRespTopDiv = sec.GetInt("AutoRespTopDiv", 8);
  rc.autoRespBottomDiv = sec.GetInt("AutoRespBottomDiv", 200);
  rc.respAnalyFreq = sec.GetInt("RespAnalyFreq", 20);
  rc.respDetectMode = ReadU16(sec, "RespDetectMode", 0);

  PulseCondition& pc = s.detectorCond.pulse;
  sec = f.Reader("PULSECOND");
  pc.showPulsePeak = ReadU16(sec, "ShowPulsePeak", 1);
  pc.trendGraphSw = ReadU16(sec, "TrendGraphSw", 1);
  pc.reportTableSw = ReadU16(sec, "ReportTableSw", 1);
  pc.eventTableSw = ReadU16(sec, "EventTableSw", 1);
  pc.mAvgTime = sec.GetInt("MAvgTime", 5000);
  pc.baseTime = sec.GetInt("BaseTime", 90);
  pc.setupDetectDiv = sec.GetInt("SetupDetectDiv", 6);
  pc.minDur = sec.GetInt("MinDur", 10);
  pc.maxDur = sec.GetInt("MaxDur", 300);
  // These times may be negative and are read as full integers; ReadU16 would turn -20 into 65516.
  pc.respRelTime1 = sec.GetInt("RespRelTime1", -20);
  pc.respRelTime2 = sec.GetInt("RespRelTime2", 0);
  pc.arousalRelTime1 = sec.GetInt("ArousalRelTime1", -20);
  pc.arousalRelTime2 = sec.GetInt("ArousalRelTime2", 0);
  s.editors.pulseEditViewSeconds = sec.GetInt("PulseEditViewTime", 300);
  s.editors.pulseEditMagNum = sec.GetInt("PulseEditMag1", 1);
  s.editors.pulseEditMagDen = sec.GetInt("PulseEditMag2", 1);

  ReadConditions(s, f);
}

bool ReadSettings(PluginState& state) {
  ProfileFile f;
  bool read = f.Load(FieldText(state.iniPath));
  // Runs even when the load failed, because this call is what puts the defaults into the state.
  ReadSettings(state, f);
  return read;
}

// Fewer keys are written here than are read: PreviewPrint, PVTErrorSD and the DetectLevel of
// RESPCOND, for example, are only read, so a change to their fields is not stored by these lines.
// A new setting that must last needs a line here and one in ReadSettings, with the same section
// and key.
void WriteSettings(const PluginState& s, ProfileFile& f) {
  ProfileFile::SectionWriter sec = f.Writer("INITIAL");
  sec.SetInt("AutoLinkMeas", s.autoLinkMeas);
  sec.SetInt("TimeScaleMode", s.timeScaleMode);
  sec.SetInt("TrendUpdate", s.refreshPages);
  sec.SetInt("RespEditViewTime", s.editors.respEditViewSeconds);
  sec.SetInt("RespEditMag1", s.editors.respEditMagNum);
  sec.SetInt("RespEditMag2", s.editors.respEditMagDen);
  sec.SetInt("ShowEventSw", s.showEventSw);
  sec.SetInt("SaveEPWFileSw", s.save.saveEpwFileSw);
  sec.SetInt("SaveRAWFileSw", s.save.saveRawFileSw);
  sec.SetInt("SaveCSVFileSw", s.save.saveCsvFileSw);

  f.SetInt("BIOINFO", "TrendViewTime", s.cond.trendViewSeconds);

  const HrCondition& hr = s.detectorCond.hr;
  sec = f.Writer("HRCOND");
  sec.SetInt("AnalyPol", hr.analyPol);
  sec.SetInt("PVTErrorSw", hr.pvtErrorSw);
  sec.SetInt("DetectLevel", hr.detectLevel);
  sec.SetInt("MAvgTime", hr.mAvgTime);

  const RespCondition& rc = s.detectorCond.resp;
  sec = f.Writer("RESPCOND");
  sec.SetInt("RespBaseTime", rc.respBaseTime);
  sec.SetInt("AutoRespInterval", rc.autoRespInterval);
  sec.SetInt("AutoRespBottomDiv", rc.autoRespBottomDiv);
  sec.SetInt("AutoRespTopDiv", rc.autoRespTopDiv);
  sec.SetInt("RespAnalyFreq", rc.respAnalyFreq);
  sec.SetInt("RespDetectMode", rc.respDetectMode);
  sec.SetInt("AnalyPol", rc.analyPol);

  const PulseCondition& pc = s.detectorCond.pulse;
  sec = f.Writer("PULSECOND");
  sec.SetInt("ShowPulsePeak", pc.showPulsePeak);
  sec.SetInt("TrendGraphSw", pc.trendGraphSw);
  sec.SetInt("ReportTableSw", pc.reportTableSw);
  sec.SetInt("EventTableSw", pc.eventTableSw);
  sec.SetInt("MAvgTime", pc.mAvgTime);
  sec.SetInt("BaseTime", pc.baseTime);
  sec.SetInt("SetupDetectDiv", pc.setupDetectDiv);
  sec.SetInt("MinDur", pc.minDur);
  sec.SetInt("MaxDur", pc.maxDur);
  sec.SetInt("PulseEditViewTime", s.editors.pulseEditViewSeconds);
  sec.SetInt("PulseEditMag1", s.editors.pulseEditMagNum);
  sec.SetInt("PulseEditMag2", s.editors.pulseEditMagDen);
  sec.SetInt("RespRelTime1", pc.respRelTime1);
  sec.SetInt("RespRelTime2", pc.respRelTime2);
  sec.SetInt("ArousalRelTime1", pc.arousalRelTime1);
  sec.SetInt("ArousalRelTime2", pc.arousalRelTime2);

  f.SetString("INITIAL", "CSVFile", FieldText(s.csvFilePath));
  f.SetString("INITIAL", "RAWFile", FieldText(s.rawFilePath));

  WriteConditions(s, f);
}

bool WriteSettings(const PluginState& state) {
  std::string path = FieldText(state.iniPath);
  if (path.empty()) return false;
  ProfileFile f;
  // The result is not checked, so saving goes on when there is no file yet.
  f.Load(path);  // keys the plug-in does not know stay in the file
  WriteSettings(state, f);
  return f.Save(path);
}

}  // namespace vexa
