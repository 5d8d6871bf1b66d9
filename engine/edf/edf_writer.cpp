/*
 * Builds an EDF+ byte stream from header values, a list of annotations and blocks of raw samples,
 * either in a file or in a memory buffer. Open writes the complete header at once, so the record
 * count and the room for annotations must be settled before the first sample arrives. WriteRecord
 * must then be called once per announced record, in order, and Close refuses a short count. Errors
 * end in Fail, which keeps the text and closes the file, leaving what was already written on disk.
 */
#include "engine/edf/edf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::edf {
namespace {

// Header fields are found by position alone, so each must fill its width exactly; longer text is
// cut without an error.
std::string Pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// A TAL number: sign, integer part and up to 7 decimals without trailing zeros.
std::string TalNumber(double v, bool sign) {
  char buf[64];
  std::snprintf(buf, sizeof buf, sign ? "%+.7f" : "%.7f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the loop above, so "+30.0000000" shrinks to "+30." and then to "+30", never to
  // "+3".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// An onset of 12.5 with a duration of 3 gives "+12.5", 0x15, "3", 0x14, the text, 0x14 and a zero
// byte.
std::string Tal(const Annotation& a) {
  std::string t = TalNumber(a.onset, true);
  if (a.hasDuration) t += '\x15' + TalNumber(a.duration, false);
  t += '\x14';
  for (char c : a.text) t += (c == '\0' || c == '\x14' || c == '\x15') ? ' ' : c;  // keep the TAL parseable
  t += '\x14';
  t += '\0';
  return t;
}

// An entry with an empty text marks the record start. The zero byte is added as a counted string
// because a literal would end at it.
std::string KeepingTal(double start) { return TalNumber(start, true) + "\x14\x14" + std::string(1, '\0'); }

}  // namespace

int16_t WriteSignal::ToDigital(double phys) const {
  const double g = (physMax - physMin) / double(digMax - digMin);
  double d = std::round((phys - physMin) / g + digMin);
  // Clip before the cast: converting a double outside the int16_t range is undefined. With the
  // default ranges, 1 gives 32767 and 2 is clipped to the same value.
  d = std::clamp(d, double(digMin), double(digMax));
  return int16_t(d);
}

// Drops one decimal at a time until the text fits: with width 8, -1234.5678 is too long down to
// "-1234.568" and is returned as "-1234.57".
std::string FormatHeaderNumber(double v, int width) {
  char buf[64];
  for (int decimals = 6; decimals >= 0; --decimals) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Zeros are stripped only behind a point, otherwise "100" without decimals would become "1".
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.0000001 prints as "-0.000000" and is stripped to "-0".
    if (s == "-0") s = "0";
    if (int(s.size()) <= width) return s;
  }
  return {};
}

EdfWriter::~EdfWriter() {
  if (file_) std::fclose(file_);
}

// Always returns false, so callers can report and leave in one statement.
bool EdfWriter::Fail(std::string text) {
  error_ = std::move(text);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  return false;
}

bool EdfWriter::Put(const void* p, size_t n) {
  if (toMemory_) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    memory_.insert(memory_.end(), b, b + n);
    return true;
  }
  return file_ && std::fwrite(p, 1, n, file_) == n;
}

