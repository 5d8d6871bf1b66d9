// EDF/EDF+ reader: against EDFlib on the shared recordings and on written files, and on damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/edf/edf_reader.h"
#include "engine/edf/edf_writer.h"
#include "tests/engine/edf_compare.h"
#include "tests/engine/edf_test_util.h"
#include "tests/engine/test_data.h"


namespace vexa::edf {
namespace {

using vexa::testing::SmallEdf;
using vexa::testing::SmallSample;
using vexa::testing::TempFile;


// The parameter is a file name below the shared test data, so each recording runs and fails as a
// test of its own.
class SharedRecording : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedRecording, MatchesEdflib) {
  VEXA_REQUIRE_DATA(GetParam());
#ifdef VEXA_HAVE_EDFLIB
  vexa::testing::ExpectSameAsEdflib(vexa::testing::DataPath(GetParam()));
#else
  // Without the reference (the Win32 build) the file must still open and give every sample.
  EdfReader r;
  ASSERT_TRUE(r.Open(vexa::testing::DataPath(GetParam()))) << r.Error();
  for (int s : r.dataSignals()) {
    // SampleCount covers the whole file, so this one read crosses every record boundary of the
    // signal.
    std::vector<int16_t> all(static_cast<size_t>(r.SampleCount(s)));
    ASSERT_TRUE(r.ReadRaw(s, 0, r.SampleCount(s), all.data())) << r.Error();
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(EdfReader, SharedRecording,
                         ::testing::Values("cinc2015-v102s.edf", "ecg-ppg-rsp-resting-5min-100hz.edf",
                                           "eeg-eyes-closed-125hz.edf", "eeg-eyes-open-125hz.edf", "mitdb-100.edf",
                                           "mitdb-105.edf", "sleepedf-SC4001-first300s.edf",
                                           "sleepedf-SC4001EC-Hypnogram.edf"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in a test
                           // name, so "mitdb-100.edf" becomes "mitdb_100_edf". Two files must not
                           // become equal this way, since names have to be unique.
                           std::string n = info.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// EDFlib refuses this file (its labels hold UTF-8 letters, which EDF does not allow), so it is
// checked against what its description states and against its raw header bytes.
TEST(EdfReader, NoxHomePsgWithMixedRates) {
  VEXA_REQUIRE_DATA("nox-psg-120s.edf");
  EdfReader r;
  ASSERT_TRUE(r.Open(vexa::testing::DataPath("nox-psg-120s.edf"))) << r.Error();
  EXPECT_EQ(r.header().kind, FileKind::EdfPlusC);
  EXPECT_EQ(r.header().year, 2018);
  EXPECT_EQ(r.header().month, 2);
  EXPECT_EQ(r.signals().size(), 90u);
  // Signal 0 is the annotation signal, so here a position in dataSignals() is one less than the
  // index in signals(). Mixing up the two numberings would show in this file.
  EXPECT_EQ(r.dataSignals().size(), 89u);
  EXPECT_TRUE(r.signals()[0].annotation);
  EXPECT_DOUBLE_EQ(r.DurationSeconds(), 120.0);
  // A label that is not found gives -1, which no real rate equals, so a missing or misread label
  // fails the check instead of passing unnoticed.
  auto rate = [&](const char* label) {
    for (const SignalInfo& s : r.signals())
      if (s.label == label) return s.rate;
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(rate("C4-M1"), 200.0);
  EXPECT_DOUBLE_EQ(rate("ECG"), 200.0);
  EXPECT_DOUBLE_EQ(rate("Chest"), 25.0);
  EXPECT_DOUBLE_EQ(rate("Pulse Waveform"), 75.0);
  EXPECT_DOUBLE_EQ(rate("Saturation"), 3.0);
  // 12 records of 10 s make up the 120 s checked above.
  ASSERT_EQ(r.RecordStarts().size(), 12u);
  for (size_t k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(r.RecordStarts()[k], 10.0 * double(k));

  // The last sample of the last signal is the last two bytes of the file.
  std::FILE* f = std::fopen(vexa::testing::DataPath("nox-psg-120s.edf").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, -2, SEEK_END);
  unsigned char b[2];
  ASSERT_EQ(std::fread(b, 1, 2, f), 2u);
  std::fclose(f);
  // ReadRaw takes an index into signals(), annotation signal included, so the last index comes
  // from that list and not from dataSignals().
  const int last = int(r.signals().size()) - 1;
  int16_t v;
  ASSERT_TRUE(r.ReadRaw(last, r.SampleCount(last) - 1, 1, &v));
  // EDF stores samples as little-endian two's complement. The bytes FF FF combine to 65535, and
  // the cast to 16 bits turns that into -1.
  EXPECT_EQ(v, int16_t(b[0] | b[1] << 8));
}

TEST(EdfReader, WrittenFileRoundTrip) {
  std::vector<uint8_t> bytes = SmallEdf();
  ASSERT_FALSE(bytes.empty());
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  const Header& h = r.header();
  EXPECT_EQ(h.kind, FileKind::EdfPlusC);
  EXPECT_EQ(h.patient, "P-1 F 01-JAN-1970 Test");
  EXPECT_EQ(h.year, 2021);
  EXPECT_EQ(h.day, 4);
  EXPECT_EQ(h.hour, 22);
  EXPECT_EQ(h.second, 7);
  EXPECT_EQ(h.recordCount, 3);
  ASSERT_EQ(r.signals().size(), 3u);
  const SignalInfo& a = r.signals()[0];
  EXPECT_EQ(a.label, "EEG C4-M1");
  EXPECT_EQ(a.transducer, "AgAgCl electrode");
  EXPECT_EQ(a.prefilter, "HP:0.3Hz LP:35Hz");
  EXPECT_EQ(a.unit, "uV");
  EXPECT_DOUBLE_EQ(a.rate, 10.0);
  EXPECT_DOUBLE_EQ(r.signals()[1].rate, 4.0);
  // The two ends of the digital range, -2048 and 2047, must land on the two ends of the physical
  // range, so gain and offset are both checked.
  EXPECT_NEAR(a.ToPhysical(2047), 500.0, 1e-9);
  EXPECT_NEAR(a.ToPhysical(-2048), -500.0, 1e-9);
  EXPECT_TRUE(r.signals()[2].annotation);

  // A range over all three records of each signal.
  for (int s = 0; s < 2; ++s) {
    const int spr = r.signals()[size_t(s)].samplesPerRecord;
    // The read starts at sample 2 and leaves out the last one, so it begins and ends inside a
    // record. With 10 samples per record that is 27 samples, 2 to 28; with 4 per record it is 9
    // samples, 2 to 10.
    std::vector<int16_t> got(size_t(3 * spr - 3));
    ASSERT_TRUE(r.ReadRaw(s, 2, int64_t(got.size()), got.data())) << r.Error();
    for (size_t k = 0; k < got.size(); ++k) {
      const int pos = int(k) + 2;
      // Position 10 of the first signal is record 1, sample 0, so a wrong step from one record to
      // the next shows at once.
      ASSERT_EQ(got[k], SmallSample(s, pos / spr, pos % spr)) << s << " " << pos;
    }
  }
  // The time-keeping entry of each record is not listed among the annotations; its onset appears
  // in RecordStarts() instead.
  ASSERT_EQ(r.annotations().size(), 3u);
  EXPECT_EQ(r.annotations()[0].text, "Lights off");
  EXPECT_FALSE(r.annotations()[0].hasDuration);
  EXPECT_DOUBLE_EQ(r.annotations()[1].onset, 1.25);
  EXPECT_DOUBLE_EQ(r.annotations()[1].duration, 12.5);
  EXPECT_EQ(r.annotations()[2].text, "Sleep stage 2");
  EXPECT_EQ(r.RecordStarts(), (std::vector<double>{0, 1, 2}));

#ifdef VEXA_HAVE_EDFLIB
  // EDFlib opens files by path, so the bytes held in memory have to go to disk first.
  TempFile file("small.edf");
  ASSERT_TRUE(file.Write(bytes));
  vexa::testing::ExpectSameAsEdflib(file.path());
#endif
}

TEST(EdfReader, DiscontinuousRecordStarts) {
  // The third record starts about ten minutes after the second ends, which makes the file
  // discontinuous. The first start of 0.25 s also becomes the header's subsecond, yet the record
  // starts keep it and are not shifted to zero.
  std::vector<uint8_t> bytes = SmallEdf({0.25, 1.25, 600.25});
  ASSERT_FALSE(bytes.empty());
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  EXPECT_EQ(r.header().kind, FileKind::EdfPlusD);
  EXPECT_EQ(r.RecordStarts(), (std::vector<double>{0.25, 1.25, 600.25}));
  EXPECT_DOUBLE_EQ(r.header().startSubsecond, 0.25);
  // Samples are counted over the records in file order, gaps not included.
  int16_t v;
  // With 10 samples per record, sample 20 is the first of the third record, although that record
  // starts at 600.25 s.
  ASSERT_TRUE(r.ReadRaw(0, 20, 1, &v));
  EXPECT_EQ(v, SmallSample(0, 2, 0));
}

TEST(EdfReader, SampleRangeOutsideTheSignalIsRefused) {
  std::vector<uint8_t> bytes = SmallEdf();
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  int16_t buf[40];
  EXPECT_TRUE(r.ReadRaw(0, 0, 30, buf));
  // Signal 0 has 30 samples, so 30 is one past the last. An empty read there is valid, while the
  // next line asks for samples 1 to 30 and fails by one.
  EXPECT_TRUE(r.ReadRaw(0, 30, 0, buf));
  EXPECT_FALSE(r.ReadRaw(0, 1, 30, buf));
  EXPECT_FALSE(r.ReadRaw(0, -1, 2, buf));
  EXPECT_FALSE(r.ReadRaw(0, 0, -1, buf));
  // Adding 5 to INT64_MAX overflows, so the range has to be checked without forming first + count.
  EXPECT_FALSE(r.ReadRaw(0, 5, INT64_MAX, buf));
  EXPECT_FALSE(r.ReadRaw(2, 0, 1, buf)) << "annotation signal";
  EXPECT_FALSE(r.ReadRaw(3, 0, 1, buf));
  EXPECT_FALSE(r.ReadRaw(-1, 0, 1, buf));
  EXPECT_FALSE(r.Error().empty());
}

TEST(EdfWriter, RefusesWhatItCannotWrite) {
  EdfWriter w;
  WriteHeader h = vexa::testing::SmallHeader();
  EXPECT_FALSE(w.Open("", h, {}, 0)) << "no records";
  WriteHeader wide = h;
  // Written out, 1e9 takes ten characters, and the header field for the physical maximum holds
  // eight.
  wide.signals[0].physMax = 1e9;
  EXPECT_FALSE(w.Open("", wide, {}, 1));
  EXPECT_NE(w.Error().find("8 characters"), std::string::npos) << w.Error();

  ASSERT_TRUE(w.Open("", h, {}, 2)) << w.Error();
  std::vector<int16_t> a(10), b(4);
  // One array per data signal, in signal order and one record long: 10 and 4 samples. The
  // annotation signal gets none, as the writer fills it in itself.
  const int16_t* p[] = {a.data(), b.data()};
  EXPECT_FALSE(w.WriteRecord(p, 5.0)) << "EDF+C records take no start time";
  // Open starts over on the same writer, so the refused record before it has no effect on the
  // count checked next.
  ASSERT_TRUE(w.Open("", h, {}, 2)) << w.Error();
  ASSERT_TRUE(w.WriteRecord(p));
  // Two records were announced and one was written, so the count in the header would not match the
  // data. That can only be known at Close, whereas a surplus record is refused as it comes.
  EXPECT_FALSE(w.Close()) << "one record missing";
  ASSERT_TRUE(w.Open("", h, {}, 1));
  ASSERT_TRUE(w.WriteRecord(p));
  EXPECT_FALSE(w.WriteRecord(p)) << "one record too many";
}

// ---------------------------------------------------------------- damaged files

// Offsets in the small file (3 signals): the per-signal arrays follow the 256-byte main header.
constexpr int kNs = 3;
// EDF stores a field for all signals before the next field begins, so arrayOffset, the summed
// widths of the fields before it, is multiplied by the signal count. The digital minimum of signal
// 1 is at 256 + 120 * 3 + 8 * 1 = 624.
size_t SignalField(int arrayOffset, int width, int signal) { return 256 + size_t(arrayOffset) * kNs + size_t(width * signal); }

// One way to spoil the small file and the error it must lead to. A width of 0 writes nothing, for
// rows that only shorten the file. A truncateTo of -1 keeps the length, and -2 drops the last
// byte.
struct Damage {
  const char* name;
  size_t offset;      // where to write `text`, padded with blanks to `width`
  int width;
  const char* text;
  long truncateTo;    // < 0: keep the length; otherwise cut the file (after writing)
  const char* error;  // expected part of the error text
};

// Each row breaks one rule of an otherwise valid file. Three signals need a header of 256 * 4 =
// 1024 bytes, so a stated 768 is wrong and a cut at 900 falls inside the signal headers. 9999
// signals must fail against the header size before anything is sized by that count. 11 samples
// instead of 10 make each record two bytes longer than the data provides. "nan" and "3e2" are
// refused although the C library's floating-point parsers accept them.
const Damage kDamage[] = {
    {"empty", 0, 0, "", 0, "too short"},
    {"short header", 0, 0, "", 200, "too short"},
    {"short signal headers", 0, 0, "", 900, "truncated"},
    {"short data", 0, 0, "", -2, "truncated"},
    {"version", 0, 8, "1", -1, "version"},
    {"bdf", 0, 8, "\xff" "BIOSEMI", -1, "BDF"},
    {"date", 168, 8, "32.13.21", -1, "start date"},
    {"time", 176, 8, "25:00:00", -1, "start time"},
    {"header size lies", 184, 8, "768", -1, "header size"},
    {"signal count zero", 252, 4, "0", -1, "number of signals"},
    {"signal count negative", 252, 4, "-3", -1, "number of signals"},
    {"signal count text", 252, 4, "abc", -1, "number of signals"},
    {"signal count huge", 252, 4, "9999", -1, "header size"},
    {"records negative", 236, 8, "-5", -1, "data records"},
    {"records huge", 236, 8, "99999999", -1, "truncated"},
    {"records one too many", 236, 8, "4", -1, "truncated"},
    {"records text", 236, 8, "3e2", -1, "data records"},
    {"duration negative", 244, 8, "-1", -1, "duration"},
    {"duration text", 244, 8, "nan", -1, "duration"},
    {"samples per record zero", SignalField(216, 8, 0), 8, "0", -1, "samples per record"},
    {"samples per record negative", SignalField(216, 8, 1), 8, "-4", -1, "samples per record"},
    {"samples per record huge", SignalField(216, 8, 1), 8, "99999999", -1, "do not fit"},
    {"samples per record too many", SignalField(216, 8, 0), 8, "11", -1, "truncated"},
    {"digital range inverted", SignalField(120, 8, 0), 8, "3000", -1, "digital maximum"},
    {"digital minimum text", SignalField(120, 8, 1), 8, "-4O000", -1, "digital minimum"},
    {"physical range empty", SignalField(104, 8, 0), 8, "500", -1, "physical minimum equals"},
    {"physical minimum text", SignalField(104, 8, 1), 8, "--1", -1, "physical minimum"},
    {"no annotation signal in EDF+", SignalField(0, 16, 2), 16, "Annotations", -1, "EDF Annotations"},
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, FailsWithAClearError) {
  const Damage& d = GetParam();
  std::vector<uint8_t> bytes = SmallEdf();
  ASSERT_FALSE(bytes.empty());
  if (d.width > 0) {
    std::string t = d.text;
    // The text is padded to the full field width, so no characters of the old value remain behind
    // it.
    t.resize(size_t(d.width), ' ');
    std::memcpy(bytes.data() + d.offset, t.data(), t.size());
  }
  // The cut comes after the write because the offsets refer to the full file. One missing byte is
  // enough to make the last record incomplete.
  if (d.truncateTo == -2) bytes.resize(bytes.size() - 1);
  if (d.truncateTo >= 0) bytes.resize(size_t(d.truncateTo));
  EdfReader r;
  EXPECT_FALSE(r.Open(MemorySource(bytes)));
  EXPECT_NE(r.Error().find(d.error), std::string::npos) << "error was: " << r.Error();
  // A failed Open must leave nothing behind from the headers it had already parsed: the reader
  // counts as closed and lists no signals.
  EXPECT_FALSE(r.IsOpen());
  EXPECT_TRUE(r.signals().empty());
}

INSTANTIATE_TEST_SUITE_P(EdfReader, DamagedFile, ::testing::ValuesIn(kDamage), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// Digital limits beyond 16 bits (a public PSG database declares -72984 though every stored sample
// fits): the file opens with the header's scaling and a warning naming the signal.
TEST(EdfReader, DigitalLimitsBeyond16BitsPlayWithAWarning) {
  std::vector<uint8_t> bytes = SmallEdf();
  // Both values are padded to exactly eight characters, the number of bytes copied below; a
  // shorter one would let memcpy read past the string.
  const std::string dmin = "-72984  ", dmax = "72983   ";
  std::memcpy(bytes.data() + SignalField(120, 8, 1), dmin.data(), 8);
  std::memcpy(bytes.data() + SignalField(128, 8, 1), dmax.data(), 8);
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  // Each limit outside 16 bits gives its own warning. The text counts signals from 1, so index 1
  // appears as "signal 2".
  ASSERT_EQ(r.Warnings().size(), 2u);
  EXPECT_NE(r.Warnings()[0].find("signal 2: \"Resp Thor\": digital minimum \"-72984\""), std::string::npos)
      << r.Warnings()[0];
  EXPECT_NE(r.Warnings()[1].find("digital maximum \"72983\""), std::string::npos) << r.Warnings()[1];
  const SignalInfo& s = r.signals()[1];
  EXPECT_EQ(s.digMin, -72984);
  // The gain uses the declared limits and not limits cut to 16 bits: 20 physical units over 145967
  // counts. Clamping them would change the scale of every value in the signal.
  EXPECT_DOUBLE_EQ(s.Gain(), 20.0 / (72983.0 + 72984.0));
  int16_t raw[4];
  double phys[4];
  ASSERT_TRUE(r.ReadRaw(1, 0, 4, raw));
  ASSERT_TRUE(r.ReadPhysical(1, 0, 4, phys));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(raw[k], SmallSample(1, 0, k));
    EXPECT_DOUBLE_EQ(phys[k], s.ToPhysical(raw[k]));
  }
  // The unchanged file must give no warning, which shows that the two above come from the changed
  // limits.
  EdfReader clean;
  ASSERT_TRUE(clean.Open(MemorySource(SmallEdf())));
  EXPECT_TRUE(clean.Warnings().empty());
}

// Damage inside the annotation signal of the first record.
TEST(EdfReader, DamagedAnnotationListsFail) {
  const std::vector<uint8_t> good = SmallEdf();
  EdfReader probe;
  ASSERT_TRUE(probe.Open(MemorySource(good)));
  // The annotation signal is the last one, so in the first record it follows the 10 and 4 samples
  // of the data signals, two bytes each: 28 bytes after the header.
  const size_t annStart = size_t(probe.header().headerBytes) + 2 * (10 + 4);
  const size_t annBytes = size_t(probe.signals()[2].samplesPerRecord) * 2;

  struct Case {
    const char* name;
    std::string content;  // replaces the first record's annotation bytes (zero padded)
    const char* error;
  };
  // Strings with zero bytes inside are built with an explicit length, as they would otherwise end
  // at the first zero. In the last two cases the first list is a valid time-keeping entry, so only
  // the second can cause the error. Byte 0x14 closes an onset or a text, and 0x15 introduces a
  // duration.
  const Case cases[] = {
      {"no time-keeping entry", std::string(), "time-keeping"},
      {"unterminated", std::string(annBytes, 'x'), "not terminated"},
      {"onset without sign", std::string("0\x14\x14\0", 4), "signed number"},
      {"onset not a number", std::string("+1.2.3\x14\x14\0", 8), "signed number"},
      {"missing closing separator", std::string("+0\x14\x14\0+1\x14text\0", 14), "0x14"},
      {"bad duration", std::string("+0\x14\x14\0+1\x15-2\x14text\x14\0", 17), "duration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    std::string content = c.content;
    // Zeros fill the rest of the signal, so none of the record's former annotations survive. The
    // "unterminated" case already fills it and leaves no zero to end the list.
    content.resize(annBytes, '\0');
    std::memcpy(bytes.data() + annStart, content.data(), annBytes);
    EdfReader r;
    EXPECT_FALSE(r.Open(MemorySource(bytes)));
    EXPECT_NE(r.Error().find(c.error), std::string::npos) << r.Error();
  }
}

TEST(EdfReader, UnknownRecordCountIsTakenFromTheFileLength) {
  std::vector<uint8_t> bytes = SmallEdf();
  // EDF uses -1 for a record count that is not known yet. Five bytes are cut from the third
  // record, so two whole records remain, or 20 samples at 10 per record.
  std::memcpy(bytes.data() + 236, "-1      ", 8);
  bytes.resize(bytes.size() - 5);  // a partly written last record is not used
  EdfReader r;
  ASSERT_TRUE(r.Open(MemorySource(bytes))) << r.Error();
  EXPECT_EQ(r.header().recordCount, 2);
  EXPECT_EQ(r.SampleCount(0), 20);
}

TEST(EdfReader, MissingFileFails) {
  EdfReader r;
  EXPECT_FALSE(r.Open(std::string(VEXA_SOURCE_DIR) + "/no/such/file.edf"));
  EXPECT_NE(r.Error().find("cannot open"), std::string::npos);
}

// Random byte damage anywhere in the file: opening either fails with a text or gives a file whose
// every sample can be read (the sanitizers of the test build catch stray reads).
TEST(EdfReader, RandomDamageNeverReadsOutOfBounds) {
  const std::vector<uint8_t> good = SmallEdf();
  // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
  std::mt19937 rng(1234);
  int opened = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    // Each round starts from the good file; damage that piled up would soon leave nothing that
    // opens.
    std::vector<uint8_t> bytes = good;
    const int flips = 1 + int(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      const size_t pos = rng() % bytes.size();
      // These are characters that EDF numbers and annotation lists are made of, so the damage
      // often yields believable but wrong values that get past the first checks. The zero byte is
      // part of the pool, and the size less one drops only the terminator of the literal.
      const char pool[] = "0123456789 +-.\x14\x15\0x";
      bytes[pos] = uint8_t(pool[rng() % (sizeof pool - 1)]);
    }
    // About one file in eight is also cut at a random length, which may be 0.
    if (rng() % 8 == 0) bytes.resize(rng() % bytes.size());
    EdfReader r;
    if (!r.Open(MemorySource(bytes))) {
      EXPECT_FALSE(r.Error().empty());
      continue;
    }
    ++opened;
    for (int s : r.dataSignals()) {
      // The buffer is sized by what the reader itself reports, so a SampleCount beyond the data
      // shows up as a failed read or is caught by the sanitizers.
      std::vector<int16_t> all(size_t(r.SampleCount(s)));
      ASSERT_TRUE(r.ReadRaw(s, 0, r.SampleCount(s), all.data())) << r.Error();
    }
  }
  // Without this floor, a reader that refused every damaged file would pass and the reads above
  // would never run.
  EXPECT_GT(opened, 100) << "damage in sample data must not stop a file from opening";
}

}  // namespace
}  // namespace vexa::edf
