/*
 * Stores a trend analysis as one file: header, trace records, band records, CDM tables when there
 * are any, and last the epoch store. The codecs convert between the image structs and fixed
 * little-endian offsets, and the whole-file functions string the sections together in that same
 * order, so a layout change must be made on both sides. The reader checks the header before it
 * changes the caller's image, then reports section by section what arrived. Memory for the store
 * comes from a sink the caller passes in.
 */
#include "engine/results/trend_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/model/plugin_state.h"
#include "engine/results/file_io.h"
#include "engine/results/le_bytes.h"

namespace vexa {

namespace {
// Eight characters without a terminating zero, so it may only be copied and compared by length.
constexpr char kMagic[8] = {'K', 'T', 'R', 'N', 'D', 'A', 'D', 'V'};
// Bytes requested from the sink beyond the store section; nothing from the file is read into them.
constexpr int kStoreSlackOnLoad = 256;
}  // namespace

// ---------------------------------------------------------------- record codecs

void EncodeTrendHeader(const TrendFileImage& img, uint8_t* out) {
  using namespace le;
  // Offsets not written below stay zero, which keeps the gaps between the fields defined.
  std::memset(out, 0, kTrendHeaderBytes);
  std::memcpy(out, kMagic, 8);
  // The section sizes are recorded here, but apart from cdmTableBytes the decoder does not read
  // them back: the reader goes by its own constants.
  PutI32(out + 8, kTrendHeaderBytes);
  PutI32(out + 12, kTrendTraceBlockBytes);
  PutI32(out + 16, kTrendBandBlockBytes);
  PutI32(out + 20, kTrendFileRecordBytes);
  PutI32(out + 24, img.cdmTableBytes);
  PutI32(out + 32, kMaxTraces);
  PutI32(out + 36, img.traceCount);
  PutI32(out + 40, img.windowType);
  PutI32(out + 44, img.logScaleASw);
  PutI32(out + 48, img.logScalePSw);
  PutI32(out + 64, img.analysisUnitMs);
  PutI32(out + 68, img.trendViewSeconds);
  PutI32(out + 72, img.fftPoints);
  PutI32(out + 76, img.edgePercent);
  PutI32(out + 80, img.fMin);
  PutI32(out + 84, img.fMax);
  PutI32(out + 88, img.cdmTableCount);
  PutI32(out + 96, img.epochCapacity);
  PutI32(out + 100, img.analysedEpochEnd);
  PutText(out + 384, 128, img.condTitle);
}

void DecodeTrendHeader(const uint8_t* in, TrendFileImage& img) {
  using namespace le;
  // Values are taken as they stand; ReadTrendFileImage checks the ones its loops and sizes depend
  // on.
  img.cdmTableBytes = GetI32(in + 24);
  img.traceCount = GetI32(in + 36);
  img.windowType = GetI32(in + 40);
  img.logScaleASw = GetI32(in + 44);
  img.logScalePSw = GetI32(in + 48);
  img.analysisUnitMs = GetI32(in + 64);
  img.trendViewSeconds = GetI32(in + 68);
  img.fftPoints = GetI32(in + 72);
  img.edgePercent = GetI32(in + 76);
  img.fMin = GetI32(in + 80);
  img.fMax = GetI32(in + 84);
  img.cdmTableCount = GetI32(in + 88);
  img.epochCapacity = GetI32(in + 96);
  img.analysedEpochEnd = GetI32(in + 100);
  // The field is 128 bytes wide, but at most 63 characters are taken, so condTitle needs room for
  // 64 bytes with the terminating zero.
  GetText(in + 384, 128, img.condTitle, 63);
}

void EncodeTrendTraceRecord(const TrendTraceImage& t, uint8_t* out) {
  using namespace le;
  std::memset(out, 0, kTrendTraceRecordBytes);
  PutI32(out + 0, kTrendTraceRecordBytes);
  PutI32(out + 4, t.analysisType);
  PutI32(out + 8, t.signalType);
  PutI32(out + 12, t.trendItem);
  PutI32(out + 16, t.slotIndex);
  PutI32(out + 20, t.rejMode);
  PutI32(out + 24, t.rejLevelMin);
  PutI32(out + 28, t.rejLevelMax);
  PutI32(out + 32, t.rejPP);
  PutI32(out + 36, t.lff);
  PutI32(out + 40, t.hff);
  PutI32(out + 44, t.relativeSw);
  // A referenceX100 of 1250 is stored here as 12 and in full at offset 104.
  PutI32(out + 48, t.referenceX100 / 100);  // whole units, truncated toward zero
  PutI32(out + 52, t.minRefScale);
  PutI32(out + 56, t.maxRefScale);
  PutI32(out + 64, t.rate);
  PutI32(out + 68, t.calPhys);
  PutI32(out + 72, t.calRaw);
  PutI32(out + 76, t.sensitivity);
  PutI32(out + 80, t.physOffset);
  PutI32(out + 84, t.rawZero);
  PutI32(out + 96, t.featureLineSw);
  PutI32(out + 100, t.featureLineTime);
  PutI32(out + 104, t.referenceX100);
  PutI32(out + 108, t.sampleMode);
  PutI32(out + 112, t.ampMode);
  // The three arrays start 128 bytes apart at 4 bytes an item, so kTrendItems can be at most 32
  // before one runs into the next. Item 5 of maxScale, for example, lies at 256 + 20 = 276.
  for (int i = 0; i < kTrendItems; ++i) {
    PutI32(out + 128 + 4 * i, t.minScale[i]);
    PutI32(out + 256 + 4 * i, t.maxScale[i]);
    PutI32(out + 384 + 4 * i, t.itemSelect[i]);
  }
  PutText(out + 512, 32, t.title);
  PutText(out + 544, 32, t.channelLabel);
}

void DecodeTrendTraceRecord(const uint8_t* in, TrendTraceImage& t) {
  using namespace le;
  // No field is range-checked here or by the file reader, so slotIndex in particular must be
  // tested before it serves as an index.
  t.analysisType = GetI32(in + 4);
  t.signalType = GetI32(in + 8);
  t.trendItem = GetI32(in + 12);
  t.slotIndex = GetI32(in + 16);
  t.rejMode = GetI32(in + 20);
  t.rejLevelMin = GetI32(in + 24);
  t.rejLevelMax = GetI32(in + 28);
  t.rejPP = GetI32(in + 32);
  t.lff = GetI32(in + 36);
  t.hff = GetI32(in + 40);
  t.relativeSw = GetI32(in + 44);
  t.minRefScale = GetI32(in + 52);
  t.maxRefScale = GetI32(in + 56);
  t.rate = GetI32(in + 64);
  t.calPhys = GetI32(in + 68);
  t.calRaw = GetI32(in + 72);
  t.sensitivity = GetI32(in + 76);
  t.physOffset = GetI32(in + 80);
  t.rawZero = GetI32(in + 84);
  t.featureLineSw = GetI32(in + 96);
  t.featureLineTime = GetI32(in + 100);
  if (t.featureLineTime == 0) t.featureLineTime = 300;  // files written before the field existed
  // Older files hold the reference only at offset 48; the exact value at 104 wins when present.
  t.referenceX100 = GetI32(in + 48);
  int32_t exact = GetI32(in + 104);
  if (exact > 0) t.referenceX100 = exact;
  t.sampleMode = GetI32(in + 108);
  t.ampMode = GetI32(in + 112);
  for (int i = 0; i < kTrendItems; ++i) {
    t.minScale[i] = GetI32(in + 128 + 4 * i);
    t.maxScale[i] = GetI32(in + 256 + 4 * i);
    t.itemSelect[i] = GetI32(in + 384 + 4 * i);
  }
  GetText(in + 512, 32, t.title, 31);
  GetText(in + 544, 32, t.channelLabel, 31);
}

void EncodeBandRecord(const BandImage& b, uint8_t* out) {
  using namespace le;
  // The same 64-bit-free layout serves the frequency bands and the CDM tables; bytes 24 to 31 stay
  // zero, and the label keeps at most 31 characters.
  std::memset(out, 0, kBandRecordBytes);
  PutI32(out + 0, kBandRecordBytes);
  PutI32(out + 4, b.enable);
  PutI32(out + 8, b.show);
  PutI32(out + 12, b.color);
  PutI32(out + 16, b.low);
  PutI32(out + 20, b.high);
  PutText(out + 32, 32, b.label);
}

void DecodeBandRecord(const uint8_t* in, BandImage& b) {
  using namespace le;
  b.enable = GetI32(in + 4);
  b.show = GetI32(in + 8);
  b.color = GetI32(in + 12);
  b.low = GetI32(in + 16);
  b.high = GetI32(in + 20);
  GetText(in + 32, 32, b.label, 31);
}

int64_t TrendFileBytes(int traceCount, int epochCapacity) {
  // Counts all kCdmTables tables, whereas the writer emits only those the image holds. The leading
  // int64_t factors keep the products from overflowing int.
  return int64_t(kTrendHeaderBytes) + kTrendTraceBlockBytes + kTrendBandBlockBytes +
         int64_t(kCdmTables) * kCdmTableBytes + int64_t(traceCount) * epochCapacity * kTrendFileRecordBytes;
}

// ---------------------------------------------------------------- whole file

bool WriteTrendFileImage(const std::string& path, const TrendFileImage& img, const uint8_t* store,
                         size_t storeBytes) {
  AtomicFileWriter w;
  if (!w.Open(path)) return false;
  // One buffer serves every section before the store, so the trace block must be at least as large
  // as each of the others.
  std::vector<uint8_t> block(kTrendTraceBlockBytes);
  EncodeTrendHeader(img, block.data());
  w.Write(block.data(), kTrendHeaderBytes);
  for (int k = 0; k < kMaxTraces; ++k) EncodeTrendTraceRecord(img.traces[k], block.data() + k * kTrendTraceRecordBytes);
  w.Write(block.data(), kTrendTraceBlockBytes);
  for (int b = 0; b < kMaxFreqBands; ++b) EncodeBandRecord(img.bands[b], block.data() + b * kBandRecordBytes);
  w.Write(block.data(), kTrendBandBlockBytes);
  // The reader decides from the same two header fields whether to expect this section; the two
  // tests must stay alike or the store would be read from the wrong offset.
  if (img.cdmTableBytes > 0 && img.cdmTableCount > 0) {
    int tables = std::min(img.cdmTableCount, kCdmTables);
    for (int t = 0; t < tables; ++t) {
      for (int b = 0; b < kCdmBandsPerTable; ++b) EncodeBandRecord(img.cdm[t][b], block.data() + b * kBandRecordBytes);
      w.Write(block.data(), kCdmTableBytes);
    }
  }
  // Negative counts are taken as 0, which leaves the store section empty.
  int64_t section = int64_t(std::max(img.traceCount, 0)) * std::max(img.epochCapacity, 0) * kTrendFileRecordBytes;
  // The section always gets its full length: with 8000 bytes due and a store of 6000, 2000 zero
  // bytes follow. A longer store is cut off, and a null one gives zeros only. The padding matters
  // because the reader takes no store from a section shorter than the capacity.
  int64_t fromStore = std::min<int64_t>(section, int64_t(store ? storeBytes : 0));
  if (fromStore > 0) w.Write(store, size_t(fromStore));
  if (section > fromStore) w.WriteZeros(size_t(section - fromStore));
  return w.Commit();
}

// Code 0 means only that the header was accepted. Later sections that fail to arrive leave their
// flags false, so callers must look at those as well.
TrendFileRead ReadTrendFileImage(const std::string& path, TrendFileImage& img, const StoreSink& sink) {
  TrendFileRead r;
  FileReader f;
  if (!f.Open(path)) return r;  // kTrendLoadNoFile
  std::vector<uint8_t> buf(kTrendTraceBlockBytes);
  if (f.Read(buf.data(), kTrendHeaderBytes) < size_t(kTrendHeaderBytes)) {
    r.code = kTrendLoadShortHeader;
    return r;
  }
  if (std::memcmp(buf.data(), kMagic, 8) != 0) {
    r.code = kTrendLoadBadMagic;
    return r;
  }
  // Decoding into a copy leaves the caller's image untouched when the header is refused, and
  // carries its traces and bands along when it is accepted.
  TrendFileImage h = img;
  DecodeTrendHeader(buf.data(), h);
  // Every later loop and the store index depend on these values: refuse impossible ones.
  bool cdmExpected = h.cdmTableBytes > 0 && h.cdmTableCount > 0;
  // Keeping analysedEpochEnd within epochCapacity also ensures that the store read at the end fits
  // the buffer asked from the sink.
  if (h.traceCount < 1 || h.traceCount > kMaxTraces || h.analysisUnitMs <= 0 || h.epochCapacity < 0 ||
      h.analysedEpochEnd < 0 || h.analysedEpochEnd > h.epochCapacity ||
      (cdmExpected && h.cdmTableCount > kMaxCdmTablesInFile)) {
    r.code = kTrendLoadBadHeader;
    return r;
  }
  img = h;
  r.code = 0;

  // On a short read the traces keep what the caller passed in; the bands below behave the same
  // way.
  if (f.Read(buf.data(), kTrendTraceBlockBytes) == size_t(kTrendTraceBlockBytes)) {
    r.traceBlock = true;
    for (int k = 0; k < kMaxTraces; ++k) DecodeTrendTraceRecord(buf.data() + k * kTrendTraceRecordBytes, img.traces[k]);
  }
  if (f.Read(buf.data(), kTrendBandBlockBytes) == size_t(kTrendBandBlockBytes)) {
    r.bandBlock = true;
    for (int b = 0; b < kMaxFreqBands; ++b) DecodeBandRecord(buf.data() + b * kBandRecordBytes, img.bands[b]);
  }
  if (cdmExpected) {
    // The full section is read even when it has more tables than the image can keep, so that the
    // file position ends at the start of the store. Only the first kCdmTables are decoded.
    size_t want = size_t(h.cdmTableCount) * kCdmTableBytes;
    std::vector<uint8_t> cdm(want);
    if (f.Read(cdm.data(), want) == want) {
      r.cdmBlock = true;
      r.cdmTablesRead = std::min(h.cdmTableCount, kCdmTables);
      for (int t = 0; t < r.cdmTablesRead; ++t)
        for (int b = 0; b < kCdmBandsPerTable; ++b)
          DecodeBandRecord(cdm.data() + (t * kCdmBandsPerTable + b) * kBandRecordBytes, img.cdm[t][b]);
    }
  }

  // The writer always stores the whole capacity; a section shorter than that is not a file we
  // wrote, and a capacity larger than the file must not drive the allocation.
  int64_t section = int64_t(h.traceCount) * h.epochCapacity * kTrendFileRecordBytes;
  // Only analysed epochs are read: 4 traces with 600 of 1000 epochs analysed give 2400 of 4000
  // records. The rest of the buffer keeps what the sink put there.
  int64_t analysed = int64_t(h.traceCount) * h.analysedEpochEnd * kTrendFileRecordBytes;
  // The second test keeps the size handed to the sink within size_t where that type is 32 bits
  // wide.
  if (section > f.Remaining() || section + kStoreSlackOnLoad > int64_t(SIZE_MAX / 2)) return r;
  uint8_t* store = nullptr;
  try {
    // A missing sink, a null result or a failed allocation ends the read without a store, while
    // the header and blocks already decoded remain valid results.
    store = sink ? sink(size_t(section) + kStoreSlackOnLoad) : nullptr;
  } catch (const std::bad_alloc&) {
    store = nullptr;
  }
  if (!store) return r;
  r.storeAllocated = true;
  // A read that stops short leaves storeAllocated true and storeComplete false, with the buffer
  // partly filled.
  r.storeComplete = f.Read(store, size_t(analysed)) == size_t(analysed);
  return r;
}

}  // namespace vexa
