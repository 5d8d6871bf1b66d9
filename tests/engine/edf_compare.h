/*
 * Opens one file with both EdfReader and EDFlib and compares the header fields, the scaling and
 * text of the data signals, blocks of samples and the annotations. Data signals are paired by
 * their position among the non-annotation signals, annotations by their position in the list.
 * Times are compared in EDFlib's integer unit of 100 ns, so the reader's seconds are multiplied by
 * 1e7 and rounded first. The code exists only where VEXA_HAVE_EDFLIB is defined, so callers need
 * the same guard.
 */
#pragma once
// Checks the EDF reader against EDFlib, the independent reference, on one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/edf/edf_reader.h"

#ifdef VEXA_HAVE_EDFLIB
#include <edflib.h>

namespace vexa::testing {

// EDF pads its text fields with blanks up to a fixed width, and EDFlib's copies can still carry
// them. Leading and inner blanks stay, so a difference there still fails the comparison.
inline std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Compares everything EDFlib reports about a file with what the reader reports.
inline void ExpectSameAsEdflib(const std::string& path) {
  edf::EdfReader r;
  ASSERT_TRUE(r.Open(path)) << r.Error();
  edf_hdr_struct h;
  ASSERT_EQ(edfopen_file_readonly(path.c_str(), &h, EDFLIB_READ_ALL_ANNOTATIONS), 0) << path;
  const edf::Header& hd = r.header();
  // EDFlib has one file type for EDF+, so any kind other than plain Edf, continuous or not, is
  // expected as EDFPLUS.
  EXPECT_EQ(h.filetype, hd.kind == edf::FileKind::Edf ? EDFLIB_FILETYPE_EDF : EDFLIB_FILETYPE_EDFPLUS);
  EXPECT_EQ(h.datarecords_in_file, hd.recordCount);
  // A record of 1 s is 10000000 units here. Rounding rather than truncating keeps a duration such
  // as 0.1 s from ending one unit low.
  EXPECT_EQ(h.datarecord_duration, std::llround(hd.recordDuration * 1e7));
  EXPECT_EQ(h.startdate_year, hd.year);
  EXPECT_EQ(h.startdate_month, hd.month);
  EXPECT_EQ(h.startdate_day, hd.day);
  EXPECT_EQ(h.starttime_hour, hd.hour);
  EXPECT_EQ(h.starttime_minute, hd.minute);
  EXPECT_EQ(h.starttime_second, hd.second);
  EXPECT_EQ(h.starttime_subsecond, std::llround(hd.startSubsecond * 1e7));
  ASSERT_EQ(h.edfsignals, int(r.dataSignals().size()));
  for (int i = 0; i < h.edfsignals; ++i) {
    SCOPED_TRACE("signal " + std::to_string(i));
    // EDFlib numbers only the data signals, while ReadRaw and SampleCount take an index into
    // signals(); dataSignals() translates i into s.
    const int s = r.dataSignals()[size_t(i)];
    const edf::SignalInfo& si = r.signals()[size_t(s)];
    const edf_param_struct& p = h.signalparam[i];
    EXPECT_EQ(TrimRight(p.label), si.label);
    EXPECT_EQ(TrimRight(p.physdimension), si.unit);
    EXPECT_EQ(TrimRight(p.transducer), si.transducer);
    EXPECT_EQ(TrimRight(p.prefilter), si.prefilter);
    EXPECT_DOUBLE_EQ(p.phys_min, si.physMin);
    EXPECT_DOUBLE_EQ(p.phys_max, si.physMax);
    EXPECT_EQ(p.dig_min, si.digMin);
    EXPECT_EQ(p.dig_max, si.digMax);
    EXPECT_EQ(p.smp_in_datarecord, si.samplesPerRecord);
    ASSERT_EQ(p.smp_in_file, r.SampleCount(s));
    // Blocks at the start, across a record boundary in the middle, and at the very end.
    const long long n = p.smp_in_file;
    // With 10 samples per record and 1000 in the file, len is 37 and the blocks start at 0, 495
    // and 963. The middle one then begins inside a record and crosses several boundaries.
    const long long len = std::min<long long>(n, 3 * si.samplesPerRecord + 7);
    for (long long first : {0LL, n / 2 - si.samplesPerRecord / 2, n - len}) {
      // Needed for short signals: with 30 samples at 10 per record, len is 30 and the middle start
      // of 10 would run past the end, so it becomes 0.
      first = std::clamp(first, 0LL, n - len);
      std::vector<int> ref(static_cast<size_t>(len));
      ASSERT_EQ(edfseek(h.handle, i, first, EDFSEEK_SET), first);
      ASSERT_EQ(edfread_digital_samples(h.handle, i, int(len), ref.data()), len);
      std::vector<int16_t> got(static_cast<size_t>(len));
      ASSERT_TRUE(r.ReadRaw(s, first, len, got.data())) << r.Error();
      for (long long k = 0; k < len; ++k) ASSERT_EQ(ref[size_t(k)], got[size_t(k)]) << "sample " << first + k;
      double phys[4], refPhys[4];
      // The digital read moved EDFlib's position on by len samples, so it has to go back before
      // the same samples are read as physical values.
      ASSERT_EQ(edfseek(h.handle, i, first, EDFSEEK_SET), first);
      const int m = int(std::min<long long>(len, 4));
      ASSERT_EQ(edfread_physical_samples(h.handle, i, m, refPhys), m);
      ASSERT_TRUE(r.ReadPhysical(s, first, m, phys));
      // The tolerance scales with the signal's range, so it is equally strict in any unit; fabs
      // keeps it positive when the polarity is inverted.
      for (int k = 0; k < m; ++k) EXPECT_NEAR(refPhys[k], phys[k], 1e-9 * std::fabs(si.physMax - si.physMin));
    }
  }
  ASSERT_EQ(h.annotations_in_file, static_cast<long long>(r.annotations().size()));
  for (long long k = 0; k < h.annotations_in_file; ++k) {
    edf_annotation_struct a;
    ASSERT_EQ(edf_get_annotation(h.handle, int(k), &a), 0);
    const edf::Annotation& b = r.annotations()[size_t(k)];
    EXPECT_EQ(a.annotation, b.text);
    // EDFlib counts onsets from the first record's start, the reader from the header's start time.
    EXPECT_EQ(a.onset, std::llround((b.onset - hd.startSubsecond) * 1e7)) << b.text;
    if (b.hasDuration) {
      EXPECT_EQ(a.duration_l, std::llround(b.duration * 1e7)) << b.text;
    } else {
      // EDFlib marks a missing duration with -1 s in its own unit, where the reader clears
      // hasDuration.
      EXPECT_EQ(a.duration_l, -10000000LL) << b.text;
    }
  }
  edfclose_file(h.handle);
}

}  // namespace vexa::testing
#endif
