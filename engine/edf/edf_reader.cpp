/*
 * Reads EDF and EDF+ recordings: validates the header, collects the annotations and serves samples
 * as raw counts or physical values. Open() resets the reader, takes over a ByteSource and runs
 * ParseHeader() before ParseAnnotations(), which needs the record size, record count and signal
 * offsets found by the former. ReadRaw() maps a sample range onto the records, and ReadPhysical()
 * scales what it delivers. An error while parsing goes through Fail(), which drops the source and
 * the parsed lists, whereas a failed read sets error_ and leaves the file open. Annotation parsing
 * and sample reads share scratch_, so calls on one reader must not overlap.
 */
#include "engine/edf/edf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vexa::edf {
namespace {

constexpr int kMaxSignals = 9999;  // the 4-character count field cannot say more
// Far more than any scored night holds; bounds the memory a hostile file of tiny TALs could claim.
constexpr size_t kMaxAnnotations = size_t(1) << 20;

// Owns the FILE and closes it on destruction. The size is measured once at construction, so bytes
// appended later stay out of reach; if the end cannot be found the size is 0 and ParseHeader()
// reports a file that is too short.
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {
    if (Seek(0, SEEK_END)) {
#if defined(_WIN32)
      long long pos = _ftelli64(f_);
#else
      long long pos = ftello(f_);
#endif
      size_ = pos > 0 ? uint64_t(pos) : 0;
    }
  }
  ~FileSource() override { std::fclose(f_); }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* dst, size_t n) override {
    // Comparing n with the remaining bytes avoids the wraparound that offset + n could have. With
    // size 100 and offset 90, n = 20 exceeds the remaining 10 and is refused.
    if (offset > size_ || n > size_ - offset) return false;
    if (n == 0) return true;
    if (!Seek(static_cast<long long>(offset), SEEK_SET)) return false;
    // A short read counts as a failure, although dst may already be partly overwritten.
    return std::fread(dst, 1, n, f_) == n;
  }

 private:
  // Uses the platform's wide seek calls, since a plain long offset has 32 bits on Windows and
  // would not reach past 2 GB.
  bool Seek(long long pos, int whence) {
#if defined(_WIN32)
    return _fseeki64(f_, pos, whence) == 0;
#else
    return fseeko(f_, static_cast<off_t>(pos), whence) == 0;
#endif
  }
  std::FILE* f_;
  uint64_t size_ = 0;
};

class BufferSource : public ByteSource {
 public:
  explicit BufferSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void* dst, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    // An empty vector may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (n) std::memcpy(dst, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Removes the trailing padding only. Leading spaces stay, unlike in Trim(), so a version field
// must have its 0 in the first column.
std::string Field(const char* p, size_t n) {
  std::string s(p, n);
  size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Accepts an optional sign and decimal digits, with spaces around them. On failure *out is left
// untouched.
bool ParseInt(const std::string& raw, long long* out) {
  std::string s = Trim(raw);
  // At most 18 characters keep the value below 10^18, so the accumulation in a 64-bit integer
  // cannot overflow.
  if (s.empty() || s.size() > 18) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  // A sign without digits is not a number.
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = neg ? -v : v;
  return true;
}

bool ParseReal(const std::string& raw, double* out) {
  std::string s = Trim(raw);
  if (s.empty()) return false;
  // strtod would also take words such as "inf" and "nan" and hexadecimal forms; restricting the
  // characters first keeps them out.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The end check rejects text that is numeric only at its start, such as "1-2", and the finite
  // check rejects overflow such as "1e999".
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Header bytes can be anything, so those outside printable ASCII become "?" before they enter a
// message.
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) q += (c >= 32 && c < 127) ? char(c) : '?';
  return q + "\"";
}

// "Startdate 02-MAR-2002 ..." of an EDF+ recording field: the four-digit year, or 0.
int EdfPlusYear(const std::string& recording) {
  // The prefix takes 10 characters and the date 11, so anything shorter than 21 cannot be cut up
  // below.
  if (recording.compare(0, 10, "Startdate ") != 0 || recording.size() < 21) return 0;
  const std::string d = recording.substr(10, 11);
  // In "02-MAR-2002" the dashes are at 2 and 6 and the year starts at 7. An unknown date such as
  // "X" ends in 0, and the caller keeps the year of the fixed header.
  if (d[2] != '-' || d[6] != '-') return 0;
  long long y = 0;
  if (!ParseInt(d.substr(7, 4), &y) || y < 1985 || y > 9999) return 0;
  return int(y);
}

bool ParseTwoDigits(const char* p, int* v) {
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
  *v = (p[0] - '0') * 10 + (p[1] - '0');
  return true;
}

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot open file " + path;
    return nullptr;
  }
  return std::make_unique<FileSource>(f);
}

