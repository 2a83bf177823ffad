#pragma once
// The self-playing recording file: player image, ContainerSeparator, then the
// CompressedBlock of the six-field payload.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/Bytes.h"
#include "format/Split.h"

namespace korv {

struct RecordingTrailer {
  std::int32_t intervalMs = 0;
  Text playerTitle;      // GBK
  Text screenSizeText;   // decimal width, FrameSeparator, decimal height
  std::int32_t elapsedMs = 0;
  Bytes keyFrame;        // the uncompressed key FrameRecord
};

// Steps of BuildRecordingFile that a caller or a test takes over, and the
// spacing of the flush points (closer together in tests).
struct BuildFileHooks {
  std::function<bool()> beforeWrite;   // false: the write of the temporary file fails
  std::function<bool()> beforeRename;  // false: the final replace fails
  std::function<bool()> beforeFinish;  // false: the compressor fails at its end
  // Puts the finished temporary file in place of the stream; false when it
  // could not. Unset: MoveFileOver.
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> replace;
  std::uint64_t flushSpacing = 0;      // 0: kFlushSpacing
  bool flushPoints = true;             // false: none at all, as older writers wrote
  bool holdToRule = true;              // false: a file the validity rule rejects is put in place too (tests)
};

// A frame stream of at least this many bytes is compressed with a full
// flush after every kFlushSpacing bytes of it; every stream has one after
// its FieldSeparator, so that a reader can start inflating there
// (RecordingStream) and show the key frame without reading the frames.
inline constexpr std::uint64_t kFlushSpacing = 4u << 20;

// The validity rule: pieces of the ContainerSeparator split (must be 2), and
// when that is 2, pieces of the payload's FieldSeparator split (must be 6).
struct RecordingCheck {
  std::size_t containerPieces = 0;
  std::size_t payloadPieces = 0;
  bool Valid() const { return containerPieces == 2 && payloadPieces == 6; }
};

// Turns the raw frame stream at `path` into the finished recording file at the
// same path. The payload inflates to the same bytes whatever the flush
// points. Streams and is crash-safe: the finished file is written to a
// sibling temporary file and moved over the stream, so the path always holds
// either the raw stream or the finished file. Returns false when it could not
// finish (the raw stream is then left in place).
// The built file is held to the validity rule before it replaces the stream
// (a title or a frame holding a FieldSeparator would fail it); when the rule
// refuses it, `refusal` (optional) receives the rule's counts, and stays all
// zero for any other failure.
bool BuildRecordingFile(const std::filesystem::path& path, const Bytes& playerImage,
                        const RecordingTrailer& trailer, const BuildFileHooks* hooks = nullptr,
                        RecordingCheck* refusal = nullptr);
RecordingCheck CheckRecordingBytes(const std::uint8_t* data, std::size_t size);
RecordingCheck CheckRecordingFile(const std::filesystem::path& path);

// The payload as the player takes it apart.
struct LoadedRecording {
  std::vector<Bytes> frames;   // field 1 split at FrameSeparator
  std::int32_t intervalMs = 0; // field 2
  Text title;                  // field 3
  std::int32_t width = 0;      // field 4, first item
  std::int32_t height = 0;     // field 4, second item
  std::int32_t durationMs = 0; // field 5
  Bytes keyFrame;              // field 6, decompressed
};

enum class LoadError { None, ContainerPieces, PayloadPieces };
struct LoadResult {
  LoadError error = LoadError::None;
  std::size_t pieces = 0;  // the failing count when error != None
  bool outOfMemory = false;  // the load could not allocate; error is then PayloadPieces
  LoadedRecording recording;
};
// Loads from a whole recording file's bytes, with peak memory near one copy
// of the payload. `progress` (optional) is told i of n (here percent of 100) as
// the payload inflates, ending with n of n once the fields are taken apart.
LoadResult LoadRecording(const std::uint8_t* data, std::size_t size,
                         const std::function<void(std::size_t, std::size_t)>& progress = {});

// Parses the leading decimal integer as the runtime does ("12ab" -> 12, "x" -> 0).
std::int32_t LeadingInt(std::string_view text);

}  // namespace korv