bool EdfWriter::Open(const std::string& path, const WriteHeader& header, std::vector<Annotation> annotations,
                     int64_t recordCount) {
  header_ = header;
  recordCount_ = recordCount;
  written_ = 0;
  memory_.clear();
  error_.clear();
  if (recordCount < 1) return Fail("an EDF+ file needs at least one data record");
  // The annotation signal is added to these, and the count field has four characters: 9998 + 1 =
  // 9999.
  if (header.signals.size() > 9998) return Fail("too many signals");
  for (const WriteSignal& s : header.signals) {
    // Equal limits would make the gain zero or divide by zero in ToDigital. physMax below physMin
    // is accepted and gives an inverted signal.
    if (s.samplesPerRecord < 1 || s.digMax <= s.digMin || s.physMax == s.physMin)
      return Fail("signal " + s.label + ": invalid samples per record or ranges");
    if (FormatHeaderNumber(s.physMin, 8).empty() || FormatHeaderNumber(s.physMax, 8).empty())
      return Fail("signal " + s.label + ": physical range does not fit in 8 characters");
  }
  if (FormatHeaderNumber(header.recordDuration, 8).empty() || header.recordDuration < 0)
    return Fail("record duration does not fit in 8 characters");

  // Each annotation goes to the record its onset falls in; size the annotation signal for the fullest.
  perRecord_.assign(size_t(recordCount), {});
  for (Annotation& a : annotations) {
    // With 30-second records, an onset of 65 falls in record 2. A zero duration offers no grid, so
    // everything goes to record 0.
    int64_t r = header.recordDuration > 0 ? int64_t(std::floor(a.onset / header.recordDuration)) : 0;
    r = std::clamp<int64_t>(r, 0, recordCount - 1);
    perRecord_[size_t(r)].push_back(std::move(a));
  }
  size_t maxBytes = 0;
  for (int64_t r = 0; r < recordCount; ++r) {
    // The time-keeping entry of a discontinuous file may carry large start times: leave room.
    size_t bytes = KeepingTal(header.discontinuous ? 1e9 : double(r) * header.recordDuration).size();
    for (const Annotation& a : perRecord_[size_t(r)]) bytes += Tal(a).size();
    maxBytes = std::max(maxBytes, bytes);
  }
  // Converts bytes to 16-bit samples, rounded up, plus one spare: 21 bytes need 11 samples and get
  // 12.
  annotationSamples_ = int((maxBytes + 1) / 2 + 1);

  if (path.empty()) {
    toMemory_ = true;
  } else {
    toMemory_ = false;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return Fail("cannot create " + path);
  }

  const size_t ns = header.signals.size() + 1;
  std::string h;
  h += Pad("0", 8);
  h += Pad(header.patient, 80);
  std::string recording = header.recording;
  if (recording.empty()) {
    static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "Startdate %02d-%s-%04d X X X", header.day,
                  kMonths[std::clamp(header.month, 1, 12) - 1], header.year);
    recording = buf;
  }
  h += Pad(recording, 80);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", header.day, header.month, header.year % 100);
  h += Pad(buf, 8);
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", header.hour, header.minute, header.second);
  h += Pad(buf, 8);
  // 256 bytes for the file plus 256 per signal, the sum of the field widths below; two data
  // signals make ns 3 and the header 1024 bytes.
  h += Pad(std::to_string(256 * (ns + 1)), 8);
  h += Pad(header.discontinuous ? "EDF+D" : "EDF+C", 44);
  h += Pad(std::to_string(recordCount), 8);
  h += Pad(FormatHeaderNumber(header.recordDuration, 8), 8);
  h += Pad(std::to_string(ns), 4);

  std::vector<WriteSignal> all = header.signals;
  WriteSignal ann;
  ann.label = "EDF Annotations";
  ann.samplesPerRecord = annotationSamples_;
  all.push_back(ann);
  // The format stores one field for all signals before the next field, hence a loop per field
  // rather than per signal.
  for (const auto& s : all) h += Pad(s.label, 16);
  for (const auto& s : all) h += Pad(s.transducer, 80);
  for (const auto& s : all) h += Pad(s.unit, 8);
  for (const auto& s : all) h += Pad(FormatHeaderNumber(s.physMin, 8), 8);
  for (const auto& s : all) h += Pad(FormatHeaderNumber(s.physMax, 8), 8);
  for (const auto& s : all) h += Pad(std::to_string(s.digMin), 8);
  for (const auto& s : all) h += Pad(std::to_string(s.digMax), 8);
  for (const auto& s : all) h += Pad(s.prefilter, 80);
  for (const auto& s : all) h += Pad(std::to_string(s.samplesPerRecord), 8);
  for (size_t i = 0; i < all.size(); ++i) h += Pad("", 32);
  if (!Put(h.data(), h.size())) return Fail("write error in the header");
  return true;
}

bool EdfWriter::WriteRecord(const int16_t* const* samples, double startSeconds) {
  if (!toMemory_ && !file_) return Fail("writer is not open");
  if (written_ >= recordCount_) return Fail("more records than announced");
  // A negative start means "omitted", so the sign must agree with the file kind chosen in Open.
  if (header_.discontinuous != (startSeconds >= 0))
    return Fail(header_.discontinuous ? "EDF+D records need a start time" : "EDF+C records take no start time");
  const double start = header_.discontinuous ? startSeconds : double(written_) * header_.recordDuration;
  record_.clear();
  for (size_t s = 0; s < header_.signals.size(); ++s) {
    const int n = header_.signals[s].samplesPerRecord;
    for (int k = 0; k < n; ++k) {
      // Going through uint16_t writes the low byte first on any host: -2 is 0xFFFE and becomes FE
      // FF.
      const uint16_t v = uint16_t(samples[s][k]);
      record_.push_back(uint8_t(v & 0xFF));
      record_.push_back(uint8_t(v >> 8));
    }
  }
  std::string tal = KeepingTal(start);
  for (const Annotation& a : perRecord_[size_t(written_)]) tal += Tal(a);
  // Open sized the signal with whole-second starts for EDF+D, so a start with many decimals can
  // still overflow a full record. Nothing of the record has been written at this point.
  if (tal.size() > size_t(annotationSamples_) * 2) return Fail("record start time too large for the annotation signal");
  // Zero fill keeps all records equally long, as the header promises.
  tal.resize(size_t(annotationSamples_) * 2, '\0');
  record_.insert(record_.end(), tal.begin(), tal.end());
  if (!Put(record_.data(), record_.size())) return Fail("write error in data record " + std::to_string(written_ + 1));
  ++written_;
  return true;
}

bool EdfWriter::Close() {
  if (written_ != recordCount_) {
    return Fail("wrote " + std::to_string(written_) + " of " + std::to_string(recordCount_) + " data records");
  }
  if (file_) {
    // fclose flushes buffered data, so a late write error may show only here. The handle is
    // invalid even after a failure and must be cleared before Fail could close it again.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) return Fail("write error when closing the file");
  }
  return true;
}

}  // namespace vexa::edf