std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<BufferSource>(std::move(bytes));
}

// Accepts plain decimals without exponent or spaces: "+5", "+5." and "+.5" pass, "+" and "+." do
// not. With signRequired false a minus sign still passes, so the caller has to check the range.
bool ParseTalNumber(const std::string& text, bool signRequired, double* value) {
  if (text.empty()) return false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    i = 1;
  } else if (signRequired) {
    return false;
  }
  bool digits = false, dot = false;
  for (size_t k = i; k < text.size(); ++k) {
    char c = text[k];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  double v = std::strtod(text.c_str(), nullptr);
  // A long enough run of digits overflows to infinity even without an exponent.
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

EdfReader::EdfReader() = default;
EdfReader::~EdfReader() = default;

// Returns false so that parsing code can report and leave in one statement. With the source gone
// ReadRaw() says that no file is open, and with signals_ empty SampleCount() gives 0.
bool EdfReader::Fail(std::string text) {
  error_ = std::move(text);
  warnings_.clear();
  source_.reset();
  signals_.clear();
  dataSignals_.clear();
  annotations_.clear();
  recordStarts_.clear();
  return false;
}

// Leaves error_ alone, so the last message can still be read after closing; both Open() overloads
// clear it themselves.
void EdfReader::Close() {
  source_.reset();
  header_ = Header{};
  signals_.clear();
  dataSignals_.clear();
  signalOffsetInRecord_.clear();
  annotations_.clear();
  recordStarts_.clear();
  recordBytes_ = 0;
  warnings_.clear();
}

bool EdfReader::Open(const std::string& path) {
  Close();
  error_.clear();
  // A failure here has already filled error_, and Close() has emptied the reader, so Fail() is not
  // needed.
  auto src = OpenFileSource(path, &error_);
  if (!src) return false;
  return Open(std::move(src));
}

bool EdfReader::Open(std::unique_ptr<ByteSource> source) {
  Close();
  error_.clear();
  if (!source) return Fail("no input");
  source_ = std::move(source);
  if (!ParseHeader()) return false;
  return ParseAnnotations();
}

bool EdfReader::ParseHeader() {
  const uint64_t size = source_->Size();
  char h[256];
  if (size < 256 || !source_->Read(0, h, 256))
    return Fail("file too short for an EDF header (" + std::to_string(size) + " bytes)");
  // Tested ahead of the version field, which would reject such a file too but with a less helpful
  // message. The cast matters because char may be signed, and 0xFF would then compare as -1.
  if (uint8_t(h[0]) == 0xFF && std::memcmp(h + 1, "BIOSEMI", 7) == 0)
    return Fail("BDF (24-bit) files are not supported");
  if (Field(h, 8) != "0") return Fail("not an EDF file: version field " + Quote(Field(h, 8)));

  header_.patient = Field(h + 8, 80);
  header_.recording = Field(h + 88, 80);

  const char* date = h + 168;
  const char* time = h + 176;
  int dd, mm, yy, hh, mi, ss;
  if (!ParseTwoDigits(date, &dd) || date[2] != '.' || !ParseTwoDigits(date + 3, &mm) || date[5] != '.' ||
      !ParseTwoDigits(date + 6, &yy) || dd < 1 || dd > 31 || mm < 1 || mm > 12)
    return Fail("start date " + Quote(std::string(date, 8)) + " is not dd.mm.yy");
  if (!ParseTwoDigits(time, &hh) || time[2] != '.' || !ParseTwoDigits(time + 3, &mi) || time[5] != '.' ||
      !ParseTwoDigits(time + 6, &ss) || hh > 23 || mi > 59 || ss > 59)
    return Fail("start time " + Quote(std::string(time, 8)) + " is not hh.mm.ss");
  header_.day = dd;
  header_.month = mm;
  // Two-digit years pivot at 85: 85 becomes 1985 and 84 becomes 2084.
  header_.year = yy >= 85 ? 1900 + yy : 2000 + yy;
  header_.hour = hh;
  header_.minute = mi;
  header_.second = ss;

  const std::string reserved = Field(h + 192, 44);
  bool plus = false;
  if (reserved.compare(0, 5, "EDF+C") == 0) {
    header_.kind = FileKind::EdfPlusC;
    plus = true;
  } else if (reserved.compare(0, 5, "EDF+D") == 0) {
    header_.kind = FileKind::EdfPlusD;
    plus = true;
  }
  if (plus) {
    // A four-digit year in the recording field overrides the pivoted one; 0 means that none was
    // found.
    if (int y = EdfPlusYear(header_.recording)) header_.year = y;
  }

  long long ns = 0, headerBytes = 0, records = 0;
  double duration = 0;
  if (!ParseInt(std::string(h + 252, 4), &ns) || ns < 1 || ns > kMaxSignals)
    return Fail("number of signals " + Quote(Field(h + 252, 4)) + " is not between 1 and 9999");
  // The fixed part and each signal take 256 bytes, so 2 signals need exactly 768. The signal count
  // has to be validated first because this size is computed from it.
  if (!ParseInt(std::string(h + 184, 8), &headerBytes) || headerBytes != 256 * (ns + 1))
    return Fail("header size " + Quote(Field(h + 184, 8)) + " does not match " + std::to_string(ns) +
                " signals (" + std::to_string(256 * (ns + 1)) + " bytes)");
  // Comes before the buffer for the signal headers is allocated, so that allocation cannot exceed
  // the file size.
  if (uint64_t(headerBytes) > size)
    return Fail("file is truncated: the header of " + std::to_string(ns) + " signals needs " +
                std::to_string(headerBytes) + " bytes, the file has " + std::to_string(size));
  // A count of -1 stands for unknown and is replaced below by the number of complete records in
  // the file.
  if (!ParseInt(std::string(h + 236, 8), &records) || records < -1)
    return Fail("number of data records " + Quote(Field(h + 236, 8)) + " is not a count");
  // A duration of 0 is accepted; the signal rates are then 0 instead of the result of a division
  // by zero.
  if (!ParseReal(std::string(h + 244, 8), &duration) || duration < 0 || duration > 1e6)
    return Fail("data record duration " + Quote(Field(h + 244, 8)) + " is not a duration in seconds");
  header_.headerBytes = int(headerBytes);
  header_.recordDuration = duration;

  std::vector<char> sh(size_t(ns) * 256);
  if (!source_->Read(256, sh.data(), sh.size())) return Fail("cannot read the signal headers");
  const size_t n = size_t(ns);
  // The signal headers are stored field by field, all labels first, then all transducers and so
  // on, so a field's base scales with the signal count. With 2 signals the unit of the second lies
  // at 96 * 2 + 8 * 1 = 200.
  auto at = [&](size_t base, size_t width, size_t i) { return std::string(sh.data() + base * n + width * i, width); };
  // Offsets of the per-signal arrays, in units of the signal count.
  const size_t oLabel = 0, oTrans = 16, oUnit = 96, oPMin = 104, oPMax = 112, oDMin = 120, oDMax = 128,
               oPre = 136, oSpr = 216;
  signals_.resize(n);
  signalOffsetInRecord_.resize(n);
  int64_t recordBytes = 0;
  for (size_t i = 0; i < n; ++i) {
    SignalInfo& s = signals_[i];
    const std::string which = "signal " + std::to_string(i + 1) + ": ";
    s.label = Field(sh.data() + oLabel * n + 16 * i, 16);
    s.transducer = Field(sh.data() + oTrans * n + 80 * i, 80);
    s.unit = Field(sh.data() + oUnit * n + 8 * i, 8);
    s.prefilter = Field(sh.data() + oPre * n + 80 * i, 80);
    // The label has this meaning in EDF+ only; in a plain EDF file such a signal is treated as
    // data.
    s.annotation = plus && s.label == "EDF Annotations";
    long long dmin = 0, dmax = 0, spr = 0;
    if (!ParseReal(at(oPMin, 8, i), &s.physMin)) return Fail(which + "physical minimum " + Quote(Trim(at(oPMin, 8, i))) + " is not a number");
    if (!ParseReal(at(oPMax, 8, i), &s.physMax)) return Fail(which + "physical maximum " + Quote(Trim(at(oPMax, 8, i))) + " is not a number");
    if (!ParseInt(at(oDMin, 8, i), &dmin))
      return Fail(which + "digital minimum " + Quote(Trim(at(oDMin, 8, i))) + " is not an integer");
    if (!ParseInt(at(oDMax, 8, i), &dmax))
      return Fail(which + "digital maximum " + Quote(Trim(at(oDMax, 8, i))) + " is not an integer");
    if (dmax <= dmin) return Fail(which + "digital maximum is not above the digital minimum");
    // Limits outside 16 bits cannot describe the stored samples, yet the scaling they give with the
    // physical limits is still the header's: the signal is read with it, and the caller is told.
    for (const auto& [name, v] : {std::pair<const char*, long long>{"minimum", dmin}, {"maximum", dmax}})
      if (!s.annotation && (v < -32768 || v > 32767))
        warnings_.push_back(which + Quote(s.label) + ": digital " + name + " " + Quote(std::to_string(v)) +
                            " is not a 16-bit value; the header's scaling is used");
    // Equal physical limits are tolerated for an annotation signal because ReadRaw() refuses it
    // and its bytes are not scaled. The digital limits were checked above for both kinds.
    if (s.physMax == s.physMin && !s.annotation) return Fail(which + "physical minimum equals physical maximum");
    if (!ParseInt(at(oSpr, 8, i), &spr) || spr < 1 || spr > (1 << 30))
      return Fail(which + "samples per record " + Quote(Trim(at(oSpr, 8, i))) + " is not a positive count");
    // A sample takes two bytes. The subtraction cannot wrap, since the header was found to fit in
    // the file.
    if (uint64_t(spr) * 2 > size - uint64_t(headerBytes))
      return Fail(which + std::to_string(spr) + " samples per record do not fit in the file");
    s.digMin = int(dmin);
    s.digMax = int(dmax);
    s.samplesPerRecord = int(spr);
    s.rate = duration > 0 ? spr / duration : 0;
    // The running total before this signal is its byte offset in a record: signals of 256 and 100
    // samples start at 0 and 512, and the record has 712 bytes.
    signalOffsetInRecord_[i] = recordBytes;
    recordBytes += spr * 2;
    if (uint64_t(recordBytes) > size) return Fail("data record size exceeds the file");
    if (!s.annotation) dataSignals_.push_back(int(i));
  }
  recordBytes_ = recordBytes;
  // If every signal is a data signal, nothing carries the record start times that EDF+ requires.
  if (plus && dataSignals_.size() == n) return Fail("EDF+ file without an \"EDF Annotations\" signal");

  const uint64_t dataBytes = size - uint64_t(headerBytes);
  // There is at least one signal with one sample, so recordBytes is not 0. Incomplete trailing
  // bytes are left out: 2000 data bytes with 712-byte records hold 2 records, so an announced 3 is
  // refused while an announced 1 is taken as it stands.
  const uint64_t complete = dataBytes / uint64_t(recordBytes);
  if (records == -1) {
    records = static_cast<long long>(complete);
  } else if (uint64_t(records) > complete) {
    return Fail("file is truncated: the header announces " + std::to_string(records) + " data records of " +
                std::to_string(recordBytes) + " bytes, the file holds " + std::to_string(complete));
  }
  header_.recordCount = records;
  return true;
}

bool EdfReader::ParseAnnotations() {
  const int64_t records = header_.recordCount;
  recordStarts_.assign(size_t(records), 0.0);
  // Evenly spaced starts are final for plain EDF. In EDF+ the time-keeping annotation of each
  // record replaces them, which is how gaps between records show up.
  for (int64_t r = 0; r < records; ++r) recordStarts_[size_t(r)] = double(r) * header_.recordDuration;
  if (header_.kind == FileKind::Edf) return true;

  std::vector<int> annSignals;
  for (size_t i = 0; i < signals_.size(); ++i)
    if (signals_[i].annotation) annSignals.push_back(int(i));
  for (int64_t r = 0; r < records; ++r) {
    // Signals are visited in header order, and k == 0 marks the one whose first entry keeps the
    // time.
    for (size_t k = 0; k < annSignals.size(); ++k) {
      const int s = annSignals[k];
      const size_t bytes = size_t(signals_[size_t(s)].samplesPerRecord) * 2;
      scratch_.resize(bytes);
      const uint64_t off = uint64_t(header_.headerBytes) + uint64_t(r) * uint64_t(recordBytes_) +
                           uint64_t(signalOffsetInRecord_[size_t(s)]);
      if (!source_->Read(off, scratch_.data(), bytes))
        return Fail("cannot read the annotations of data record " + std::to_string(r + 1));
      if (!ParseTalBlock(scratch_.data(), bytes, r, k == 0)) return false;
    }
  }
  if (records > 0) {
    double first = recordStarts_[0];
    // Keeps the fraction of the first start time, such as 0.25 for an onset of 0.25; floor keeps
    // it from 0 up to below 1 for negative onsets too.
    header_.startSubsecond = first - std::floor(first);
  }
  return true;
}

// One annotation signal's bytes of one record: TALs, each "+onset[\x15duration]\x14text\x14...\x14\0",
// then zero padding. The first TAL of the first annotation signal keeps the record's start time.
bool EdfReader::ParseTalBlock(const uint8_t* data, size_t n, int64_t record, bool firstAnnotationSignal) {
  const std::string where = "data record " + std::to_string(record + 1) + ": ";
  size_t pos = 0;
  bool first = true;
  // A zero byte where an entry would begin is padding and ends the list.
  while (pos < n && data[pos] != 0) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + pos, 0, n - pos));
    if (!end) return Fail(where + "annotation list is not terminated");
    const std::string tal(reinterpret_cast<const char*>(data + pos), size_t(end - (data + pos)));
    pos = size_t(end - data) + 1;
    // This check also protects the loops below: with 0x14 as the last byte, each search for a
    // separator succeeds. Otherwise e could be npos, and e + 1 would wrap to 0 and restart the
    // text loop forever.
    if (tal.empty() || tal.back() != '\x14') return Fail(where + "annotation list does not end with 0x14");
    const size_t firstSep = tal.find('\x14');
    std::string stamp = tal.substr(0, firstSep);
    std::string onsetText = stamp, durText;
    // 0x15 separates onset and duration: "+30.5", 0x15, "10" gives onset 30.5 and duration 10. The
    // search covers the stamp alone, so the same byte within a text has no effect.
    const size_t d = stamp.find('\x15');
    if (d != std::string::npos) {
      onsetText = stamp.substr(0, d);
      durText = stamp.substr(d + 1);
    }
    Annotation a;
    if (!ParseTalNumber(onsetText, true, &a.onset))
      return Fail(where + "annotation onset " + Quote(onsetText) + " is not a signed number");
    if (d != std::string::npos) {
      // ParseTalNumber() lets a minus sign through, so a negative duration is caught here.
      if (!ParseTalNumber(durText, false, &a.duration) || a.duration < 0)
        return Fail(where + "annotation duration " + Quote(durText) + " is not a number");
      a.hasDuration = true;
    }
    if (first && firstAnnotationSignal) {
      // The entry that keeps the time marks a moment, so a duration makes it invalid.
      if (d != std::string::npos) return Fail(where + "time-keeping annotation has a duration");
      recordStarts_[size_t(record)] = a.onset;
    }
    // Texts between the separators; empty texts (the time-keeping entry's) are not annotations.
    size_t b = firstSep + 1;
    // An entry can hold several texts, and each non-empty one becomes an annotation with the same
    // onset and duration. Texts that follow the time-keeping stamp are collected in the same way.
    while (b < tal.size()) {
      size_t e = tal.find('\x14', b);
      if (e > b) {
        if (annotations_.size() >= kMaxAnnotations) return Fail(where + "more than 1048576 annotations");
        Annotation copy = a;
        copy.text = tal.substr(b, e - b);
        annotations_.push_back(std::move(copy));
      }
      b = e + 1;
    }
    first = false;
  }
  // first is still set when the block starts with padding, which leaves this record without a
  // start time.
  if (first && firstAnnotationSignal) return Fail(where + "missing the time-keeping annotation");
  return true;
}

