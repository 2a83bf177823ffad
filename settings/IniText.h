#pragma once
// INI text edited in memory the way the Windows private-profile calls read and
// write a file: "[section]" lines, "key=value" lines, CRLF line ends, section
// and key names matched case-insensitively, blanks around names and values
// trimmed. Text is GBK bytes; a double-byte character is never split or
// case-folded, so trail bytes such as ']' or 'A' keep their meaning.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"

namespace korv {

class IniText {
 public:
  // The profile calls read values into a buffer of this many bytes, NUL included.
  static constexpr std::size_t kValueBufferSize = 10240;

  IniText() = default;
  explicit IniText(std::string_view text);

  // The value of `key` as it stands in the text (trimmed, quotes kept), or
  // nothing when the section or the key is missing or the line has no '='.
  // Only the first section of that name is searched, as the profile calls do.
  std::optional<Text> Find(std::string_view section, std::string_view key) const;

  // What GetPrivateProfileString returns: the value, or `fallback` when the
  // key is missing (trailing spaces of the fallback dropped); one pair of
  // matching quotes around it removed; cut to bufferSize - 1 bytes.
  Text GetString(std::string_view section, std::string_view key, std::string_view fallback,
                 std::size_t bufferSize = kValueBufferSize) const;

  // What WritePrivateProfileString does: replaces the value of the first such
  // key, or adds the key at the end of its section, or adds the section at the
  // end of the text. Other lines stay as they are. Leading blanks of the value
  // are dropped; line breaks and anything after a NUL are dropped too, so a
  // value can never add lines of its own.
  void SetString(std::string_view section, std::string_view key, std::string_view value);

  // The text with CRLF after every line.
  std::string Str() const;

 private:
  struct Located {
    std::size_t sectionLine;  // npos when the section is missing
    std::size_t keyLine;      // npos when the key is missing
    std::size_t insertAt;     // where a new key of that section goes
  };
  Located Locate(std::string_view section, std::string_view key) const;

  std::vector<std::string> lines_;
};

// Name comparison of the profile calls for GBK text: ASCII letters fold,
// double-byte characters compare exactly.
bool IniNamesEqual(std::string_view a, std::string_view b);

}  // namespace korv
