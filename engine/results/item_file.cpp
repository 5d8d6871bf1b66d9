/*
 * Stores integers and texts keyed by an item and an element number, plus an optional run of 16-bit
 * samples, in one file and reads them back. The writer gathers everything in memory from Create
 * on, and only Close goes to disk, through AtomicFileWriter. The reader checks the header and the
 * entries in Open and keeps the entries in memory, while the samples stay on disk until
 * ReadSamples fetches them. Both sides must agree on the order of header, entries and samples.
 */
#include "engine/results/item_file.h"

#include <algorithm>
#include <cstring>

#include "engine/results/le_bytes.h"

namespace vexa {

namespace {
constexpr char kItemMagic[8] = {'V', 'X', 'L', 'I', 'T', 'E', 'M', '1'};
constexpr int32_t kKindInt = 0;
constexpr int32_t kKindText = 1;
}  // namespace

// ---------------------------------------------------------------- writer

bool ItemFileWriter::Create(const std::string& path) {
  // No file is made yet, so an unwritable path shows up only when Close returns false.
  entries_.clear();
  samples_.clear();
  path_ = path;
  open_ = !path.empty();
  sampling_ = haveSamples_ = false;
  return open_;
}

// Keeps one entry per item and element: setting a pair again overwrites it at its old place in the
// file. The reference holds only until the next new entry, since the vector may move.
ItemFileWriter::Entry& ItemFileWriter::Slot(int32_t item, int32_t element) {
  for (Entry& e : entries_)
    if (e.item == item && e.element == element) return e;
  entries_.push_back(Entry{item, element, kKindInt, 0, {}});
  return entries_.back();
}

void ItemFileWriter::SetInt(int32_t item, int32_t element, int32_t value) {
  // The sample count has its own header field, from which the reader answers GetInt, so it is not
  // accepted as an entry.
  if (!open_ || item == kItemSampleCount) return;
  if (int32_t(entries_.size()) >= kMaxItemEntries) return;
  Entry& e = Slot(item, element);
  e.kind = kKindInt;
  e.value = value;
  e.text.clear();
}

void ItemFileWriter::SetText(int32_t item, int32_t element, const std::string& text) {
  if (!open_ || item == kItemSampleCount) return;
  if (int32_t(entries_.size()) >= kMaxItemEntries) return;
  Entry& e = Slot(item, element);
  e.kind = kKindText;
  // Cuts at the first NUL, then at kMaxItemText bytes, the longest text the reader accepts.
  e.text = text.substr(0, std::min<size_t>(strnlen(text.c_str(), text.size()), kMaxItemText));
  // For a text, value is the number of bytes that follow its 16-byte record: "abc" gives 3.
  e.value = int32_t(e.text.size());
}

bool ItemFileWriter::BeginSamples() {
  if (!open_ || haveSamples_) return false;
  sampling_ = true;
  return true;
}

void ItemFileWriter::WriteSamples(const int16_t* samples, int32_t count) {
  if (!sampling_ || !samples || count <= 0) return;
  samples_.insert(samples_.end(), samples, samples + count);
}

void ItemFileWriter::EndSamples() {
  // A run that got no samples still counts as present and is stored with count 0, not -1.
  if (sampling_) haveSamples_ = true;
  sampling_ = false;
}

bool ItemFileWriter::Close() {
  if (!open_) return false;
  open_ = false;
  if (sampling_) EndSamples();
  AtomicFileWriter w;
  if (!w.Open(path_)) return false;
  uint8_t head[kItemHeaderBytes] = {};
  std::memcpy(head, kItemMagic, 8);
  le::PutI32(head + 8, 1);
  le::PutI32(head + 12, int32_t(entries_.size()));
  le::PutI32(head + 16, haveSamples_ ? int32_t(samples_.size()) : -1);
  // Write results are not checked one by one: after a failure the writer stays failed and Commit
  // returns false.
  w.Write(head, sizeof head);
  for (const Entry& e : entries_) {
    uint8_t rec[16];
    le::PutI32(rec + 0, e.item);
    le::PutI32(rec + 4, e.element);
    le::PutI32(rec + 8, e.kind);
    le::PutI32(rec + 12, e.value);
    w.Write(rec, sizeof rec);
    if (e.kind == kKindText) w.Write(e.text.data(), e.text.size());
  }
  if (haveSamples_) {
    std::vector<uint8_t> chunk;
    constexpr size_t kChunk = 8192;
    // Goes by samples, two bytes each: 20000 samples are written as 8192, 8192 and 3616.
    for (size_t i = 0; i < samples_.size() && w.ok(); i += kChunk) {
      size_t n = std::min(kChunk, samples_.size() - i);
      chunk.resize(n * 2);
      for (size_t k = 0; k < n; ++k) le::PutU16(chunk.data() + 2 * k, uint16_t(samples_[i + k]));
      w.Write(chunk.data(), chunk.size());
    }
  }
  entries_.clear();
  samples_.clear();
  return w.Commit();
}

// ---------------------------------------------------------------- reader

bool ItemFileReader::Open(const std::string& path) {
  Close();
  if (!file_.Open(path)) return false;
  uint8_t head[kItemHeaderBytes];
  if (file_.Read(head, sizeof head) != sizeof head || std::memcmp(head, kItemMagic, 8) != 0 ||
      le::GetI32(head + 8) != 1) {
    Close();
    return false;
  }
  int32_t n = le::GetI32(head + 12);
  int32_t samples = le::GetI32(head + 16);
  // Each entry takes at least 16 bytes: a count the file cannot hold is refused before reserving.
  if (n < 0 || n > kMaxItemEntries || int64_t(n) * 16 > file_.Remaining() || samples < -1) {
    Close();
    return false;
  }
  entries_.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    uint8_t rec[16];
    if (file_.Read(rec, sizeof rec) != sizeof rec) {
      Close();
      return false;
    }
    Entry e{le::GetI32(rec), le::GetI32(rec + 4), le::GetI32(rec + 8), le::GetI32(rec + 12), {}};
    if (e.kind == kKindText) {
      // Checked before the resize, so a damaged length cannot ask for more memory than the file
      // could fill.
      if (e.value < 0 || e.value > kMaxItemText || e.value > file_.Remaining()) {
        Close();
        return false;
      }
      e.text.resize(size_t(e.value));
      if (file_.Read(e.text.data(), e.text.size()) != e.text.size()) {
        Close();
        return false;
      }
    } else if (e.kind != kKindInt) {
      Close();
      return false;
    }
    entries_.push_back(std::move(e));
  }
  if (samples >= 0 && int64_t(samples) * 2 > file_.Remaining()) {
    Close();
    return false;
  }
  sampleCount_ = samples;
  // The samples start right behind the last entry, whose texts vary in length, so the offset is
  // known only now.
  sampleOffset_ = file_.Position();
  return true;
}

