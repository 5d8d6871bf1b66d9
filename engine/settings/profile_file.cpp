#include "engine/settings/profile_file.h"

#include <cstdio>

namespace vexa {
namespace {

// Blanks as the profile functions see them (Ctrl-Z included: old editors end files with it).
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1a;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// First byte of a double-byte character in code page 932.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

// Upper-case ASCII letters of every byte value, as a table: names are hashed for thousands of
// lookups per settings read.
constexpr struct UpperTable {
  uint8_t v[256];
  constexpr UpperTable() : v() {
    for (int c = 0; c < 256; ++c) v[c] = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
} kUpper;

size_t ProfileFile::NameHash::operator()(std::string_view name) const {
  // Every byte is folded, trail bytes of double-byte characters too: names that compare equal
  // (NameEq) still hash equally, and a rare collision only costs a comparison.
  uint64_t h = 1469598103934665603u;  // FNV-1a
  for (unsigned char c : name) h = (h ^ kUpper.v[c]) * 1099511628211u;
  return size_t(h);
}

// Case-insensitive for ASCII letters; the trail byte of a double-byte character is compared as
// it is (it may lie in the ASCII letter range).
bool ProfileFile::NameEq::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case: a name asked for as it is written
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(uint8_t(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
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
  return s.substr(0, n);
}

// Leading decimal number: optional blanks, optional sign, digits; wraps at 32 bits.
int32_t LeadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool minus = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    minus = s[i] == '-';
    ++i;
  }
  uint32_t total = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) total = total * 10u + uint32_t(s[i] - '0');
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
  sectionIndex_.clear();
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

void ProfileFile::Parse(std::string_view text) {
  bom_.clear();
  sections_.clear();
  sectionIndex_.clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = std::string(text.substr(0, 3));
    text.remove_prefix(3);
  }
  size_t pos = 0;
  while (pos < text.size()) {
    // Lines end at CR LF, LF or a lone CR, as the platform's profile functions read them; a value
    // can then never hold a line break, which is also where SetString cuts a value.
    size_t end = text.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string_view::npos) {
      end = text.size();
      next = end;
    } else {
      next = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    }
    std::string_view raw = text.substr(pos, end - pos);
    pos = next;

    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        Section s;
        s.name = std::string(Trim(t.substr(1, close - 1)));
        s.hasHeader = true;
        s.header = std::string(raw);
        sectionIndex_.emplace(s.name, sections_.size());
        sections_.push_back(std::move(s));
        continue;
      }
    }
    if (sections_.empty()) sections_.push_back(Section{});  // lines before the first section
    Line line;
    line.text = std::string(raw);
    if (!t.empty()) {
      line.isKey = true;
      size_t eq = raw.find('=');
      if (eq != std::string_view::npos) {
        line.name = std::string(Trim(raw.substr(0, eq)));
        line.valuePos = eq + 1;
      } else {
        line.name = std::string(t);
      }
    }
    Section& sec = sections_.back();
    if (line.isKey) sec.keyIndex.emplace(line.name, sec.lines.size());
    sec.lines.push_back(std::move(line));
  }
}

std::string ProfileFile::Text() const {
  std::string out = bom_;
  for (const Section& s : sections_) {
    if (s.hasHeader) out += s.header + "\r\n";
    for (const Line& l : s.lines) out += l.text + "\r\n";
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

const ProfileFile::Section* ProfileFile::FindSection(std::string_view name) const {
  auto it = sectionIndex_.find(Trim(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

ProfileFile::Section* ProfileFile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const ProfileFile*>(this)->FindSection(name));
}

const ProfileFile::Line* ProfileFile::FindKey(const Section& s, std::string_view key) {
  auto it = s.keyIndex.find(Trim(key));
  return it == s.keyIndex.end() ? nullptr : &s.lines[it->second];
}

bool ProfileFile::Lookup(std::string_view section, std::string_view key,
                         std::string_view* value) const {
  const Section* s = FindSection(section);
  if (!s) return false;
  const Line* l = FindKey(*s, key);
  if (!l || l->valuePos == std::string::npos) return false;
  std::string_view v = Trim(std::string_view(l->text).substr(l->valuePos));
  if (v.size() > 1 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  *value = v;
  return true;
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
  std::string_view v;
  return Lookup(section, key, &v);
}

int32_t ProfileFile::GetInt(std::string_view section, std::string_view key, int32_t def) const {
  std::string_view v;
  if (!Lookup(section, key, &v)) return def;
  v = CutBytes(v, 29);  // the platform reads the number through a 30-character buffer
  if (v.empty()) return def;
  return LeadingNumber(v);
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view def, size_t bufferBytes) const {
  if (bufferBytes == 0) return std::string();
  std::string_view v;
  if (!Lookup(section, key, &v)) {
    // Trailing spaces of the default are dropped (its first character stays).
    while (def.size() > 1 && def.back() == ' ') def.remove_suffix(1);
    v = def;
  }
  return std::string(CutBytes(v, bufferBytes - 1));
}

bool ProfileFile::SetString(std::string_view section, std::string_view key,
                            std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty()) return false;
  size_t br = value.find_first_of("\r\n");
  if (br != std::string_view::npos) value = value.substr(0, br);
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);

  Section* s = FindSection(section);
  if (!s) {
    Section fresh;
    fresh.name = std::string(section);
    fresh.hasHeader = true;
    fresh.header = "[" + fresh.name + "]";
    sectionIndex_.emplace(fresh.name, sections_.size());
    sections_.push_back(std::move(fresh));
    s = &sections_.back();
  }
  if (const Line* found = FindKey(*s, key)) {
    Line& l = const_cast<Line&>(*found);
    l.text = l.name + "=" + std::string(value);
    l.valuePos = l.name.size() + 1;
    return true;
  }
  Line l;
  l.isKey = true;
  l.name = std::string(key);
  l.text = l.name + "=" + std::string(value);
  l.valuePos = l.name.size() + 1;
  // After the last non-blank line of the section, so blank lines between sections stay between.
  size_t at = s->lines.size();
  while (at > 0 && !s->lines[at - 1].isKey) --at;
  s->keyIndex.emplace(l.name, at);
  s->lines.insert(s->lines.begin() + ptrdiff_t(at), std::move(l));
  return true;
}

bool ProfileFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%i", value);
  return SetString(section, key, buf);
}

}  // namespace vexa