// Counts samples over all records, with 0 for an unknown index. Annotation signals get a count as
// well, although ReadRaw() refuses to read them.
int64_t EdfReader::SampleCount(int signal) const {
  if (signal < 0 || size_t(signal) >= signals_.size()) return 0;
  return header_.recordCount * signals_[size_t(signal)].samplesPerRecord;
}

// Sample indices run on from record to record without regard to gaps in time; the time of a record
// is in recordStarts_. If a later record fails, the samples of the earlier ones have already been
// written to out.
bool EdfReader::ReadRaw(int signal, int64_t first, int64_t count, int16_t* out) {
  if (!source_) {
    error_ = "no file is open";
    return false;
  }
  if (signal < 0 || size_t(signal) >= signals_.size()) {
    error_ = "no signal " + std::to_string(signal);
    return false;
  }
  const SignalInfo& s = signals_[size_t(signal)];
  if (s.annotation) {
    error_ = "signal " + std::to_string(signal) + " is an annotation signal";
    return false;
  }
  const int64_t total = SampleCount(signal);
  // Testing first before subtracting avoids overflow in first + count. Position total with a count
  // of 0 is allowed, as an empty read at the end.
  if (first < 0 || count < 0 || first > total || count > total - first) {
    error_ = "samples " + std::to_string(first) + " + " + std::to_string(count) + " lie outside signal " +
             std::to_string(signal) + " (" + std::to_string(total) + " samples)";
    return false;
  }
  const int64_t spr = s.samplesPerRecord;
  // One record's worth is enough, because each pass stays within a single record.
  scratch_.resize(size_t(spr) * 2);
  int64_t done = 0;
  while (done < count) {
    const int64_t pos = first + done;
    const int64_t rec = pos / spr, inRec = pos % spr;
    // Example: with 256 samples per record, 300 samples from 300 on start in record 1 at 44. The
    // first pass takes 256 - 44 = 212 and the second the remaining 88 from record 2.
    const int64_t take = std::min(spr - inRec, count - done);
    const uint64_t off = uint64_t(header_.headerBytes) + uint64_t(rec) * uint64_t(recordBytes_) +
                         uint64_t(signalOffsetInRecord_[size_t(signal)]) + uint64_t(inRec) * 2;
    if (!source_->Read(off, scratch_.data(), size_t(take) * 2)) {
      error_ = "read error in data record " + std::to_string(rec + 1);
      return false;
    }
    // Samples are stored low byte first; assembling them by hand gives the same value on any host,
    // and the cast turns 0xFFFF into -1.
    for (int64_t k = 0; k < take; ++k)
      out[done + k] = int16_t(uint16_t(scratch_[size_t(2 * k)]) | uint16_t(scratch_[size_t(2 * k + 1)]) << 8);
    done += take;
  }
  return true;
}

bool EdfReader::ReadPhysical(int signal, int64_t first, int64_t count, double* out) {
  // Must come before the buffer is sized, where a negative count would turn into a huge unsigned
  // one.
  if (count < 0) {
    error_ = "negative sample count";
    return false;
  }
  if (!ReadRaw(signal, first, 0, nullptr)) return false;  // checks the signal and the start
  // Converts in chunks of at most 65536 samples, so the temporary buffer stays small for a
  // whole-night read. With a count of 0 it is empty and the loop does not run.
  std::vector<int16_t> raw(size_t(std::min<int64_t>(count, 1 << 16)));
  const SignalInfo& s = signals_[size_t(signal)];
  const double g = s.Gain(), o = s.Offset();
  int64_t done = 0;
  while (done < count) {
    const int64_t take = std::min<int64_t>(int64_t(raw.size()), count - done);
    // The end of the range is checked chunk by chunk, so a range that runs past the signal may
    // fill part of out before it fails.
    if (!ReadRaw(signal, first + done, take, raw.data())) return false;
    for (int64_t k = 0; k < take; ++k) out[done + k] = raw[size_t(k)] * g + o;
    done += take;
  }
  return true;
}

}  // namespace vexa::edf
