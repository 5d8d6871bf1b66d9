#pragma once
// The event file, the respiration peak file and the pulse peak file: a common 512-byte header
// (magic, header size 512, the value 100, capacity, count) followed by `capacity` fixed-size records,
// used and unused slots alike.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "engine/results/record_codecs.h"

namespace vexa {

constexpr int kResultHeaderBytes = 512;
inline constexpr char kEventFileMagic[] = "KVXLEVNT";
inline constexpr char kRespPeakFileMagic[] = "KVXLRSPK";
inline constexpr char kPulsePeakFileMagic[] = "KVXLPLPK";

// Capacities a reader accepts for a file shorter than its header claims (a file we wrote always
// holds every slot): breaths of seven days at one per second, drops of the same at one per 10 s.
constexpr int32_t kMaxShortFileBreaths = 7 * 86400;
constexpr int32_t kMaxShortFileDrops = 7 * 8640 + 1;

void EncodeResultHeader(const char* magic, int32_t capacity, int32_t count, uint8_t* out);

// Writes header and `capacity` records; record i < available is encoded by `encode`, the rest zero.
bool WriteTableFile(const std::string& path, const char* magic, int32_t capacity, int32_t count,
                    int recordBytes, int32_t available, const std::function<void(int32_t, uint8_t*)>& encode);

enum class TableRead {
  kMissing,    // the file does not open
  kBadMagic,   // wrong magic or no complete header
  kBadHeader,  // negative counts, or a capacity the file cannot back
  kOk,
};

struct TableFileHeader {
  int32_t capacity = 0;
  int32_t count = 0;
};

// Reads the header, checks the magic and the capacity (at most the records the file holds, or at most
// shortFileLimit for a short file), asks `allocate` for room for the capacity, then decodes every
// complete record present (a short file leaves the rest as allocated). The count is limited to
// 0..capacity.
TableRead ReadTableFile(const std::string& path, const char* magic, int recordBytes, int32_t shortFileLimit,
                        TableFileHeader& header, const std::function<bool(int32_t capacity)>& allocate,
                        const std::function<void(int32_t, const uint8_t*)>& decode);
// The same over the bytes of a whole file held in memory (never kMissing).
TableRead ReadTableBytes(const uint8_t* data, size_t size, const char* magic, int recordBytes,
                         int32_t shortFileLimit, TableFileHeader& header,
                         const std::function<bool(int32_t capacity)>& allocate,
                         const std::function<void(int32_t, const uint8_t*)>& decode);

// ---------------------------------------------------------------- typed tables

// Event marks: capacity written is the whole buffer (10000 slots).
template <class M>
bool WriteEventFile(const std::string& path, const std::vector<M>& marks, int32_t capacity, int32_t count) {
  return WriteTableFile(path, kEventFileMagic, capacity, count, kEventMarkFileBytes, int32_t(marks.size()),
                        [&](int32_t i, uint8_t* out) { EncodeEventMark(marks[size_t(i)], out); });
}

// Breath table: `table` holds at least `capacity` records (room is added by the loader).
template <class B>
bool WriteRespPeakFile(const std::string& path, const std::vector<B>& table, int32_t capacity, int32_t count) {
  return WriteTableFile(path, kRespPeakFileMagic, capacity, count, kBreathFileBytes, int32_t(table.size()),
                        [&](int32_t i, uint8_t* out) { EncodeBreath(table[size_t(i)], out); });
}

template <class D>
bool WritePulsePeakFile(const std::string& path, const std::vector<D>& table, int32_t capacity, int32_t count) {
  return WriteTableFile(path, kPulsePeakFileMagic, capacity, count, kPulseDropFileBytes, int32_t(table.size()),
                        [&](int32_t i, uint8_t* out) { EncodePulseDrop(table[size_t(i)], out); });
}

// Loads a table into `table`, sized capacity + room records and zero-filled. On kOk capacity and
// count are set; on any other result they are left unchanged and the table is left as it was.
// `read` is ReadTableFile or ReadTableBytes with its source bound.
template <class R, class Read>
TableRead LoadRecordTable(const Read& read, int32_t room, std::vector<R>& table, int32_t& capacity, int32_t& count,
                          void (*decode)(const uint8_t*, R&)) {
  std::vector<R> fresh;
  TableFileHeader h;
  TableRead r = read(
      h,
      [&](int32_t cap) {
        fresh.assign(size_t(cap) + size_t(room), R{});
        return true;
      },
      [&](int32_t i, const uint8_t* in) { decode(in, fresh[size_t(i)]); });
  if (r != TableRead::kOk) return r;
  table = std::move(fresh);
  capacity = h.capacity;
  count = h.count;
  return r;
}

template <class R>
TableRead ReadRecordTable(const std::string& path, const char* magic, int recordBytes, int32_t shortFileLimit,
                          int32_t room, std::vector<R>& table, int32_t& capacity, int32_t& count,
                          void (*decode)(const uint8_t*, R&)) {
  return LoadRecordTable(
      [&](TableFileHeader& h, const auto& allocate, const auto& decodeAt) {
        return ReadTableFile(path, magic, recordBytes, shortFileLimit, h, allocate, decodeAt);
      },
      room, table, capacity, count, decode);
}

// The same from the bytes of a whole file held in memory.
template <class R>
TableRead ReadRecordTable(const uint8_t* data, size_t size, const char* magic, int recordBytes,
                          int32_t shortFileLimit, int32_t room, std::vector<R>& table, int32_t& capacity,
                          int32_t& count, void (*decode)(const uint8_t*, R&)) {
  return LoadRecordTable(
      [&](TableFileHeader& h, const auto& allocate, const auto& decodeAt) {
        return ReadTableBytes(data, size, magic, recordBytes, shortFileLimit, h, allocate, decodeAt);
      },
      room, table, capacity, count, decode);
}

// Paths beside the recording (base = the recording's path without its extension); trace is 0-based.
std::string EventFilePath(const std::string& base);
std::string RespSampleFilePath(const std::string& base, int trace);
std::string RespPeakFilePath(const std::string& base, int trace);
std::string PulsePeakFilePath(const std::string& base, int trace);

}  // namespace vexa
