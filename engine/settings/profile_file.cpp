#include "engine/settings/profile_file.h"

#include <cstdio>

namespace vexa {
namespace {

// Per byte value: its upper-case ASCII letter, and whether it is a blank as the profile functions
// see blanks (Ctrl-Z included: old editors end files with it). Tables rather than chains of
// comparisons: every name and value of a settings read passes through them.
constexpr struct ByteTables {
  uint8_t upper[256];
  bool blank[256];
  constexpr ByteTables() : upper(), blank() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      blank[c] = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1a;
    }
  }
} kBytes;

bool IsBlank(char c) { return kBytes.blank[uint8_t(c)]; }

std::string_view Trim(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b == e || !(kBytes.blank[uint8_t(*b)] | kBytes.blank[uint8_t(e[-1])])) return s;
  while (b != e && IsBlank(*b)) ++b;
  while (e != b && IsBlank(e[-1])) --e;
  return std::string_view(b, size_t(e - b));
}

// First byte of a double-byte character in code page 932.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Position of the first CR or LF in s, or s.size().
size_t LineBreakIn(std::string_view s) {
  const void* lf = std::memchr(s.data(), '\n', s.size());
  size_t end = lf ? size_t(static_cast<const char*>(lf) - s.data()) : s.size();
  const void* cr = std::memchr(s.data(), '\r', end);
  return cr ? size_t(static_cast<const char*>(cr) - s.data()) : end;
}

uint64_t Mix(uint64_t h) {
  h *= 0xff51afd7ed558ccdu;
  return h ^ (h >> 33);
}

}  // namespace

uint32_t ProfileFile::NameHash(std::string_view name) {
  constexpr uint64_t kFold = 0xdfdfdfdfdfdfdfdfu;  // 'a' and 'A' differ only in bit 5
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
  size_t n = name.size();
  uint64_t h = 0x9e3779b97f4a7c15u ^ n;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = Mix(h ^ (w & kFold));
  }
  uint64_t w = 0;  // the last 0 to 7 bytes
  switch (n) {
    case 7: w |= uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: w |= uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: w |= uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: w |= uint64_t(p[3]) << 24; [[fallthrough]];
    case 3: w |= uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: w |= uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: w |= uint64_t(p[0]); break;
    default: break;
  }
  return uint32_t(Mix(h ^ (w & kFold)) >> 32);
}

// Case-insensitive for ASCII letters; the trail byte of a double-byte character is compared as
// it is (it may lie in the ASCII letter range).
bool ProfileFile::NameEq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case: a name asked for as it is written
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(uint8_t(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (kBytes.upper[uint8_t(a[i])] != kBytes.upper[uint8_t(b[i])]) {
      return false;
    }
  }
  return true;
}

void ProfileFile::NameIndex::Reserve(size_t entries) {
  size_t size = 16;
  while (size < entries * 2) size *= 2;
  if (size > slots_.size()) Rehash(size);
}

void ProfileFile::NameIndex::Rehash(size_t size) {
  std::vector<uint64_t> old;
  old.swap(slots_);
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = uint32_t(slot >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void ProfileFile::NameIndex::Add(uint32_t hash, size_t entry) {
  // At most half full, so that probes stay short; growing by four makes few rehashes for a
  // section that is written key by key.
  if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 4);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = (uint64_t(hash) << 32) | uint64_t(uint32_t(entry + 1));
  ++used_;
}

namespace {

// At most maxBytes bytes of s, without a dangling lead byte at the end.
std::string_view CutBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t n = 0;
  while (n < maxBytes) {
    size_t step = (IsLeadByte(uint8_t(s[n])) && n + 1 < s.size()) ? 2 : 1;
    if (n + step > maxBytes) break;
    n += step;
  }
  return std::string_view(s.data(), n);
}

// Leading decimal number: optional blanks, optional sign, digits; wraps at 32 bits.
int32_t LeadingNumber(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p != end && IsBlank(*p)) ++p;
  bool minus = false;
  if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
  uint32_t total = 0;
  for (uint32_t digit; p != end && (digit = uint32_t(uint8_t(*p) - '0')) < 10; ++p) total = total * 10u + digit;
  if (minus) total = 0u - total;
  return int32_t(total);
}

}  // namespace

std::string NativePath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
#endif
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool ProfileFile::Load(const std::string& path) {
  bom_.clear();
  sections_.clear();
  sectionIndex_.Clear();
  if (path.empty()) return false;
  FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return false;
  std::string bytes;
  char buf[16384];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  Parse(bytes);
  return ok;
}

