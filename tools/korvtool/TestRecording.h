#pragma once
// Recordings built from known pictures, for the tool's tests, fuzz run and
// benchmark. The "screen" is painted, regions of it are encoded as the
// recorder would, and `expected` keeps the picture after every frame. Kept
// beside the tool (not in testing/): it works on the tool's own pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "export/Picture.h"

namespace korv::tool::testing {

struct Rect {
  std::int32_t left, top, right, bottom;
};

enum class Kind { Raw24, Raw32, Raw16, Raw8, Raw4, Raw1, Png, Jpeg };

// Deterministic noise-like picture; `smooth` gives gentle gradients instead,
// which lossy encoders keep close.
Picture Pattern(std::int32_t w, std::int32_t h, std::uint32_t seed, bool smooth = false);

class TestRecording {
 public:
  TestRecording(std::int32_t width, std::int32_t height, Kind kind, std::uint32_t seed = 1, bool smooth = false);

  // Paints new content into `rect` of the screen and appends a delta frame
  // holding `regions` (usually the painted rectangle; the cursor is not modelled).
  void Paint(const Rect& rect, std::uint32_t seed);
  void AddFrame(const std::vector<Rect>& regions);
  void AddRecord(const Bytes& record, const Picture& after);  // hand-made record
  void AddEmptyTick();  // a tick without bytes: FrameSeparator alone

  Bytes FrameStream() const;
  // A complete recording file, through BuildRecordingFile.
  Bytes File(std::int32_t intervalMs = 100, const Text& title = "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5",
             std::int32_t elapsedMs = -1) const;

  std::int32_t width, height;
  Kind kind;
  int jpegQuality = 90;
  Picture screen;                  // what is on the screen now
  Bytes keyFrame;
  std::vector<Bytes> frames;
  std::vector<Picture> expected;   // [0] after the key frame, [i] after frame i

 private:
  Bytes Encode(const std::vector<Rect>& regions, bool key) const;
  Picture Shown() const;  // what the encoding shows of `screen` (palette depths)
  Bytes indices_;         // palette index per pixel at 1, 4 and 8 bits
  bool smooth_ = false;
};

// A stand-in for the player image: "MZ" and filler without separators.
Bytes FakePlayer();

// Largest difference of any channel; -1 when the sizes differ.
int MaxDifference(const Picture& a, const Picture& b);

}  // namespace korv::tool::testing
