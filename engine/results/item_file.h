#pragma once
// Item file: numbered items (item number and element index) holding integers or texts, plus one
// block of int16 samples. The respiration sample file is one.
//
// Layout (little-endian):
//   0   8  magic "VXLITEM1"
//   8   4  format version, 1
//   12  4  number of entries n (at most kMaxItemEntries)
//   16  4  number of samples in the sample block (-1 = no block)
//   20  4  reserved, 0
//   24     n entries: item (int32), element (int32), kind (int32: 0 integer, 1 text),
//          value (int32: the integer, or the text length, at most kMaxItemText bytes),
//          followed for a text by its bytes (no terminating zero)
//   then   the samples, int16 each
// Item 111 element 0 reads back as the number of samples in the block; it is never stored.
#include <cstdint>
#include <string>
#include <vector>
#include "engine/results/file_io.h"

namespace vexa {

constexpr int32_t kMaxItemEntries = 4096;
constexpr int32_t kMaxItemText = 1023;
constexpr int32_t kItemSampleCount = 111;
constexpr int kItemHeaderBytes = 24;

class ItemFileWriter {
 public:
  // Starts a new file for `path`; nothing reaches the disk before Close.
  bool Create(const std::string& path);
  void SetInt(int32_t item, int32_t element, int32_t value);
  void SetText(int32_t item, int32_t element, const std::string& text);
  // True when the sample block may be written now (a file is being created and no block was ended).
  bool BeginSamples();
  void WriteSamples(const int16_t* samples, int32_t count);
  void EndSamples();
  // Writes the file beside the target and replaces the target; false when that failed.
  bool Close();

 private:
  struct Entry {
    int32_t item, element, kind, value;
    std::string text;
  };
  Entry& Slot(int32_t item, int32_t element);
  std::string path_;
  bool open_ = false, sampling_ = false, haveSamples_ = false;
  std::vector<Entry> entries_;
  std::vector<int16_t> samples_;
};

class ItemFileReader {
 public:
  // Reads the entries and checks every count against the file length; false for anything else
  // than a complete, consistent file.
  bool Open(const std::string& path);
  void Close();
  // The integer item, or -1 when it is absent (item 111 element 0: the sample count, 0 without block).
  int32_t GetInt(int32_t item, int32_t element) const;
  std::string GetText(int32_t item, int32_t element) const;
  int32_t SampleCount() const { return sampleCount_ < 0 ? 0 : sampleCount_; }
  // Reads up to count samples from sample `first`; returns the number read.
  int32_t ReadSamples(int16_t* buffer, int32_t first, int32_t count);

 private:
  struct Entry {
    int32_t item, element, kind, value;
    std::string text;
  };
  const Entry* Find(int32_t item, int32_t element) const;
  FileReader file_;
  std::vector<Entry> entries_;
  int32_t sampleCount_ = -1;
  int64_t sampleOffset_ = 0;
};

}  // namespace vexa
