#include "engine/results/file_io.h"

#include <sys/stat.h>

#include <algorithm>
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

namespace {
struct FileSetEntryView {
  std::string target, tmp;  // tmp empty = remove the target
};
int g_renameFault = -1;     // successful renames left before one fails; < 0 = no fault
FileSet* g_openSet = nullptr;  // the set commits enrol in

bool Rename(const std::string& from, const std::string& to) {
  if (g_renameFault == 0) {
    g_renameFault = -1;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  if (g_renameFault > 0) --g_renameFault;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves each temporary over its target (and removes the targets marked for removal). Every old
// file is first moved to "<target>.bak" and removed only when the whole set is in place; on a
// failure the set is put back as it was. A target that is a directory fails the set before anything
// moves (nothing of the directory is touched).
bool ReplaceAll(const std::vector<FileSetEntryView>& files) {
  auto dropTemporaries = [&files] {
    for (const FileSetEntryView& f : files)
      if (!f.tmp.empty()) std::remove(f.tmp.c_str());
  };
  for (const FileSetEntryView& f : files) {
    if (IsDirectory(f.target) || IsDirectory(f.target + ".bak")) {
      dropTemporaries();
      return false;
    }
  }
  struct Done {
    bool hadOld = false, placed = false;
  };
  std::vector<Done> done(files.size());
  size_t i = 0;
  bool ok = true;
  for (; i < files.size(); ++i) {
    const FileSetEntryView& f = files[i];
    const std::string bak = f.target + ".bak";
    std::remove(bak.c_str());
    if (Exists(f.target)) {
      if (!Rename(f.target, bak)) {
        ok = false;
        break;
      }
      done[i].hadOld = true;
    }
    if (!f.tmp.empty()) {
      if (!Rename(f.tmp, f.target)) {
        ok = false;
        break;
      }
      done[i].placed = true;
    }
  }
  if (!ok) {
    for (size_t j = std::min(i, files.size() - 1) + 1; j-- > 0;) {
      const std::string bak = files[j].target + ".bak";
      if (done[j].placed) std::remove(files[j].target.c_str());
      if (done[j].hadOld) Rename(bak, files[j].target);
    }
    dropTemporaries();
    return false;
  }
  for (const FileSetEntryView& f : files) std::remove((f.target + ".bak").c_str());
  return true;
}
}  // namespace

void SetRenameFaultAfter(int renames) { g_renameFault = renames < 0 ? -1 : renames; }

// ---------------------------------------------------------------- file sets

FileSet::FileSet() : outer_(g_openSet) { g_openSet = this; }

FileSet::~FileSet() {
  if (open_) Abandon();
}

void FileSet::Abandon() {
  for (const Entry& e : entries_)
    if (!e.tmp.empty()) std::remove(e.tmp.c_str());
  entries_.clear();
  open_ = false;
  g_openSet = outer_;
}

bool FileSet::Commit() {
  if (!open_) return false;
  g_openSet = outer_;
  open_ = false;
  if (failed_) {
    for (const Entry& e : entries_)
      if (!e.tmp.empty()) std::remove(e.tmp.c_str());
    entries_.clear();
    return false;
  }
  std::vector<FileSetEntryView> files;
  for (const Entry& e : entries_) files.push_back({e.target, e.tmp});
  entries_.clear();
  return ReplaceAll(files);
}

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
  if (!ok_ && g_openSet) g_openSet->failed_ = true;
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
    if (g_openSet) g_openSet->failed_ = true;
    return false;
  }
  if (g_openSet) {  // the set moves it into place with the others
    g_openSet->entries_.push_back({path_, tmpPath_});
    return true;
  }
  // rename() does not replace an existing file on every platform: the old file is moved aside
  // first and put back when the new one cannot take its place.
  return ReplaceAll({{path_, tmpPath_}});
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
  if (path.empty()) return;
  if (g_openSet) {
    g_openSet->entries_.push_back({path, std::string()});
    return;
  }
  std::remove(path.c_str());
}


}  // namespace vexa
