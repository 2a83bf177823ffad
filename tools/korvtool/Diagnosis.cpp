/*
 * Explains why a file is not a playable recording and, where it can be repaired, composes the
 * korvtool command for that. ReadForCheck fetches the bytes, Diagnose runs them through
 * SalvageRecording and fills in a line, the repair arguments and a note, and DiagnosisText lays
 * these out for printing. Values the file or its companion still holds are left for repair to
 * find; missing ones are put into the command as guesses, and the note says that they are guesses.
 * A valid recording gives an empty Diagnosis.
 */
#include "tools/korvtool/Diagnosis.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "codec/PictureSize.h"
#include "format/FrameRecordReader.h"
#include "format/PictureHeader.h"
#include "format/Separators.h"
#include "format/Split.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/Repair.h"

namespace korv::tool {
namespace {

// What the recorder starts with when its settings were never changed.
constexpr std::int32_t kDefaultIntervalMs = 100;
// For frames that hold no pictures to measure.
constexpr ScreenSize kCommonScreen{1920, 1080};

std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The bytes of little-endian UTF-16, as version blocks store their strings: "ab" becomes 61 00 62
// 00.
std::string Utf16(std::string_view ascii) {
  std::string w;
  for (char c : ascii) {
    w.push_back(c);
    w.push_back('\0');
  }
  return w;
}

// The player's own version block names it korvplay.exe; the recorder and
// korvtool carry the player too, but beside a version block of their own.
bool IsThePlayer(const Bytes& image, const ToolIo& io) {
  if (io.builtInPlayer) {
    const Bytes player = io.builtInPlayer();
    // An exact copy of the built-in player needs no look at its version block.
    if (!player.empty() && player == image) return true;
  }
  const std::string name = Utf16("OriginalFilename");
  const auto* n = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto first = std::search(image.begin(), image.end(), n, n + name.size());
  // The name must occur exactly once. A second one means that another program's version block is
  // there too, so this is not the bare player.
  if (first == image.end() || std::search(first + 1, image.end(), n, n + name.size()) != image.end()) return false;
  const std::string value = Utf16("korvplay.exe");
  const auto* v = reinterpret_cast<const std::uint8_t*>(value.data());
  // The value has to lie within 96 bytes of the key's start. The key takes 32 of them and
  // korvplay.exe 24, which leaves room for the terminator and padding between. Near the end of the
  // image the window is shortened so that the iterator stays in range.
  const auto end = image.end() - first > 96 ? first + 96 : image.end();
  return std::search(first, end, v, v + value.size()) != end;
}

// The smallest screen that holds every region of the whole frames: the
// screen was at least that large.
std::optional<ScreenSize> FramesExtent(const Salvage& s) {
  std::int64_t right = 0, bottom = 0;
  for (const ByteSpan& frame : SplitSpans(s.stream.data, s.stream.size, FrameSeparator())) {
    for (const RecordRegion& r : ParseFrameRecord(frame.data, frame.size).regions) {
      std::int64_t w = 0, h = 0;
      // Regions without a payload, or whose declared size is missing or beyond the limits, are
      // passed over, so one damaged header cannot inflate the extent.
      if (!r.payload || !DeclaredPictureSize(r.payload, r.payloadSize, w, h) || !PictureSizeAllowed(w, h)) continue;
      // An 800x600 picture at 100, 50 needs a screen of at least 900x650. The sums are 64-bit, so
      // a large offset does not overflow.
      right = std::max(right, std::int64_t{r.x} + w);
      bottom = std::max(bottom, std::int64_t{r.y} + h);
    }
  }
  // An extent that is not an allowed size counts as none, and Diagnose falls back to
  // kCommonScreen.
  if (!PictureSizeAllowed(right, bottom)) return std::nullopt;
  return ScreenSize{static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
}

// FILE-repaired.exe beside FILE, under a name no file has yet.
std::string RepairedName(const std::string& file) {
  std::string stem = file;
  // A name that is nothing but ".exe" keeps it as its stem. Otherwise the ending goes in any case:
  // run.EXE leads to run-repaired.exe, then run-repaired-2.exe.
  if (stem.size() > 4) {
    std::string ext = stem.substr(stem.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".exe") stem.resize(stem.size() - 4);
  }
  std::error_code ec;
  for (int n = 1;; ++n) {
    const std::string name = stem + "-repaired" + (n > 1 ? "-" + std::to_string(n) : "") + ".exe";
    // The stop at 99 keeps the loop finite.
    if (!std::filesystem::exists(PathFromUtf8(name), ec) || n == 99) return name;
  }
}

bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// The --player value the command needs: none when repair has a player of its
// own, "PLAYER" when no player program is to be found.
std::optional<std::string> PlayerOption(const std::string& file, const Salvage& s, const ToolIo& io) {
  Bytes image;
  // A cut recording still begins with a player; an empty answer from PlayerImageFrom is taken to
  // mean that it can be used.
  if (s.kind == Salvage::Kind::CutRecording && PlayerImageFrom(s.playerImage, image).empty()) return std::nullopt;
  if (io.builtInPlayer && !io.builtInPlayer().empty()) return std::nullopt;
  // korvtool's own folder is searched before the one FILE is in.
  if (!io.programDir.empty() && IsFile(io.programDir / "korvplay.exe")) return U8(io.programDir / "korvplay.exe");
  const std::filesystem::path beside = PathFromUtf8(file).parent_path() / "korvplay.exe";
  if (IsFile(beside)) return U8(beside);
  return "PLAYER";
}

std::string NotARecording(const std::string& file, const std::string& what) {
  return file + ": not a recording (" + what + ")";
}

// For a file repair refuses: what it holds instead of a recording, or empty
// when the recorder's message says enough.
std::string WhatItHolds(const std::string& file, const FileRead& f, const Salvage& s, const RecordingCheck& check,
                        const ToolIo& io) {
  using Kind = Salvage::Kind;
  switch (s.kind) {
    case Kind::Empty: return NotARecording(file, "an empty file");
    case Kind::Program: return NotARecording(file, IsThePlayer(f.bytes, io) ? "the player without a recording"
                                                                            : "a program without a recording in it");
    case Kind::Damaged: {
      // Nothing after the container separator: what the stop writes when it
      // cannot compress, or a copy cut right there.
      const std::size_t head = s.playerImage.size() + ContainerSeparator().size();
      // With more bytes than this something did follow the separator, and the recorder's message
      // with its piece count has to do.
      if (f.bytes.size() != head) return {};
      return NotARecording(file, IsThePlayer(s.playerImage, io)
                                     ? "the player without a recording: nothing follows its container separator"
                                     : "a program with nothing after its container separator");
    }
    case Kind::NotARecording:
    case Kind::RawStream:
      // One container piece means the separator was not found. With more, it was found, but what
      // precedes it is no player.
      return NotARecording(file, check.containerPieces == 1 ? "text or other data: no container separator"
                                                            : "text or other data: no player program at its start");
    case Kind::Valid:
    case Kind::CutRecording: return {};
  }
  return {};
}

}  // namespace

FileRead ReadForCheck(const std::string& file) {
  FileRead f;
  std::error_code ec;
  const std::filesystem::path path = PathFromUtf8(file);
  // Asked before reading, so that a folder gets the same wording on all platforms and not the
  // system's own error.
  if (std::filesystem::is_directory(path, ec)) {
    f.folder = true;
    f.reason = "is a directory";
    return f;
  }
  f.read = ReadFileReporting(path, f.bytes, f.reason);
  // Part of a file must not be judged as if it were the whole.
  if (!f.read) f.bytes.clear();
  return f;
}

Diagnosis Diagnose(const std::string& file, const FileRead& f, const RecordingCheck& check, const ToolIo& io) {
  Diagnosis d;
  if (f.folder) {
    d.line = NotARecording(file, "a folder");
    return d;
  }
  if (!f.read) {
    d.line = "cannot read " + file + ": " + f.reason;
    return d;
  }
  const Salvage s = SalvageRecording(f.bytes);
  // Line, repair and note all stay empty, which callers read as nothing to add.
  if (s.kind == Salvage::Kind::Valid) return d;
  const bool cut = s.kind == Salvage::Kind::CutRecording;
  std::string warning;
  // A companion is looked up for raw streams, not for cut recordings. The warning is not passed
  // on: the note below calls a missing and an unreadable companion alike "no usable companion
  // file".
  const std::optional<RunCompanion> companion = cut ? std::nullopt : CompanionOf(file, warning);
  // The companion's key frame goes ahead of one salvaged from the stream.
  const std::optional<Bytes> keyFrame = companion ? std::optional(companion->keyFrame) : s.keyFrame;
  // No command is offered when RepairRefusal has an objection; the line then says what the file
  // holds, or stays empty.
  if (!RepairRefusal(s, keyFrame.has_value()).empty()) {
    d.line = WhatItHolds(file, f, s, check, io);
    return d;
  }

  const std::string frames = std::to_string(s.frames) + (s.frames == 1 ? " whole frame" : " whole frames");
  d.line = file + ": " +
           (cut         ? "a recording cut short (" + frames + " left)"
            : companion ? "the raw frame stream of an interrupted recording (" + frames + ") and its companion file"
                        : "the raw frame stream of an interrupted recording (" + frames + ")") +
           "; to make it playable, run:";

  auto decoder = MakePictureDecoder();
  // Decides which options are needed below: a value found here gets no option, a missing one gets
  // a guess.
  const TrailerValues recorded = RecordedValues(s, companion, keyFrame, *decoder);
  // Arguments are kept apart and unquoted; DiagnosisText quotes them, so a path with spaces stays
  // one argument.
  d.repair = {"repair", file, RepairedName(file)};
  std::vector<std::string> guesses;
  if (!recorded.intervalMs) {
    d.repair.insert(d.repair.end(), {"--interval", std::to_string(kDefaultIntervalMs)});
    guesses.push_back("--interval " + std::to_string(kDefaultIntervalMs) + " is the recorder's default");
  }
  if (!recorded.size) {
    const std::optional<ScreenSize> extent = FramesExtent(s);
    // The extent is a lower bound: if no frame reached the right or bottom edge, the real screen
    // was larger, hence the request in the note to give the true size.
    const ScreenSize size = extent.value_or(kCommonScreen);
    const std::string text = std::to_string(size.first) + "x" + std::to_string(size.second);
    d.repair.insert(d.repair.end(), {"--size", text});
    guesses.push_back("--size " + text + (extent ? " the frames' extent" : " a common screen size"));
  }
  const std::optional<std::string> player = PlayerOption(file, s, io);
  if (player) d.repair.insert(d.repair.end(), {"--player", *player});

  std::vector<std::string> notes;
  if (!guesses.empty()) {
    const std::string where = cut         ? file + " lost them where it was cut"
                              : companion ? file + ".korvrun does not hold them"
                                          : "there is no usable companion file " + file + ".korvrun";
    std::string joined;
    for (std::size_t i = 0; i < guesses.size(); ++i) joined += (i ? " and " : "") + guesses[i];
    notes.push_back(where + ": " + joined + "; give the ones it was recorded with if you know them");
  }
  // An empty optional never equals the string, so this note appears for the placeholder alone.
  if (player == std::string("PLAYER")) notes.push_back("PLAYER: the player program korvplay.exe or any recording");
  for (std::size_t i = 0; i < notes.size(); ++i) d.note += (i ? "; " : "") + notes[i];
  return d;
}

std::string DiagnosisText(const Diagnosis& d) {
  // Empty parts add no line, so an empty Diagnosis gives an empty text.
  std::string text = d.line.empty() ? "" : d.line + "\n";
  if (!d.repair.empty()) {
    text += "  korvtool";
    for (const std::string& a : d.repair) text += " " + QuoteArgument(a);
    text += "\n";
  }
  if (!d.note.empty()) text += "  (" + d.note + ")\n";
  return text;
}

std::string QuoteArgument(const std::string& arg) {
#ifdef _WIN32
  // As CommandLineToArgvW reads it back; paths hold no double quotes.
  if (!arg.empty() && arg.find_first_of(" \t&|<>^()\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      // The run of backslashes is already copied; adding as many again plus one doubles it and
      // escapes the quote. One backslash before a quote becomes three.
      if (c == '"') q.append(slashes + 1, '\\');
      slashes = 0;
    }
    q.push_back(c);
  }
  // Backslashes at the end are doubled, or the last would escape the closing quote: a folder path
  // ending in one backslash ends in two.
  q.append(slashes, '\\');
  return q + "\"";
#else
  // Bytes from 0x80 up pass as plain, so UTF-8 names stay readable. The test for zero is needed
  // because strchr also finds the terminator. An empty argument is quoted, or the shell would drop
  // it.
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || (c && std::strchr("_-./:=@%+,", c));
  });
  if (plain) return arg;
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote added
  // and a new string opened: it's becomes 'it'\''s'.
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
#endif
}

}  // namespace korv::tool
