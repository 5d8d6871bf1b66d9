/*
 * Writes and reads tables of fixed-size records behind a common header, and builds the paths of
 * the result files. Writing encodes the header, then streams zero-padded chunks through an atomic
 * writer that is committed last. Both read entry points wrap their source in a reader and share
 * one template, which validates the header, has the caller allocate, then hands over records one
 * by one. Record layouts stay with the caller's encode and decode callbacks.
 */
#include "engine/results/table_files.h"

#include <cstring>
#include <new>

#include "engine/results/file_io.h"
#include "engine/results/le_bytes.h"

namespace vexa {

void EncodeResultHeader(const char* magic, int32_t capacity, int32_t count, uint8_t* out) {
  std::memset(out, 0, kResultHeaderBytes);
  // Copies eight characters without a terminator, so the magic must have at least eight.
  std::memcpy(out, magic, 8);
  le::PutI32(out + 8, kResultHeaderBytes);
  le::PutI32(out + 12, 100);
  le::PutI32(out + 16, capacity);
  le::PutI32(out + 20, count);
}

bool WriteTableFile(const std::string& path, const char* magic, int32_t capacity, int32_t count,
                    int recordBytes, int32_t available, const std::function<void(int32_t, uint8_t*)>& encode) {
  if (capacity < 0) return false;
  AtomicFileWriter w;
  if (!w.Open(path)) return false;
  uint8_t header[kResultHeaderBytes];
  EncodeResultHeader(magic, capacity, count, header);
  w.Write(header, sizeof header);
  // Records go out in chunks to keep the number of writes small.
  constexpr int32_t kChunkRecords = 256;
  std::vector<uint8_t> chunk(size_t(kChunkRecords) * size_t(recordBytes));
  // A capacity of 600 goes out as chunks of 256, 256 and 88 records; a failed write ends the loop
  // early.
  for (int32_t first = 0; first < capacity && w.ok(); first += kChunkRecords) {
    int32_t n = capacity - first < kChunkRecords ? capacity - first : kChunkRecords;
    // Clearing before each chunk keeps records of the previous one out of slots at or beyond
    // `available`, which are not encoded.
    std::memset(chunk.data(), 0, chunk.size());
    for (int32_t k = 0; k < n; ++k)
      if (first + k < available) encode(first + k, chunk.data() + size_t(k) * size_t(recordBytes));
    w.Write(chunk.data(), size_t(n) * size_t(recordBytes));
  }
  return w.Commit();
}

namespace {

// The reading common to a file and to bytes in memory; Source is FileReader or ByteReader.
template <class Source>
TableRead ReadTable(Source& f, const char* magic, int recordBytes, int32_t shortFileLimit, TableFileHeader& header,
                    const std::function<bool(int32_t capacity)>& allocate,
                    const std::function<void(int32_t, const uint8_t*)>& decode) {
  uint8_t h[kResultHeaderBytes];
  if (f.Read(h, sizeof h) < sizeof h || std::memcmp(h, magic, 8) != 0) return TableRead::kBadMagic;
  int32_t capacity = le::GetI32(h + 16);
  int32_t count = le::GetI32(h + 20);
  int64_t present = f.Remaining() / recordBytes;  // complete records in the file
  // With 100 records present and a limit of 604800, a capacity of 5000 passes and 700000 is
  // refused; with 700000 records present, 700000 passes too.
  if (capacity < 0 || (capacity > present && capacity > shortFileLimit)) return TableRead::kBadHeader;
  if (count < 0) count = 0;
  if (count > capacity) count = capacity;
  bool allocated = false;
  // Running out of memory for the claimed capacity is reported as a bad header instead of reaching
  // the caller as an exception.
  try {
    allocated = allocate(capacity);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) return TableRead::kBadHeader;
  int64_t toRead = present < capacity ? present : capacity;
  constexpr int32_t kChunkRecords = 256;
  std::vector<uint8_t> chunk(size_t(kChunkRecords) * size_t(recordBytes));
  for (int64_t first = 0; first < toRead; first += kChunkRecords) {
    int32_t n = int32_t(toRead - first < kChunkRecords ? toRead - first : kChunkRecords);
    // The division drops a partly read record, so decode never sees incomplete bytes.
    size_t got = f.Read(chunk.data(), size_t(n) * size_t(recordBytes)) / size_t(recordBytes);
    for (size_t k = 0; k < got; ++k) decode(int32_t(first + int64_t(k)), chunk.data() + k * size_t(recordBytes));
    if (got < size_t(n)) break;
  }
  // Set after the last failure return, so a refused table leaves the caller's header untouched.
  header.capacity = capacity;
  header.count = count;
  return TableRead::kOk;
}

}  // namespace

TableRead ReadTableFile(const std::string& path, const char* magic, int recordBytes, int32_t shortFileLimit,
                        TableFileHeader& header, const std::function<bool(int32_t capacity)>& allocate,
                        const std::function<void(int32_t, const uint8_t*)>& decode) {
  FileReader f;
  if (!f.Open(path)) return TableRead::kMissing;
  return ReadTable(f, magic, recordBytes, shortFileLimit, header, allocate, decode);
}

TableRead ReadTableBytes(const uint8_t* data, size_t size, const char* magic, int recordBytes,
                         int32_t shortFileLimit, TableFileHeader& header,
                         const std::function<bool(int32_t capacity)>& allocate,
                         const std::function<void(int32_t, const uint8_t*)>& decode) {
  ByteReader f(data, size);
  return ReadTable(f, magic, recordBytes, shortFileLimit, header, allocate, decode);
}

std::string EventFilePath(const std::string& base) { return base + ".TNDEVENT"; }
std::string RespSampleFilePath(const std::string& base, int trace) {
  // File names count traces from 1: trace 0 gives ".TNDRSP1".
  return base + ".TNDRSP" + std::to_string(trace + 1);
}
std::string RespPeakFilePath(const std::string& base, int trace) {
  return base + ".TNDRSPPK" + std::to_string(trace + 1);
}
std::string PulsePeakFilePath(const std::string& base, int trace) {
  return base + ".TNDPLSPK" + std::to_string(trace + 1);
}

}  // namespace vexa