void ProfileFile::IndexKey(Section& s, size_t line) {
  const std::string_view name = NameOf(s.lines[line]);
  const uint32_t hash = NameHash(name);
  if (s.keyIndex.Find(name, hash, [&](size_t i) { return NameOf(s.lines[i]); }) == NameIndex::npos)
    s.keyIndex.Add(hash, line);
}

const ProfileFile::Line* ProfileFile::FindKey(const Section& s, std::string_view trimmedKey) const {
  size_t i = s.keyIndex.Find(trimmedKey, NameHash(trimmedKey), [&](size_t k) { return NameOf(s.lines[k]); });
  return i == NameIndex::npos ? nullptr : &s.lines[i];
}

void ProfileFile::AddSection(Section s) {
  const uint32_t hash = NameHash(s.name);
  if (FindSection(s.name) == NameIndex::npos) sectionIndex_.Add(hash, sections_.size());
  sections_.push_back(std::move(s));
}

void ProfileFile::Parse(std::string_view text) {
  bom_.clear();
  sections_.clear();
  sectionIndex_.Clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = std::string(text.substr(0, 3));
    text.remove_prefix(3);
  }
  store_.assign(text.data(), text.size());  // lines refer to it by their offsets in text
  const char* base = text.data();
  size_t pos = 0;
  while (pos < text.size()) {
    // Lines end at CR LF, LF or a lone CR, as the platform's profile functions read them; a value
    // can then never hold a line break, which is also where SetString cuts a value.
    size_t end = pos + LineBreakIn(std::string_view(base + pos, text.size() - pos));
    size_t next;
    if (end == text.size()) {
      next = end;
    } else {
      next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    }
    std::string_view raw(base + pos, end - pos);
    pos = next;

    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        Section s;
        s.name = std::string(Trim(t.substr(1, close - 1)));
        s.hasHeader = true;
        s.header = std::string(raw);
        AddSection(std::move(s));
        continue;
      }
    }
    if (sections_.empty()) sections_.push_back(Section{});  // lines before the first section
    Section& sec = sections_.back();
    sec.lines.emplace_back();
    Line& line = sec.lines.back();
    line.text = size_t(raw.data() - text.data());
    line.textLen = raw.size();
    if (!t.empty()) {
      line.isKey = true;
      size_t eq = raw.find('=');
      std::string_view name = t;
      if (eq != std::string_view::npos) {
        name = Trim(std::string_view(raw.data(), eq));
        line.valuePos = eq + 1;
      }
      line.name = size_t(name.data() - text.data());
      line.nameLen = name.size();
    }
  }
  // The key indices are made at their final size.
  for (Section& sec : sections_) {
    size_t keys = 0;
    for (const Line& l : sec.lines) keys += l.isKey;
    sec.keyIndex.Reserve(keys);
    for (size_t i = 0; i < sec.lines.size(); ++i)
      if (sec.lines[i].isKey) IndexKey(sec, i);
  }
}

std::string ProfileFile::Text() const {
  std::string out = bom_;
  for (const Section& s : sections_) {
    if (s.hasHeader) out.append(s.header).append("\r\n");
    for (const Line& l : s.lines) out.append(TextOf(l)).append("\r\n");
  }
  return out;
}

