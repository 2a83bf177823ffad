#pragma once
// What the pointer and click highlights draw into a frame: a soft ring
// around the pointer and, for a few frames after each button press, a
// fading ring at the press, red for the left button and blue for the right.
// The engine draws them where it draws the cursor and sends their box with
// the cursor's region.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/ChangeDetector.h"
#include "capture/CursorRegions.h"

namespace korv {

struct HighlightOptions {
  bool pointer = false;
  bool clicks = false;
  bool any() const { return pointer || clicks; }
};

enum class MouseButton : std::uint8_t { Left, Right };

// A press stays on screen for this many frames, fading out.
inline constexpr std::int32_t kClickFrames = 4;
inline constexpr std::int32_t kPointerRingRadius = 14;
inline constexpr std::int32_t kClickRingRadius = 10;
// Half the width of a ring's soft edge.
inline constexpr std::int32_t kRingHalfWidth = 3;

struct Click {
  CursorPoint at;  // the hot spot when it was seen
  MouseButton button = MouseButton::Left;
  std::int32_t age = 0;  // frames since it was seen
};

// The presses still shown. Advance once per frame before adding its presses.
class ClickTrail {
 public:
  void Add(CursorPoint at, MouseButton button);
  void Advance();
  void Clear() { clicks_.clear(); }
  const std::vector<Click>& clicks() const { return clicks_; }

 private:
  std::vector<Click> clicks_;
};

// Everything drawn in one frame.
struct HighlightScene {
  bool pointerShown = false;
  CursorPoint pointer;  // the hot spot
  std::vector<Click> clicks;
};

// The box (pixels, right and bottom exclusive, not clamped) of all the scene
// draws; false when it draws nothing.
bool HighlightBounds(const HighlightScene& scene, ChangeRect& box);

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour laid over a pixel with `alpha` of 255.
struct Paint {
  Rgb colour;
  std::uint8_t alpha = 0;
};

inline constexpr Rgb kPointerColour{255, 215, 0};
inline constexpr Rgb kLeftClickColour{235, 30, 30};
inline constexpr Rgb kRightClickColour{30, 90, 235};
inline constexpr std::uint8_t kPointerAlpha = 150;
inline constexpr std::uint8_t kClickAlpha = 230;

// How strongly a ring of `radius` covers the pixel at (dx, dy) from its
// centre: 255 on the ring, falling to 0 at kRingHalfWidth from it.
std::uint8_t RingCover(std::int32_t dx, std::int32_t dy, std::int32_t radius);
// What the scene lays over pixel (x, y): the newest press over older ones,
// presses over the pointer ring.
Paint HighlightAt(const HighlightScene& scene, std::int32_t x, std::int32_t y);

// One row of pixels of 8, 16 (5-5-5), 24 or 32 bits; `palette` is the 256
// colour table (blue, green, red, unused) at 8 bits. An 8-bit pixel takes
// the table's nearest colour when the paint covers it at least half.
void BlendPixel(std::uint8_t* row, std::int32_t x, std::int32_t bitDepth, const Paint& paint,
                const std::uint8_t* palette);
// The index of the table colour nearest to `c`.
std::uint8_t NearestPaletteIndex(const std::uint8_t* palette, Rgb c);

// A surface drawn on: row y starts at top + y * pitch (pitch is negative for
// a bottom-up picture).
struct HighlightTarget {
  std::uint8_t* top = nullptr;
  std::ptrdiff_t pitch = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitDepth = 0;
  const std::uint8_t* palette = nullptr;
};

// Draws the scene inside `clip` and the surface. Depths below 8 bits are
// left as they are.
void DrawHighlights(const HighlightScene& scene, const HighlightTarget& target, const ChangeRect& clip);

}  // namespace korv
