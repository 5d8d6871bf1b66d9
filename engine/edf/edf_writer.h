#pragma once
// Writer of EDF+ files (16-bit samples, one "EDF Annotations" signal appended after the data
// signals). Used by the recording generator and by tests that need generated or damaged files.
//
// The annotations are given before the first record so that the header can size the annotation
// signal: each annotation is stored in the record in which its onset falls (clamped to the file).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/edf/edf_reader.h"

namespace vexa::edf {

struct WriteSignal {
  std::string label, transducer, unit, prefilter;
  double physMin = -1, physMax = 1;
  int digMin = -32768, digMax = 32767;
  int samplesPerRecord = 1;
  // Digital value of a physical value, rounded and clipped to the digital range.
  int16_t ToDigital(double phys) const;
};

struct WriteHeader {
  bool discontinuous = false;  // EDF+D: record start times are given per record
  std::string patient = "X X X X";
  std::string recording;       // "Startdate dd-MMM-yyyy X X X" is made from the date when empty
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double recordDuration = 1;   // seconds
  std::vector<WriteSignal> signals;  // data signals only
};

class EdfWriter {
 public:
  EdfWriter() = default;
  ~EdfWriter();
  EdfWriter(const EdfWriter&) = delete;
  EdfWriter& operator=(const EdfWriter&) = delete;

  // Writes to a file, or into memory when path is empty (see bytes()).
  bool Open(const std::string& path, const WriteHeader& header, std::vector<Annotation> annotations,
            int64_t recordCount);
  // samples[s] points at header.signals[s].samplesPerRecord values. startSeconds is the record's
  // start time from the file start; for EDF+C it must be omitted (k * recordDuration is written).
  bool WriteRecord(const int16_t* const* samples, double startSeconds = -1);
  // Checks that all announced records were written and closes the file.
  bool Close();
  const std::string& Error() const { return error_; }
  const std::vector<uint8_t>& bytes() const { return memory_; }

 private:
  bool Put(const void* p, size_t n);
  bool Fail(std::string text);

  std::FILE* file_ = nullptr;
  bool toMemory_ = false;
  std::vector<uint8_t> memory_;
  WriteHeader header_;
  std::vector<std::vector<Annotation>> perRecord_;
  int annotationSamples_ = 0;
  int64_t recordCount_ = 0, written_ = 0;
  std::vector<uint8_t> record_;
  std::string error_;
};

// Formats a number into an EDF header field of `width` characters (as many decimals as fit);
// empty when even the integer part does not fit.
std::string FormatHeaderNumber(double v, int width);

}  // namespace vexa::edf
