/*
 * Reads and edits INI text held as a list of raw lines. The constructor splits the text, and
 * Classify interprets a line anew each time it is looked at, so untouched lines keep their exact
 * bytes. Locate does the searching for both reading and writing: Find and GetString use the key
 * line it reports, while SetString also uses the insert position. Byte scans that could mistake
 * the second half of a GBK character for a delimiter or a letter step over double-byte characters.
 */
#include "settings/IniText.h"

namespace korv {
namespace {

constexpr std::size_t npos = std::string::npos;

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The profile calls count ^Z (DOS end of file) as a blank too.
bool IsBlank(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A; }

// Trail bytes of GBK are 0x40 and above, so trimming blanks byte by byte
// never cuts a double-byte character.
std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Largest length <= limit that ends on a character boundary.
std::size_t CharBoundary(std::string_view s, std::size_t limit) {
  // Walks from the start, because a byte taken from the middle cannot be told apart as lead or
  // trail. For "ab" plus one double-byte character and a limit of 3, the walk reaches 2, the next
  // step would end at 4, and the result is 2.
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t step = (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// The views point into the classified line, so a Line is valid only while that string is
// unchanged.
struct Line {
  enum Kind { Blank, Section, Key } kind = Blank;
  std::string_view name;
  std::optional<std::string_view> value;  // Key lines only; absent without '='
};

// Anything that is neither blank nor a section header becomes a Key line, including a "; note"
// comment, whose whole text is then its name.
Line Classify(std::string_view raw) {
  Line line;
  std::string_view t = Trim(raw);
  if (t.empty()) return line;
  if (t[0] == '[') {
    // The last ']' that is a character of its own, not the trail byte of one.
    std::size_t close = npos;
    for (std::size_t i = 0; i < t.size();) {
      unsigned char c = static_cast<unsigned char>(t[i]);
      if (IsLeadByte(c) && i + 1 < t.size()) {
        i += 2;
        continue;
      }
      // Keeps overwriting, so the last match wins: "[a]b]" gives the name "a]b", and text after
      // the final ']' is ignored.
      if (c == ']') close = i;
      ++i;
    }
    if (close != npos) {
      line.kind = Line::Section;
      line.name = Trim(t.substr(1, close - 1));
      return line;
    }
    // A '[' line without ']' is read as an ordinary key line.
  }
  line.kind = Line::Key;
  // Splits at the first '=', so "k=a=b" has the value "a=b".
  std::size_t eq = t.find('=');  // '=' (0x3D) is never a trail byte
  if (eq == npos) {
    line.name = t;
  } else {
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
  }
  return line;
}

}  // namespace

bool IniNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    // The equal sizes checked above keep b[i + 1] in range. A lead byte at the very end has no
    // partner and is compared as a single byte.
    if (IsLeadByte(ca) && i + 1 < a.size()) {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(ca) != FoldAscii(cb)) return false;
  }
  return true;
}

IniText::IniText(std::string_view text) {
  // CRLF, LF and a lone CR all end a line.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // Skips the LF of a CRLF pair, which would otherwise add an empty line after each real one.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Keeps a last line that has no line break; text that ends in a break gets no extra empty line.
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

IniText::Located IniText::Locate(std::string_view section, std::string_view key) const {
  Located at{npos, npos, npos};
  section = Trim(section);
  key = Trim(key);
  std::size_t i = 0;
  for (; i < lines_.size(); ++i) {
    Line l = Classify(lines_[i]);
    if (l.kind == Line::Section && IniNamesEqual(l.name, section)) break;
  }
  if (i == lines_.size()) return at;
  at.sectionLine = i;
  // For a section without keys, a new key goes directly below the header.
  at.insertAt = i + 1;
  for (++i; i < lines_.size(); ++i) {
    Line l = Classify(lines_[i]);
    if (l.kind == Line::Section) break;
    if (l.kind == Line::Blank) continue;
    // Moves past each non-blank line but not past blank ones, so a new key lands before the empty
    // lines that separate this section from the next. The loop therefore goes on after the key is
    // found.
    at.insertAt = i + 1;
    if (at.keyLine == npos && IniNamesEqual(l.name, key)) at.keyLine = i;
  }
  return at;
}

std::optional<Text> IniText::Find(std::string_view section, std::string_view key) const {
  Located at = Locate(section, key);
  if (at.keyLine == npos) return std::nullopt;
  Line l = Classify(lines_[at.keyLine]);
  if (!l.value) return std::nullopt;
  return Text(*l.value);
}

Text IniText::GetString(std::string_view section, std::string_view key,
                        std::string_view fallback, std::size_t bufferSize) const {
  // Also keeps bufferSize - 1 below from wrapping around to a huge limit.
  if (bufferSize == 0) return {};
  // A line such as "=x" has an empty name and would match an empty key, so that case goes straight
  // to the fallback.
  std::optional<Text> found = Trim(key).empty() ? std::nullopt : Find(section, key);
  Text value;
  if (found) {
    value = *found;
  } else {
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    value = Text(fallback);
  }
  // The size test keeps a lone quote from counting as both ends. The fallback passes through here
  // too, so its quotes are also removed.
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    value = value.substr(1, value.size() - 2);
  }
  // Cut after the quotes are gone, so they take up none of the buffer.
  value.resize(CharBoundary(value, bufferSize - 1));
  return value;
}

void IniText::SetString(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // Nothing is written for an empty key, not even a missing section.
  if (key.empty()) return;
  std::string clean;
  value = value.substr(0, value.find('\0'));
  for (char c : value) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  std::string_view v = clean;
  while (!v.empty() && IsBlank(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);

  Located at = Locate(section, key);
  if (at.keyLine != npos) {
    // The name keeps the spelling it has in the text.
    Line l = Classify(lines_[at.keyLine]);
    // The name is a view into the line being replaced, so the new string is built completely
    // before it is assigned. Indentation and blanks around '=' are lost: "  A = old " becomes
    // "A=new".
    lines_[at.keyLine] = std::string(l.name) + "=" + std::string(v);
    return;
  }
  std::string entry = std::string(key) + "=" + std::string(v);
  if (at.sectionLine != npos) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at.insertAt), std::move(entry));
    return;
  }
  // Reached only when the section is missing; header and key go in together, at the very end.
  lines_.push_back("[" + std::string(section) + "]");
  lines_.push_back(std::move(entry));
}

std::string IniText::Str() const {
  std::string out;
  for (const std::string& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

}  // namespace korv
