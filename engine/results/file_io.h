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

// Writes the whole buffer to path through an AtomicFileWriter.
bool WriteFileAtomically(const std::string& path, const void* data, size_t n);

// Removes a file; a missing file is not an error.
void RemoveFileIfPresent(const std::string& path);

// Test hook: after `bytes` more bytes every write of every AtomicFileWriter fails (a short write),
// as a full disk would. A negative value switches the fault off. Single-threaded like the plug-in.
void SetWriteFaultAfterBytes(int64_t bytes);

}  // namespace vexa
