#pragma once
#include "engine/settings/profile_file.h"  // FileExists
// Small portable file layer for the result files and text exports.
// Readers learn the real file length first so that every count taken from a file can be
// checked before anything is allocated. Writers write "<path>.tmp" beside the target and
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
// files) are replaced as one set: while a FileSet is open, AtomicFileWriter::Commit only closes
// its temporary file and enrols it, and RemoveFileIfPresent enrols the removal. FileSet::Commit
// then moves every temporary over its target, keeping each old file until all are in place; when
// any step fails the files already moved are put back, so the set on disk is all old or all new.
// One set at a time (the plug-in is single-threaded).
class FileSet {
 public:
  FileSet();
  ~FileSet();  // an uncommitted set is abandoned: temporaries removed, targets untouched
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // True when every file of the set is in place (an empty set succeeds).
  bool Commit();
  // A file of the set could not be written: Commit will fail and change nothing.
  bool failed() const { return failed_; }

 private:
  friend class AtomicFileWriter;
  friend void RemoveFileIfPresent(const std::string& path);
  struct Entry {
    std::string target, tmp;  // tmp empty = remove the target
  };
  void Abandon();
  std::vector<Entry> entries_;
  bool failed_ = false;
  bool open_ = true;
  FileSet* outer_ = nullptr;
};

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

}  // namespace vexa
