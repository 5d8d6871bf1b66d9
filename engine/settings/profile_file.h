#pragma once
// Sections-and-keys text file in the Windows private-profile format, held in memory.
//
// A file is loaded once, read and changed key by key, and saved once; each call behaves as the
// matching private-profile call (GetPrivateProfileInt, GetPrivateProfileString,
// WritePrivateProfileString) would on the file as changed by the calls before it:
// - section and key names compare case-insensitively (ASCII letters; double-byte characters of
//   code page 932 compare exactly), blanks around requested names are ignored;
// - only the first section of a name is consulted, and in it the first key of a name;
// - a value is the text after the first "=" with blanks around it removed, and one pair of
//   matching surrounding quotes (double or single) removed;
// - a line without "=" is kept but has no value (reads give the default).
// Lines that are not touched by a write keep their text; every line is saved with CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <cstring>
#include <vector>

namespace vexa {

class ProfileFile {
 public:
  ProfileFile() = default;

  // Reads the file. A missing or unreadable file gives an empty profile and false.
  bool Load(const std::string& path);
  // Parses profile text (as Load does with the file's bytes).
  void Parse(std::string_view text);

  // Writes the whole profile to path; false when the file cannot be written.
  bool Save(const std::string& path) const;
  // The bytes Save writes.
  std::string Text() const;

  // Integer value: def when the key is missing or its value is empty; otherwise the leading
  // decimal number of the value (optional sign; 0 when the value does not start with one;
  // arithmetic wraps at 32 bits as the platform's does).
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;

  // String value as read into a buffer of bufferBytes bytes: at most bufferBytes - 1 bytes (a
  // double-byte character is never cut in half). A missing key gives def without trailing blanks.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t bufferBytes) const;

  // Sets a key, creating the section (at the end) and the key (after the last line of its
  // section) when needed. Leading blanks of the value are dropped, as the platform does, and the
  // value ends at a line break so that it can never add lines. Returns false for an empty
  // section or key name.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);
  // Sets a key to the decimal text of value ("%i").
  bool SetInt(std::string_view section, std::string_view key, int32_t value);

  // True when the section exists and holds the key with a value.
  bool HasKey(std::string_view section, std::string_view key) const;

 private:
  struct Section;

 public:
  // A section found once for reading many of its keys: each call gives what the profile's call
  // of the same name gives with that section name. Valid until the profile is parsed or loaded
  // again.
  class SectionReader {
   public:
    int32_t GetInt(std::string_view key, int32_t def) const;
    std::string GetString(std::string_view key, std::string_view def, size_t bufferBytes) const;

   private:
    friend class ProfileFile;
    SectionReader(const ProfileFile* f, const Section* s) : f_(f), s_(s) {}
    const ProfileFile* f_;
    const Section* s_;  // nullptr: no such section
  };
  SectionReader Reader(std::string_view section) const;

  // A section named once for writing many of its keys: each call does what the profile's call of
  // the same name does with that section name (the section is made at the first write). Valid
  // until the profile is parsed or loaded again.
  class SectionWriter {
   public:
    bool SetString(std::string_view key, std::string_view value);
    bool SetInt(std::string_view key, int32_t value);

   private:
    friend class ProfileFile;
    SectionWriter(ProfileFile* f, std::string_view section);
    bool Set(std::string_view key, std::string_view writtenValue);
    ProfileFile* f_;
    std::string name_;  // blanks around it removed
    size_t index_;      // in f_->sections_; npos until the section exists
  };
  SectionWriter Writer(std::string_view section);

 private:
  // Names hash and compare as the profile compares them: ASCII letters case-insensitively. The
  // hash drops bit 5 of every byte, so names that compare equal hash equally; it reads eight
  // bytes at a time (a settings read and write look up thousands of names).
  static uint32_t NameHash(std::string_view name);
  static bool NameEq(std::string_view a, std::string_view b);

  // Open-addressed table from name hashes to entry numbers (sections, or lines of a section);
  // the names themselves stay in the entries. The first entry of a name is the one kept.
  class NameIndex {
   public:
    // The entry of that name (nameOf(entry) gives an entry's name), or npos.
    template <class NameOf>
    size_t Find(std::string_view name, uint32_t hash, NameOf nameOf) const {
      if (slots_.empty()) return npos;
      const size_t mask = slots_.size() - 1;
      for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots_[i];
        if (slot == 0) return npos;
        if (uint32_t(slot >> 32) == hash) {
          const size_t entry = size_t(uint32_t(slot)) - 1;
          if (NameEq(nameOf(entry), name)) return entry;
        }
      }
    }
    // Adds an entry whose name is not in the table yet.
    void Add(uint32_t hash, size_t entry);
    void Clear() { slots_.clear(), used_ = 0; }
    // Room for that many entries without a rehash.
    void Reserve(size_t entries);
    static constexpr size_t npos = size_t(-1);

   private:
    void Rehash(size_t size);
    std::vector<uint64_t> slots_;  // hash << 32 | (entry + 1); 0 = free
    size_t used_ = 0;
  };

  // Line texts and key names are ranges of store_, so that parsing a file copies its text once
  // and a line costs no allocation of its own. A changed line gets its new text at the end of
  // store_ (the old text stays unused until the profile is parsed or loaded again).
  struct Line {
    size_t text = 0, textLen = 0;  // the line without its end-of-line bytes
    size_t name = 0, nameLen = 0;  // key name (blanks around it removed), for key lines
    size_t valuePos = std::string::npos;  // start of the value in the line; npos = no "="
    bool isKey = false;
  };
  struct Section {
    std::string name;       // as written between the brackets, blanks around it removed
    bool hasHeader = false;  // false only for the lines before the first section
    std::string header;     // the header line's text
    std::vector<Line> lines;
    // Key name -> index in lines of the first key line of that name. Keys are only ever
    // added after the last key line, so these indices never move.
    NameIndex keyIndex;
  };
  std::string_view TextOf(const Line& l) const { return std::string_view(store_.data() + l.text, l.textLen); }
  std::string_view NameOf(const Line& l) const { return std::string_view(store_.data() + l.name, l.nameLen); }
  const Line* FindKey(const Section& s, std::string_view trimmedKey) const;
  void IndexKey(Section& s, size_t line);

  // Index in sections_ of the first section of that name (blanks already removed), or npos.
  size_t FindSection(std::string_view trimmedName) const;
  // The same, making the section at the end when there is none.
  size_t SectionFor(std::string_view trimmedName);
  void AddSection(Section s);
  // The value as SetString writes it: up to its first line break, without leading blanks.
  static std::string_view WrittenValue(std::string_view value);
  // SetString on a section that exists, with a key name whose blanks are removed (not empty)
  // and a value as WrittenValue gives it.
  bool SetIn(Section& s, std::string_view trimmedKey, std::string_view writtenValue);
  // The value of a key line with blanks and one pair of quotes removed; false without a value.
  bool ValueOf(const Line* l, std::string_view* value) const;
  int32_t IntOf(const Line* l, int32_t def) const;
  std::string StringOf(const Line* l, std::string_view def, size_t bufferBytes) const;

  std::string store_;
  std::string bom_;  // a UTF-8 byte order mark found at the start, written back as it was
  std::vector<Section> sections_;
  // Section name -> index in sections_ of the first section of that name.
  NameIndex sectionIndex_;
};

// The path as the file functions of this platform expect it: on Windows unchanged; elsewhere
// backslashes become slashes, so that folder strings of the Windows host work in native builds.
std::string NativePath(const std::string& path);

// True when a file of that name can be opened for reading.
bool FileExists(const std::string& path);

}  // namespace vexa