bool ProfileFile::Save(const std::string& path) const {
  if (path.empty()) return false;
  FILE* f = std::fopen(NativePath(path).c_str(), "wb");
  if (!f) return false;
  std::string text = Text();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

size_t ProfileFile::FindSection(std::string_view trimmedName) const {
  return sectionIndex_.Find(trimmedName, NameHash(trimmedName),
                            [this](size_t i) -> std::string_view { return sections_[i].name; });
}

size_t ProfileFile::SectionFor(std::string_view trimmedName) {
  size_t i = FindSection(trimmedName);
  if (i != NameIndex::npos) return i;
  Section fresh;
  fresh.name = std::string(trimmedName);
  fresh.hasHeader = true;
  fresh.header.reserve(trimmedName.size() + 2);
  fresh.header.append(1, '[').append(trimmedName).append(1, ']');
  AddSection(std::move(fresh));
  return sections_.size() - 1;
}

bool ProfileFile::ValueOf(const Line* l, std::string_view* value) const {
  if (!l || l->valuePos == std::string::npos) return false;
  std::string_view v = Trim(std::string_view(store_.data() + l->text + l->valuePos, l->textLen - l->valuePos));
  if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  *value = v;
  return true;
}

int32_t ProfileFile::IntOf(const Line* l, int32_t def) const {
  std::string_view v;
  if (!ValueOf(l, &v)) return def;
  v = CutBytes(v, 29);  // the platform reads the number through a 30-character buffer
  if (v.empty()) return def;
  return LeadingNumber(v);
}

std::string ProfileFile::StringOf(const Line* l, std::string_view def, size_t bufferBytes) const {
  if (bufferBytes == 0) return std::string();
  std::string_view v;
  if (!ValueOf(l, &v)) {
    // Trailing spaces of the default are dropped (its first character stays).
    while (def.size() > 1 && def.back() == ' ') def.remove_suffix(1);
    v = def;
  }
  return std::string(CutBytes(v, bufferBytes - 1));
}

ProfileFile::SectionReader ProfileFile::Reader(std::string_view section) const {
  size_t i = FindSection(Trim(section));
  return SectionReader(this, i == NameIndex::npos ? nullptr : &sections_[i]);
}

int32_t ProfileFile::SectionReader::GetInt(std::string_view key, int32_t def) const {
  return f_->IntOf(s_ ? f_->FindKey(*s_, Trim(key)) : nullptr, def);
}

std::string ProfileFile::SectionReader::GetString(std::string_view key, std::string_view def,
                                                  size_t bufferBytes) const {
  return f_->StringOf(s_ ? f_->FindKey(*s_, Trim(key)) : nullptr, def, bufferBytes);
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
  size_t i = FindSection(Trim(section));
  std::string_view v;
  return i != NameIndex::npos && ValueOf(FindKey(sections_[i], Trim(key)), &v);
}

int32_t ProfileFile::GetInt(std::string_view section, std::string_view key, int32_t def) const {
  return Reader(section).GetInt(key, def);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view def, size_t bufferBytes) const {
  return Reader(section).GetString(key, def, bufferBytes);
}

std::string_view ProfileFile::WrittenValue(std::string_view value) {
  value = std::string_view(value.data(), LineBreakIn(value));
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  return value;
}

bool ProfileFile::SetIn(Section& s, std::string_view key, std::string_view value) {
  // The new text goes to the end of store_, which may move: a key or value taken from this
  // profile's own text is copied first.
  auto inStore = [this](std::string_view v) {
    return !v.empty() && v.data() >= store_.data() && v.data() < store_.data() + store_.size();
  };
  if (inStore(key) || inStore(value)) {
    const std::string k(key), v(value);
    return SetIn(s, k, v);
  }

  const size_t at = store_.size();
  store_.append(key).append(1, '=').append(value);
  Line* l = const_cast<Line*>(FindKey(s, key));
  if (l) {
    // A key found keeps its name as the file writes it (it may differ in case).
    std::memcpy(&store_[at], store_.data() + l->name, key.size());
  } else {
    // After the last non-blank line of the section, so blank lines between sections stay between.
    size_t pos = s.lines.size();
    while (pos > 0 && !s.lines[pos - 1].isKey) --pos;
    l = &*s.lines.emplace(s.lines.begin() + ptrdiff_t(pos));
    l->isKey = true;
    l->nameLen = key.size();
    s.keyIndex.Add(NameHash(key), pos);  // not found above: the first of its name
  }
  l->name = at;
  l->text = at;
  l->textLen = key.size() + 1 + value.size();
  l->valuePos = key.size() + 1;
  return true;
}

bool ProfileFile::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty()) return false;
  return SetIn(sections_[SectionFor(section)], key, WrittenValue(value));
}

namespace {
// The "%i" text of value, ending at end; returns its start.
char* DecimalText(int32_t value, char* end) {
  uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  char* p = end;
  do {
    *--p = char('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) *--p = '-';
  return p;
}
}  // namespace

bool ProfileFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
  char buf[12];
  char* start = DecimalText(value, buf + sizeof buf);
  return SetString(section, key, std::string_view(start, size_t(buf + sizeof buf - start)));
}

ProfileFile::SectionWriter::SectionWriter(ProfileFile* f, std::string_view section)
    : f_(f), name_(Trim(section)), index_(f->FindSection(name_)) {}

ProfileFile::SectionWriter ProfileFile::Writer(std::string_view section) {
  return SectionWriter(this, section);
}

bool ProfileFile::SectionWriter::SetString(std::string_view key, std::string_view value) {
  return Set(key, WrittenValue(value));
}

bool ProfileFile::SectionWriter::SetInt(std::string_view key, int32_t value) {
  char buf[12];
  char* start = DecimalText(value, buf + sizeof buf);
  return Set(key, std::string_view(start, size_t(buf + sizeof buf - start)));
}

bool ProfileFile::SectionWriter::Set(std::string_view key, std::string_view value) {
  key = Trim(key);
  if (name_.empty() || key.empty()) return false;
  if (index_ == NameIndex::npos) index_ = f_->SectionFor(name_);
  return f_->SetIn(f_->sections_[index_], key, value);
}

}  // namespace vexa