void ItemFileReader::Close() {
  file_.Close();
  entries_.clear();
  sampleCount_ = -1;
  sampleOffset_ = 0;
}

const ItemFileReader::Entry* ItemFileReader::Find(int32_t item, int32_t element) const {
  for (const Entry& e : entries_)
    if (e.item == item && e.element == element) return &e;
  return nullptr;
}

// A missing entry and a text entry both give -1, the same as a stored -1.
int32_t ItemFileReader::GetInt(int32_t item, int32_t element) const {
  if (item == kItemSampleCount && element == 0) return SampleCount();
  const Entry* e = Find(item, element);
  return e && e->kind == kKindInt ? e->value : -1;
}

std::string ItemFileReader::GetText(int32_t item, int32_t element) const {
  const Entry* e = Find(item, element);
  return e && e->kind == kKindText ? e->text : std::string();
}

int32_t ItemFileReader::ReadSamples(int16_t* buffer, int32_t first, int32_t count) {
  if (!file_.IsOpen() || !buffer || first < 0 || count <= 0 || first >= SampleCount()) return 0;
  // With 10 samples, first 8 and count 5 leave 2 to read.
  count = std::min(count, SampleCount() - first);
  if (!file_.Seek(sampleOffset_ + int64_t(first) * 2)) return 0;
  std::vector<uint8_t> chunk;
  constexpr int32_t kChunk = 8192;
  int32_t done = 0;
  while (done < count) {
    int32_t n = std::min(kChunk, count - done);
    chunk.resize(size_t(n) * 2);
    // A short read ends the loop, and the return value tells how many whole samples arrived.
    size_t got = file_.Read(chunk.data(), chunk.size()) / 2;
    for (size_t k = 0; k < got; ++k) buffer[done + int32_t(k)] = int16_t(le::GetU16(chunk.data() + 2 * k));
    done += int32_t(got);
    if (got < size_t(n)) break;
  }
  return done;
}

}  // namespace vexa
