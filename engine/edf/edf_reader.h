#pragma once
// Reader of EDF and EDF+ recordings (16-bit samples).
//
// Opening parses and checks the whole header and the annotation signals; samples are read on
// demand, so a night-long recording is never held in memory. Every count and size in the header
// is checked against the real file length before it is used: a damaged file fails to open with a
// readable error text, it never crashes the caller or makes it allocate what the file claims.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa::edf {

enum class FileKind { Edf, EdfPlusC, EdfPlusD };

struct SignalInfo {
  std::string label;       // trimmed of trailing blanks, like the other texts
  std::string transducer;
  std::string unit;        // physical dimension
  std::string prefilter;
  double physMin = 0, physMax = 0;
  int digMin = 0, digMax = 0;
  int samplesPerRecord = 0;
  double rate = 0;         // samples per second; 0 when the record duration is 0
  bool annotation = false; // an "EDF Annotations" signal
  // physical = raw * gain + offset
  double Gain() const { return (physMax - physMin) / double(digMax - digMin); }
  double Offset() const { return physMax - Gain() * digMax; }
  double ToPhysical(int raw) const { return raw * Gain() + Offset(); }
};

struct Annotation {
  double onset = 0;     // seconds from the file start (the start date and time of the header)
  double duration = 0;  // seconds; 0 when absent
  bool hasDuration = false;
  std::string text;     // UTF-8 as stored
};

struct Header {
  FileKind kind = FileKind::Edf;
  std::string patient;    // local patient identification (80 characters, trimmed)
  std::string recording;  // local recording identification (80 characters, trimmed)
  int year = 0, month = 0, day = 0;     // four-digit year (EDF+ "Startdate" field wins over the clipped year)
  int hour = 0, minute = 0, second = 0;
  double startSubsecond = 0;            // EDF+: fraction of a second the first record starts after hh.mm.ss
  int headerBytes = 0;
  int64_t recordCount = 0;
  double recordDuration = 0;            // seconds
};

// Random-access byte source: a file or a block of memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they are not all there.
  virtual bool Read(uint64_t offset, void* dst, size_t n) = 0;
};

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error);
std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes);

class EdfReader {
 public:
  EdfReader();
  ~EdfReader();
  EdfReader(const EdfReader&) = delete;
  EdfReader& operator=(const EdfReader&) = delete;

  // Opens and checks a file. False with Error() set when it is not a readable EDF/EDF+.
  bool Open(const std::string& path);
  bool Open(std::unique_ptr<ByteSource> source);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }
  const std::string& Error() const { return error_; }
  // Header values that are out of the format's bounds but still readable (digital limits beyond
  // 16 bits), one text per finding naming the signal; empty for a clean file.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  const Header& header() const { return header_; }
  // Every signal of the file in file order, annotation signals included (flag `annotation`).
  const std::vector<SignalInfo>& signals() const { return signals_; }
  // Indices into signals() of the ordinary (non-annotation) signals.
  const std::vector<int>& dataSignals() const { return dataSignals_; }
  int64_t SampleCount(int signal) const;  // samples of the signal in the file
  double DurationSeconds() const { return header_.recordCount * header_.recordDuration; }

  // Raw samples [first, first + count) of one signal, counted over the records in file order (for
  // EDF+D the gaps between records are not in the count: see RecordStarts). False, with Error()
  // set, when the range lies outside the signal, the signal is an annotation signal, or reading fails.
  bool ReadRaw(int signal, int64_t first, int64_t count, int16_t* out);
  bool ReadPhysical(int signal, int64_t first, int64_t count, double* out);

  // All annotations of all annotation signals, in file order, without the time-keeping entries.
  const std::vector<Annotation>& annotations() const { return annotations_; }
  // Start of each data record in seconds from the file start: the time-keeping TALs of EDF+
  // (needed for EDF+D), k * recordDuration for plain EDF.
  const std::vector<double>& RecordStarts() const { return recordStarts_; }

 private:
  bool Fail(std::string text);
  bool ParseHeader();
  bool ParseAnnotations();
  bool ParseTalBlock(const uint8_t* data, size_t n, int64_t record, bool firstAnnotationSignal);

  std::unique_ptr<ByteSource> source_;
  std::string error_;
  std::vector<std::string> warnings_;
  Header header_;
  std::vector<SignalInfo> signals_;
  std::vector<int> dataSignals_;
  std::vector<int64_t> signalOffsetInRecord_;  // byte offset of each signal inside a record
  int64_t recordBytes_ = 0;
  std::vector<Annotation> annotations_;
  std::vector<double> recordStarts_;
  std::vector<uint8_t> scratch_;
};

// Parses a TAL onset or duration number ("+12.5", "-3", "30"); false on anything else.
bool ParseTalNumber(const std::string& text, bool signRequired, double* value);

}  // namespace vexa::edf
