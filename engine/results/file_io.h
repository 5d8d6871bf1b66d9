#pragma once
#include "engine/settings/profile_file.h"  // FileExists
// Small portable file layer for the result files and text exports.
// Readers learn the real file length first so that every count taken from a file can be
// checked before anything is allocated (and read a pending set's new files, see FileSet). Writers write "<path>.tmp" beside the target and
// replace the target only after the whole content was written and the file closed, so a
// failure midway leaves the previous file as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vexa {

class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  int64_t Remaining() const { return size_ - pos_; }
  // Reads up to n bytes; returns the number read (fewer at the end of the file).
  size_t Read(void* buffer, size_t n);
  bool Seek(int64_t offset);

 private:
  std::FILE* file_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

// Reads bytes already in memory with the reader's interface (the caller keeps them alive).
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }
  int64_t Remaining() const { return size_ - pos_; }
  size_t Read(void* buffer, size_t n);
  bool Seek(int64_t offset);

 private:
  const uint8_t* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // abandons an uncommitted temporary file
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file beside path.
  bool Open(const std::string& path);
  // Appends bytes; after the first failure every further write fails too.
  bool Write(const void* data, size_t n);
  bool WriteZeros(size_t n);
  bool ok() const { return file_ != nullptr && ok_; }
  int64_t written() const { return written_; }
  // Closes the temporary file and moves it over the target; false (target untouched) on any failure.
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_, tmpPath_;
  bool ok_ = false;
  int64_t written_ = 0;
};

// Result files that belong together (one recording's trend, event, respiration and pulse
// files) are replaced as one set: while a FileSet is open, AtomicFileWriter writes "<path>.new"
// and its Commit only closes the file and enrols it, and RemoveFileIfPresent enrols the removal.
// FileSet::Commit then, with a journal path:
//   1. when any file of the set could not be written, removes the new files: all old;
//   2. writes the list of the set's files to "<journal>.tmp" and renames it to the journal: from
//      this rename on the set counts as new (the commit point);
//   3. moves every new file over its target (and removes the targets marked for removal), then
//      removes the journal.
// When the first move fails before any target changed (a file held open by another program),
// removing the journal takes the set back: all old. Otherwise (a folder that became read-only)
// the journal stays: SettleFileSet, run before the set's files are read or written again,
// completes the moves, and while it cannot, FileReader reads each unmoved target from its new
// file, so the set is seen all new. A set whose earlier set cannot be completed is not started.
// Without a journal path (a set of one file) the old file is kept aside until the new one is in
// place and put back on failure. One set at a time (the plug-in is single-threaded).
class FileSet {
 public:
  // Completes an earlier set left by an interrupted commit first (SettleFileSet); when that
  // fails, every write of this set fails and Commit changes nothing.
  explicit FileSet(std::string journal = std::string());
  ~FileSet();  // an uncommitted set is abandoned: new files removed, targets untouched
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // True when every file of the set is in place (an empty set succeeds). False when the set was
  // not written (the files on disk are the earlier set) or when it was committed but not every
  // file could be moved yet (the journal then completes it: it is read as the new set).
  bool Commit();
  // False when the set did not reach its commit point: the earlier files are what is seen.
  bool committed() const { return committed_; }
  // A file of the set could not be written: Commit will fail and change nothing.
  bool failed() const { return failed_; }

 private:
  friend class AtomicFileWriter;
  friend void RemoveFileIfPresent(const std::string& path);
  struct Entry {
    std::string target, tmp;  // tmp empty = remove the target
  };
  void Abandon();
  std::string journal_;
  std::vector<Entry> entries_;
  bool failed_ = false;
  bool open_ = true;
  bool committed_ = false;
  FileSet* outer_ = nullptr;
};

// Completes the set a journal describes (see FileSet) and removes the journal. True when no set
// is pending afterwards; false while it cannot be completed: FileReader then opens each target
// that is not in place yet from the set's new file (and a target to be removed as missing).
bool SettleFileSet(const std::string& journal);

// Writes the whole buffer to path through an AtomicFileWriter.
bool WriteFileAtomically(const std::string& path, const void* data, size_t n);

// Removes a file; a missing file is not an error.
void RemoveFileIfPresent(const std::string& path);

// Test hook: after `bytes` more bytes every write of every AtomicFileWriter fails (a short write),
// as a full disk would. A negative value switches the fault off. Single-threaded like the plug-in.
void SetWriteFaultAfterBytes(int64_t bytes);
// Test hook: the rename after `renames` more successful ones fails once (a file held open by
// another program). A negative value switches the fault off.
void SetRenameFaultAfter(int renames);
// Test hook: after `renames` more successful renames the folder behaves as read-only: every
// rename, removal and file creation fails until the hook is switched off (a negative value).
void SetFolderReadOnlyAfterRenames(int renames);

}  // namespace vexa
