#include "engine/results/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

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
int g_readOnlyAfter = -1;   // successful renames left before the folder turns read-only; < 0 = never
FileSet* g_openSet = nullptr;  // the set commits enrol in
// Targets of a set that could not be completed: where their content is read from meanwhile
// (empty = the target is removed by the set), and the journal of the set.
struct PendingFile {
  std::string source, journal;
};
std::map<std::string, PendingFile> g_pendingView;

bool ReadOnly() { return g_readOnlyAfter == 0; }

bool Rename(const std::string& from, const std::string& to) {
  if (ReadOnly()) return false;
  if (g_renameFault == 0) {
    g_renameFault = -1;
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  if (g_renameFault > 0) --g_renameFault;
  if (g_readOnlyAfter > 0) --g_readOnlyAfter;
  return true;
}

bool Remove(const std::string& path) { return !ReadOnly() && std::remove(path.c_str()) == 0; }

std::FILE* CreateForWriting(const std::string& path) { return ReadOnly() ? nullptr : std::fopen(path.c_str(), "wb"); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves from over to. rename() does not replace an existing file on every platform: there the
// target is removed first. `touched`: the target was changed (replaced, or removed and not replaced).
bool MoveOver(const std::string& from, const std::string& to, bool& touched) {
  touched = false;
  if (Rename(from, to)) return touched = true;
  if (!Exists(to) || IsDirectory(to) || !Remove(to)) return false;
  touched = true;
  return Rename(from, to);
}

void DropTemporaries(const std::vector<FileSetEntryView>& files) {
  for (const FileSetEntryView& f : files)
    if (!f.tmp.empty()) Remove(f.tmp);
}

// Moves each temporary over its target (and removes the targets marked for removal). Every old
// file is first moved to "<target>.bak" and removed only when the whole set is in place; on a
// failure the set is put back as it was. Used for a single file, where nothing but the file
// itself can be mixed.
bool ReplaceKeepingOld(const std::vector<FileSetEntryView>& files) {
  struct Done {
    bool hadOld = false, placed = false;
  };
  std::vector<Done> done(files.size());
  size_t i = 0;
  bool ok = true;
  for (; i < files.size(); ++i) {
    const FileSetEntryView& f = files[i];
    const std::string bak = f.target + ".bak";
    Remove(bak);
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
      if (done[j].placed) Remove(files[j].target);
      if (done[j].hadOld) Rename(bak, files[j].target);
    }
    DropTemporaries(files);
    return false;
  }
  for (const FileSetEntryView& f : files) Remove(f.target + ".bak");
  return true;
}

// ------------------------------------------------ journal of a set
// Text lines: a title, then "R\t<target>\t<new file>" for a file to replace or "D\t<target>" for
// a file to remove, then "END\t<entries>". Names in the journal's folder are kept without the
// folder, so that a recording moved with its files still finds them.
constexpr const char* kJournalTitle = "VEXALOG RESULT SET 1";

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ShortName(const std::string& folder, const std::string& path) {
  if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
      path.find_first_of("/\\", folder.size()) == std::string::npos)
    return path.substr(folder.size());
  return path;
}

std::string FullName(const std::string& folder, const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  return folder + name;
}

bool JournalText(const std::string& journal, const std::vector<FileSetEntryView>& files, std::string& out) {
  const std::string folder = FolderOf(journal);
  out = std::string(kJournalTitle) + "\n";
  for (const FileSetEntryView& f : files) {
    if (f.target.empty() || f.target.find_first_of("\t\r\n") != std::string::npos ||
        f.tmp.find_first_of("\t\r\n") != std::string::npos)
      return false;
    out += f.tmp.empty() ? "D\t" + ShortName(folder, f.target) + "\n"
                         : "R\t" + ShortName(folder, f.target) + "\t" + ShortName(folder, f.tmp) + "\n";
  }
  out += "END\t" + std::to_string(files.size()) + "\n";
  return true;
}

// The entries of a journal; false when the text is not a whole journal.
bool ParseJournal(const std::string& journal, const std::string& text, std::vector<FileSetEntryView>& files) {
  const std::string folder = FolderOf(journal);
  files.clear();
  size_t pos = 0;
  bool titled = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;  // cut short
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!titled) {
      if (line != kJournalTitle) return false;
      titled = true;
      continue;
    }
    std::vector<std::string> fields;
    for (size_t b = 0;;) {
      size_t tab = line.find('\t', b);
      fields.push_back(line.substr(b, tab == std::string::npos ? std::string::npos : tab - b));
      if (tab == std::string::npos) break;
      b = tab + 1;
    }
    if (fields[0] == "END")
      return fields.size() == 2 && fields[1] == std::to_string(files.size()) && pos == text.size();
    if (fields[0] == "R" && fields.size() == 3 && !fields[1].empty() && !fields[2].empty())
      files.push_back({FullName(folder, fields[1]), FullName(folder, fields[2])});
    else if (fields[0] == "D" && fields.size() == 2 && !fields[1].empty())
      files.push_back({FullName(folder, fields[1]), std::string()});
    else
      return false;
  }
  return false;
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Writes the journal under a temporary name and renames it into place: the set's commit point.
bool WriteJournal(const std::string& journal, const std::string& text) {
  const std::string tmp = journal + ".tmp";
  std::FILE* f = CreateForWriting(tmp);
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  bool touched;
  if (ok && MoveOver(tmp, journal, touched)) return true;
  Remove(tmp);
  return false;
}

enum class Completion { kDone, kPending, kUndone };

