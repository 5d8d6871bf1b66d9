#pragma once
// Trend result file (".TNDCDM", magic "KTRNDADV"): the analysis conditions that produced the
// results followed by the whole trend store. The layout is fixed: a 512-byte header, a 16384-byte
// block of 16 trace records, a 1024-byte block of 8 frequency bands, an optional 4 x 1024-byte
// block of demodulation band tables, then traceCount x epochCapacity records of 128 bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "engine/model/capacities.h"

namespace vexa {

struct PluginState;

constexpr int kTrendHeaderBytes = 512;
constexpr int kTrendTraceRecordBytes = 1024;
constexpr int kTrendTraceBlockBytes = 16 * kTrendTraceRecordBytes;
constexpr int kBandRecordBytes = 128;
constexpr int kTrendBandBlockBytes = 8 * kBandRecordBytes;
constexpr int kCdmTableBytes = 8 * kBandRecordBytes;
constexpr int kTrendFileRecordBytes = 128;  // one EpochRecord
// Largest demodulation table count a reader accepts (a 32 KB block buffer).
constexpr int kMaxCdmTablesInFile = 32;

// Everything one trace record of the file holds (numbers as stored: u16 fields widened).
struct TrendTraceImage {
  int32_t analysisType = 0, signalType = 0, trendItem = 0, slotIndex = -1;
  int32_t rejMode = 0, rejLevelMin = 0, rejLevelMax = 0, rejPP = 0, lff = 0, hff = 0;
  int32_t relativeSw = 0, minRefScale = 0, maxRefScale = 0;
  int32_t rate = 0, calPhys = 0, calRaw = 0, sensitivity = 0, physOffset = 0, rawZero = 0;
  int32_t featureLineSw = 0, featureLineTime = 0, referenceX100 = 0, sampleMode = 0, ampMode = 0;
  int32_t minScale[kTrendItems] = {}, maxScale[kTrendItems] = {}, itemSelect[kTrendItems] = {};
  char title[32] = {};
  char channelLabel[32] = {};
};

// A frequency band or a demodulation band (low/high = minFreq/maxFreq or Center/Width).
struct BandImage {
  int32_t enable = 0, show = 0, color = 0, low = 0, high = 0;
  char label[32] = {};
};

struct TrendFileImage {
  int32_t traceCount = 0, windowType = 0, logScaleASw = 0, logScalePSw = 0;
  int32_t analysisUnitMs = 0, trendViewSeconds = 0, fftPoints = 0, edgePercent = 0, fMin = 0, fMax = 0;
  int32_t epochCapacity = 0, analysedEpochEnd = 0;
  int32_t cdmTableBytes = kCdmTableBytes;  // 0 = no demodulation block
  int32_t cdmTableCount = kCdmTables;
  char condTitle[64] = {};
  TrendTraceImage traces[kMaxTraces];
  BandImage bands[kMaxFreqBands];
  BandImage cdm[kCdmTables][kCdmBandsPerTable];
};

// Codecs of the fixed records (out/in must hold the record size).
void EncodeTrendHeader(const TrendFileImage& img, uint8_t* out);
void DecodeTrendHeader(const uint8_t* in, TrendFileImage& img);
void EncodeTrendTraceRecord(const TrendTraceImage& t, uint8_t* out);
// Applies the rules for older files: reference from offset 48 unless offset 104 is > 0,
// featureLineTime 0 read as 300.
void DecodeTrendTraceRecord(const uint8_t* in, TrendTraceImage& t);
void EncodeBandRecord(const BandImage& b, uint8_t* out);
void DecodeBandRecord(const uint8_t* in, BandImage& b);

// Bytes of the file for a given trace count and capacity (with the demodulation block).
int64_t TrendFileBytes(int traceCount, int epochCapacity);

// Writes the whole file: header, blocks, then traceCount x epochCapacity x 128 store bytes taken
// from `store` (zero-filled beyond storeBytes). False when the file could not be written; the
// previous file then stays unchanged.
bool WriteTrendFileImage(const std::string& path, const TrendFileImage& img, const uint8_t* store,
                         size_t storeBytes);

enum TrendLoadCode : int32_t {
  kTrendLoadNoFile = -1,
  kTrendLoadShortHeader = -2,
  kTrendLoadBadMagic = -3,
  kTrendLoadBadHeader = -4,  // trace count, epoch counts or table count impossible
  kTrendLoadBadConditions = -5,  // conditions the set-up dialog cannot produce (file refused)
};

struct TrendFileRead {
  int32_t code = kTrendLoadNoFile;  // 0 when the header was accepted, else a TrendLoadCode
  bool traceBlock = false, bandBlock = false, cdmBlock = false;
  int cdmTablesRead = 0;        // tables restored (at most 4)
  bool storeAllocated = false;  // the sink gave a store block
  bool storeComplete = false;   // the block holds traceCount x analysedEpochEnd records
};

// Name of the first restored condition outside what the set-up dialog and the menus can set
// (header fields, the traces in use, the bands), or nullptr when every one is allowed.
const char* ImpossibleCondition(const TrendFileImage& img, const TrendFileRead& r);

// Gives a zero-filled block of at least n bytes for the store, or null when it cannot.
using StoreSink = std::function<uint8_t*(size_t n)>;

// Reads a trend file into img and, through the sink, its store (traceCount x epochCapacity x 128
// + 256 bytes, of which the analysed epochs are read). Counts from the header are checked against
// each other and against the real file length before the sink is asked for memory.
TrendFileRead ReadTrendFileImage(const std::string& path, TrendFileImage& img, const StoreSink& sink);

// ---------------------------------------------------------------- the state operations

// Hook that recomputes the moving-average slot of one trace (HR and PulseEx) after a load.
using SmoothTrendHook = void (*)(PluginState& state, int trace);

// Image of the state's conditions (header fields, 16 traces, bands and demodulation tables).
void TrendImageFromState(const PluginState& s, TrendFileImage& img);

// Returns analysedEpochEnd when written, -1 when nothing was written (no open recording, nothing
// modified, no store, no analysed epoch, or the file could not be written: resultsModified stays set).
int32_t SaveTrendFile(PluginState& s, const std::string& path);

// Returns epochCapacity when the whole file was read, 0 when the conditions were read but the store
// was short or could not be allocated, -1 when no recording is open or the file cannot be opened,
// -2 for a header shorter than 512 bytes, -3 for a wrong magic, -4 for impossible header values,
// -5 for conditions outside the set-up ranges (the current conditions stay, the results are empty).
// A complete load sets resultsPresent = 1 and recordingOpen = 2. A store claiming more analysed
// epochs than the open recording can hold is cut to the recording's epochs.
int32_t LoadTrendFile(PluginState& s, const std::string& path, SmoothTrendHook smooth = nullptr);

}  // namespace vexa
