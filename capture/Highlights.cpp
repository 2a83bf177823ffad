#include "capture/Highlights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korv {

void ClickTrail::Add(CursorPoint at, MouseButton button) { clicks_.push_back(Click{at, button, 0}); }

void ClickTrail::Advance() {
  for (Click& c : clicks_) ++c.age;
  std::erase_if(clicks_, [](const Click& c) { return c.age >= kClickFrames; });
}

namespace {

ChangeRect RingBox(CursorPoint c, std::int32_t radius) {
  const std::int32_t reach = radius + kRingHalfWidth;
  return {c.x - reach, c.y - reach, c.x + reach + 1, c.y + reach + 1};
}

void Join(ChangeRect& into, const ChangeRect& r, bool& any) {
  if (!any) {
    into = r;
    any = true;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

std::uint8_t Scale(std::uint8_t a, std::uint32_t by255) {
  return static_cast<std::uint8_t>((a * by255 + 127) / 255);
}

std::uint8_t Mix(std::uint8_t under, std::uint8_t over, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

std::uint8_t Expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

bool HighlightBounds(const HighlightScene& scene, ChangeRect& box) {
  bool any = false;
  if (scene.pointerShown) Join(box, RingBox(scene.pointer, kPointerRingRadius), any);
  for (const Click& c : scene.clicks) Join(box, RingBox(c.at, kClickRingRadius), any);
  return any;
}

std::uint8_t RingCover(std::int32_t dx, std::int32_t dy, std::int32_t radius) {
  const double off = std::abs(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) - radius);
  if (off >= kRingHalfWidth) return 0;
  return static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - off / kRingHalfWidth)));
}

Paint HighlightAt(const HighlightScene& scene, std::int32_t x, std::int32_t y) {
  for (auto c = scene.clicks.rbegin(); c != scene.clicks.rend(); ++c) {
    const std::uint8_t cover = RingCover(x - c->at.x, y - c->at.y, kClickRingRadius);
    if (!cover) continue;
    const std::uint32_t fade = static_cast<std::uint32_t>(255 * (kClickFrames - c->age) / kClickFrames);
    return Paint{c->button == MouseButton::Left ? kLeftClickColour : kRightClickColour,
                 Scale(Scale(kClickAlpha, fade), cover)};
  }
  if (scene.pointerShown) {
    const std::uint8_t cover = RingCover(x - scene.pointer.x, y - scene.pointer.y, kPointerRingRadius);
    if (cover) return Paint{kPointerColour, Scale(kPointerAlpha, cover)};
  }
  return Paint{};
}

std::uint8_t NearestPaletteIndex(const std::uint8_t* palette, Rgb c) {
  int best = 0;
  std::int32_t bestDistance = 0x7FFFFFFF;
  for (int i = 0; i < 256; ++i) {
    const std::int32_t db = palette[4 * i] - c.b, dg = palette[4 * i + 1] - c.g, dr = palette[4 * i + 2] - c.r;
    const std::int32_t d = db * db + dg * dg + dr * dr;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

void BlendPixel(std::uint8_t* row, std::int32_t x, std::int32_t bitDepth, const Paint& p,
                const std::uint8_t* palette) {
  if (!p.alpha) return;
  const Rgb& c = p.colour;
  switch (bitDepth) {
    case 32:
    case 24: {
      std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * (bitDepth / 8);
      px[0] = Mix(px[0], c.b, p.alpha);
      px[1] = Mix(px[1], c.g, p.alpha);
      px[2] = Mix(px[2], c.r, p.alpha);
      return;
    }
    case 16: {
      std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 2;
      const std::uint32_t v = px[0] | (px[1] << 8);
      const std::uint32_t r = Mix(Expand5((v >> 10) & 31), c.r, p.alpha) >> 3;
      const std::uint32_t g = Mix(Expand5((v >> 5) & 31), c.g, p.alpha) >> 3;
      const std::uint32_t b = Mix(Expand5(v & 31), c.b, p.alpha) >> 3;
      const std::uint32_t out = (r << 10) | (g << 5) | b;
      px[0] = static_cast<std::uint8_t>(out);
      px[1] = static_cast<std::uint8_t>(out >> 8);
      return;
    }
    case 8:
      if (palette && p.alpha >= 128) row[x] = NearestPaletteIndex(palette, c);
      return;
    default:
      return;
  }
}

void DrawHighlights(const HighlightScene& scene, const HighlightTarget& t, const ChangeRect& clip) {
  if (t.bitDepth < 8) return;
  ChangeRect box;
  if (!HighlightBounds(scene, box)) return;
  const std::int32_t left = std::max({box.left, clip.left, 0});
  const std::int32_t right = std::min({box.right, clip.right, t.width});
  const std::int32_t top = std::max({box.top, clip.top, 0});
  const std::int32_t bottom = std::min({box.bottom, clip.bottom, t.height});
  // The few colours a scene uses, looked up once rather than per pixel.
  std::uint8_t indices[3] = {};
  const Rgb colours[3] = {kPointerColour, kLeftClickColour, kRightClickColour};
  if (t.bitDepth == 8 && t.palette)
    for (int i = 0; i < 3; ++i) indices[i] = NearestPaletteIndex(t.palette, colours[i]);
  for (std::int32_t y = top; y < bottom; ++y) {
    std::uint8_t* row = t.top + static_cast<std::ptrdiff_t>(y) * t.pitch;
    for (std::int32_t x = left; x < right; ++x) {
      const Paint p = HighlightAt(scene, x, y);
      if (t.bitDepth != 8) {
        BlendPixel(row, x, t.bitDepth, p, t.palette);
        continue;
      }
      if (p.alpha < 128) continue;
      for (int i = 0; i < 3; ++i)
        if (p.colour == colours[i]) row[x] = indices[i];
    }
  }
}

}  // namespace korv