// Moves the new files of a committed set into place; targets that could not be completed go to
// g_pendingView. mayUndo (the save itself, not a later settle): when the first move fails before
// any target was changed, removing the journal still takes the set back whole (a file held open
// by another program); when that removal fails too, the set is completed later.
Completion CompleteSet(const std::vector<FileSetEntryView>& files, const std::string& journal, bool mayUndo) {
  bool complete = true, touched = false;
  for (const FileSetEntryView& f : files) {
    bool ok = true, changed = false;
    if (f.tmp.empty()) {
      if (Exists(f.target)) ok = changed = Remove(f.target);
    } else if (Exists(f.tmp)) {  // a new file no longer there was moved already
      ok = MoveOver(f.tmp, f.target, changed);
    }
    touched = touched || changed;
    if (ok) continue;
    if (mayUndo && !touched && Remove(journal)) {
      DropTemporaries(files);
      return Completion::kUndone;
    }
    mayUndo = false;
    complete = false;
    g_pendingView[f.target] = {f.tmp, journal};
  }
  return complete ? Completion::kDone : Completion::kPending;
}

// Forgets what the set of a journal left pending.
void ClearPendingView(const std::string& journal) {
  for (auto it = g_pendingView.begin(); it != g_pendingView.end();)
    it = it->second.journal == journal ? g_pendingView.erase(it) : std::next(it);
}

}  // namespace

void SetRenameFaultAfter(int renames) { g_renameFault = renames < 0 ? -1 : renames; }
void SetFolderReadOnlyAfterRenames(int renames) { g_readOnlyAfter = renames < 0 ? -1 : renames; }

bool SettleFileSet(const std::string& journal) {
  if (journal.empty()) return true;
  ClearPendingView(journal);
  if (!Exists(journal)) return true;
  std::string text;
  std::vector<FileSetEntryView> files;
  if (!ReadWhole(journal, text)) return false;
  if (!ParseJournal(journal, text, files)) {
    // Not a whole journal (damaged): its renaming into place is the commit point, so a partial
    // one cannot be a commit. The files stay as they are.
    return Remove(journal);
  }
  if (CompleteSet(files, journal, false) != Completion::kDone) return false;
  return Remove(journal);
}

// ---------------------------------------------------------------- file sets

FileSet::FileSet(std::string journal) : journal_(std::move(journal)), outer_(g_openSet) {
  g_openSet = this;
  if (!SettleFileSet(journal_)) failed_ = true;  // an earlier set is pending: do not write over it
}

FileSet::~FileSet() {
  if (open_) Abandon();
}

void FileSet::Abandon() {
  for (const Entry& e : entries_)
    if (!e.tmp.empty()) Remove(e.tmp);
  entries_.clear();
  open_ = false;
  g_openSet = outer_;
}

bool FileSet::Commit() {
  if (!open_) return false;
  g_openSet = outer_;
  open_ = false;
  std::vector<FileSetEntryView> files;
  for (const Entry& e : entries_) files.push_back({e.target, e.tmp});
  entries_.clear();
  bool writable = !failed_;
  // A directory where a file belongs fails the set before anything moves (nothing of it is touched).
  for (const FileSetEntryView& f : files)
    if (IsDirectory(f.target) || IsDirectory(f.target + ".bak")) writable = false;
  if (!writable) {
    DropTemporaries(files);
    return false;
  }
  if (files.empty()) return true;
  if (journal_.empty()) {
    committed_ = ReplaceKeepingOld(files);
    return committed_;
  }
  std::string text;
  if (!JournalText(journal_, files, text) || !WriteJournal(journal_, text)) {
    DropTemporaries(files);
    return false;
  }
  committed_ = true;
  switch (CompleteSet(files, journal_, true)) {
    case Completion::kDone: return Remove(journal_);  // a journal left behind is removed by the next settle
    case Completion::kUndone: committed_ = false; return false;
    case Completion::kPending: return false;
  }
  return false;
}

// ---------------------------------------------------------------- reader

FileReader::~FileReader() { Close(); }

bool FileReader::Open(const std::string& path) {
  Close();
  if (path.empty()) return false;
  auto pending = g_pendingView.find(path);
  const std::string& real = pending == g_pendingView.end() ? path : pending->second.source;
  if (real.empty()) return false;  // removed by a set not completed yet
  file_ = std::fopen(real.c_str(), "rb");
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

size_t ByteReader::Read(void* buffer, size_t n) {
  const size_t got = size_t(std::min<int64_t>(int64_t(n), Remaining()));
  if (got) std::memcpy(buffer, data_ + pos_, got);
  pos_ += int64_t(got);
  return got;
}

bool ByteReader::Seek(int64_t offset) {
  if (offset < 0 || offset > size_) return false;
  pos_ = offset;
  return true;
}

// ---------------------------------------------------------------- writer

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

bool AtomicFileWriter::Open(const std::string& path) {
  Abandon();
  if (path.empty()) return false;
  path_ = path;
  // Inside a set "<path>.new", apart from the temporaries of files written on their own.
  tmpPath_ = path + (g_openSet ? ".new" : ".tmp");
  written_ = 0;
  file_ = g_openSet && g_openSet->failed_ ? nullptr : CreateForWriting(tmpPath_);
  ok_ = file_ != nullptr;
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
    Remove(tmpPath_);
    if (g_openSet) g_openSet->failed_ = true;
    return false;
  }
  if (g_openSet) {  // the set moves it into place with the others
    g_openSet->entries_.push_back({path_, tmpPath_});
    return true;
  }
  // rename() does not replace an existing file on every platform: the old file is moved aside
  // first and put back when the new one cannot take its place.
  if (IsDirectory(path_) || IsDirectory(path_ + ".bak")) {
    Remove(tmpPath_);
    return false;
  }
  return ReplaceKeepingOld({{path_, tmpPath_}});
}

void AtomicFileWriter::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    Remove(tmpPath_);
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
  Remove(path);
}


}  // namespace vexa
