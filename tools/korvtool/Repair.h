#pragma once
// Playable recordings from what an interrupted one leaves behind: the raw
// frame stream at the output path (with or without its run companion), or a
// recording file cut short.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/Bytes.h"
#include "export/PictureDecoder.h"
#include "format/RunCompanion.h"
#include "format/Split.h"

namespace korv::tool {

// What a file offered to `repair` still holds of a recording.
struct Salvage {
  enum class Kind {
    Empty,          // no bytes at all
    Valid,          // already a playable recording
    Program,        // a program with no recording data behind it
    NotARecording,  // frames that are not laid out as frame records: some other file
    Damaged,        // recording data that does not inflate at all
    RawStream,      // the frame stream of a run; possibly no whole frame
    CutRecording,   // a recording file cut short
  };
  Kind kind = Kind::Empty;
  ByteSpan stream;               // the whole frames, each followed by FrameSeparator
  std::size_t frames = 0;
  std::size_t strayFrames = 0;   // whole frames not laid out as frame records
  std::size_t bytesDropped = 0;  // a torn last frame
  // A cut recording whose data fails zlib's check (a wrong byte, not a cut):
  // its output is trusted only up to the first frame that fails its own
  // checks, which starts at payload byte `damageAt`; the `framesLeftOut`
  // pieces of field 1 that the damaged data split into from there on are not
  // kept (a count of the damaged bytes, not of the frames recorded).
  bool dataDamaged = false;
  std::uint64_t damageAt = 0;
  std::size_t framesLeftOut = 0;
  // The fields a cut recording kept whole.
  std::optional<std::int32_t> intervalMs, elapsedMs;
  std::optional<Text> title, screenSizeText;
  std::optional<Bytes> keyFrame;
  Bytes playerImage;  // a cut recording's own
  Bytes inflated;     // what `stream` of a cut recording points into

  Salvage() = default;
  Salvage(Salvage&&) = default;  // moving keeps `stream` valid; copying would not
  Salvage& operator=(Salvage&&) = default;
};

// `file` must outlive the result, whose stream may point into it.
Salvage SalvageRecording(const Bytes& file);

// The screen size text as the recorder writes it (width, FrameSeparator,
// height); false unless it holds a picture size the tool accepts.
bool ParseScreenSizeText(const Text& text, std::int32_t& width, std::int32_t& height);
// The size of the key frame's first region, which covers the screen.
bool KeyFrameSize(const Bytes& keyFrame, PictureDecoder& decoder, std::int32_t& width, std::int32_t& height);

// Why `repair` cannot use the file, or empty when it can; a key frame from a
// run companion makes even a stream without frames repairable.
std::string RepairRefusal(const Salvage& s, bool haveKeyFrame);

using ScreenSize = std::pair<std::int32_t, std::int32_t>;

// The trailer values the file itself offers: its run companion's, or the
// fields a cut recording kept; the size also from the key frame.
struct TrailerValues {
  std::optional<std::int32_t> intervalMs;
  std::optional<ScreenSize> size;
  std::optional<Text> title;
};
TrailerValues RecordedValues(const Salvage& s, const std::optional<RunCompanion>& companion,
                             const std::optional<Bytes>& keyFrame, PictureDecoder& decoder);

struct RepairOptions {
  std::int32_t intervalMs = 100;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Text title;         // GBK
  Bytes playerImage;  // written at the head of the file
  // The recording's own key frame; without one the first frame, composed
  // over black, becomes a lossless PNG key frame.
  std::optional<Bytes> keyFrame;
  // The recorded time when it survived; otherwise delta frames x interval.
  std::optional<std::int32_t> elapsedMs;
};

struct RepairReport {
  std::size_t framesFound = 0;   // whole frames in the stream
  std::size_t deltaFrames = 0;   // of those, kept as delta frames
  std::size_t bytesDropped = 0;  // a torn last frame
};

// Whether a frame record passes the checks its own bytes allow: laid out as
// the recorder writes one, each PNG region's chunk checksums, a JPEG region's
// end marker, a bitmap region's header against its bytes.
bool FramePassesItsChecks(const std::uint8_t* record, std::size_t size);

// Needs a whole frame or a key frame. The file is built beside `out` and moved
// over it only once it passes the validity rule, so `out` may be the damaged
// file itself. Returns an error text naming the file, empty on success.
std::string RepairRecording(const Salvage& salvage, const RepairOptions& options, PictureDecoder& decoder,
                            const std::filesystem::path& out, RepairReport& report);

// The player image from a player program or from any recording (its part
// before the container separator). Returns an error text, empty on success.
std::string PlayerImageFrom(const Bytes& file, Bytes& image);

}  // namespace korv::tool
