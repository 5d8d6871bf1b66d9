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
#include <unordered_map>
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
  // Hash and equality of names as they compare (ASCII letters case-insensitively), so that the
  // indices are searched with the requested name as it is, without building a string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const;
  };
  struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using NameIndex = std::unordered_map<std::string, size_t, NameHash, NameEq>;

  struct Line {
    std::string text;   // the line without its end-of-line bytes
    std::string name;   // key name (blanks around it removed), for key lines
    size_t valuePos = std::string::npos;  // start of the value in text; npos = no "="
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

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& s, std::string_view key);
  // The value of a key with blanks and one pair of quotes removed; false when missing.
  bool Lookup(std::string_view section, std::string_view key, std::string_view* value) const;

  std::string bom_;  // a UTF-8 byte order mark found at the start, written back as it was
  std::vector<Section> sections_;
  // Section name -> index in sections_ of the first section of that name. Lookups go
  // through the indices: a settings read asks for thousands of keys.
  NameIndex sectionIndex_;
};

// The path as the file functions of this platform expect it: on Windows unchanged; elsewhere
// backslashes become slashes, so that folder strings of the Windows host work in native builds.
std::string NativePath(const std::string& path);

// True when a file of that name can be opened for reading.
bool FileExists(const std::string& path);

}  // namespace vexa
