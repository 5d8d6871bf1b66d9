#include "engine/results/file_io.h"

#include <cstring>

namespace vexa {

namespace {
int64_t g_faultBudget = -1;  // bytes still allowed before writes fail; < 0 = no fault

// Bytes of a write request that the injected fault lets through.
size_t AllowedBytes(size_t n) {
  if (g_faultBudget < 0) return n;
  if (int64_t(n) <= g_faultBudget) {
    g_faultBudget -= int64_t(n);
    return n;
  }
  size_t allowed = size_t(g_faultBudget);
  g_faultBudget = 0;
  return allowed;
}
}  // namespace

void SetWriteFaultAfterBytes(int64_t bytes) { g_faultBudget = bytes < 0 ? -1 : bytes; }

// ---------------------------------------------------------------- reader

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    Close();
    return false;
  }
  long end = std::ftell(file_);
  if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    Close();
    return false;
  }
  size_ = end;
  pos_ = 0;
  return true;
}

void FileReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = pos_ = 0;
}

size_t FileReader::Read(void* buffer, size_t n) {
  if (!file_ || n == 0) return 0;
  size_t got = std::fread(buffer, 1, n, file_);
  pos_ += int64_t(got);
  return got;
}

bool FileReader::Seek(int64_t offset) {
  if (!file_ || offset < 0 || offset > size_) return false;
  if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
  pos_ = offset;
  return true;
}

// ---------------------------------------------------------------- writer

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open(const std::string& path) {
  Abandon();
  if (path.empty()) return false;
  path_ = path;
  tmpPath_ = path + ".tmp";
  file_ = std::fopen(tmpPath_.c_str(), "wb");
  ok_ = file_ != nullptr;
  written_ = 0;
  return ok_;
}

bool AtomicFileWriter::Write(const void* data, size_t n) {
  if (!ok()) return false;
  if (n == 0) return true;
  size_t allowed = AllowedBytes(n);
  size_t put = allowed ? std::fwrite(data, 1, allowed, file_) : 0;
  written_ += int64_t(put);
  if (put != n) ok_ = false;
  return ok_;
}

bool AtomicFileWriter::WriteZeros(size_t n) {
  static const uint8_t zeros[4096] = {};
  while (n > 0 && ok()) {
    size_t k = n < sizeof zeros ? n : sizeof zeros;
    Write(zeros, k);
    n -= k;
  }
  return ok();
}

bool AtomicFileWriter::Commit() {
  if (!file_) return false;
  bool good = ok_ && std::fflush(file_) == 0;
  good = (std::fclose(file_) == 0) && good;
  file_ = nullptr;
  if (!good) {
    std::remove(tmpPath_.c_str());
    return false;
  }
#ifdef _WIN32
  // rename() does not replace an existing file here: the old file is moved aside first and
  // put back when the new one cannot take its place.
  const std::string bak = path_ + ".bak";
  std::remove(bak.c_str());
  bool hadOld = std::rename(path_.c_str(), bak.c_str()) == 0;
  if (std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
    if (hadOld) std::rename(bak.c_str(), path_.c_str());
    std::remove(tmpPath_.c_str());
    return false;
  }
  if (hadOld) std::remove(bak.c_str());
#else
  if (std::rename(tmpPath_.c_str(), path_.c_str()) != 0) {
    std::remove(tmpPath_.c_str());
    return false;
  }
#endif
  return true;
}

void AtomicFileWriter::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    std::remove(tmpPath_.c_str());
  }
  ok_ = false;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t n) {
  AtomicFileWriter w;
  if (!w.Open(path)) return false;
  w.Write(data, n);
  return w.Commit();
}

void RemoveFileIfPresent(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}


}  // namespace vexa
