#include "export/GifEncoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "export/ColourQuantizer.h"

namespace korv {

struct GifEncoder::Gif {
  GifFileType* file = nullptr;
  ColourQuantizer quantizer;
  ~Gif() {
    if (file) EGifCloseFile(file, nullptr);
  }
};

struct GifEncoder::Pending {
  std::int32_t x = 0, y = 0, w = 0, h = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;
  int transparent = -1;
  Bytes indices;  // w * h
  std::int64_t startMs = 0;
};

namespace {

int WriteToFile(GifFileType* gif, const GifByteType* data, int n) {
  return static_cast<File*>(gif->UserData)->Write(data, static_cast<std::size_t>(n)) ? n : 0;
}

std::int64_t Centiseconds(std::int64_t ms) { return (ms + 5) / 10; }

bool SamePixel(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

}  // namespace

GifEncoder::GifEncoder() : gif_(std::make_unique<Gif>()) {}
GifEncoder::~GifEncoder() = default;

bool GifEncoder::Open(File& file, std::int32_t width, std::int32_t height) {
  int error = 0;
  gif_->file = EGifOpen(&file, WriteToFile, &error);
  if (!gif_->file) return false;
  EGifSetGifVersion(gif_->file, true);
  if (EGifPutScreenDesc(gif_->file, width, height, 8, 0, nullptr) != GIF_OK) return false;
  // Played in a loop, as a shared GIF is expected to be.
  static const char kLoop[3] = {1, 0, 0};
  return EGifPutExtensionLeader(gif_->file, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_->file, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif_->file, 3, kLoop) == GIF_OK && EGifPutExtensionTrailer(gif_->file) == GIF_OK;
}

bool GifEncoder::Add(const Picture& p, std::int64_t startMs) {
  const bool first = last_.Empty();
  std::int32_t left = 0, top = 0, right = p.width, bottom = p.height;
  if (!first) {
    // The rectangle of the pixels that differ from the last picture.
    const std::size_t rowBytes = static_cast<std::size_t>(p.width) * 3;
    while (top < bottom && std::memcmp(p.Row(top), last_.Row(top), rowBytes) == 0) ++top;
    if (top == bottom) return true;
    while (std::memcmp(p.Row(bottom - 1), last_.Row(bottom - 1), rowBytes) == 0) --bottom;
    left = p.width;
    right = 0;
    for (std::int32_t y = top; y < bottom; ++y) {
      const std::uint8_t* a = p.Row(y);
      const std::uint8_t* b = last_.Row(y);
      std::int32_t l = 0;
      while (l < left && SamePixel(a + l * 3, b + l * 3)) ++l;
      left = std::min(left, l);
      std::int32_t r = p.width;
      while (r > right && SamePixel(a + (r - 1) * 3, b + (r - 1) * 3)) --r;
      right = std::max(right, r);
    }
  }
  if (pending_ && !WritePending(startMs)) return false;
  auto next = std::make_unique<Pending>();
  next->x = left;
  next->y = top;
  next->w = right - left;
  next->h = bottom - top;
  next->startMs = startMs;
  ColourQuantizer& q = gif_->quantizer;
  q.Clear();
  bool unchanged = false;
  for (std::int32_t y = top; y < bottom; ++y) {
    const std::uint8_t* a = p.Row(y) + left * 3;
    const std::uint8_t* b = first ? nullptr : last_.Row(y) + left * 3;
    for (std::int32_t x = 0; x < next->w; ++x) {
      if (b && SamePixel(a + x * 3, b + x * 3)) {
        unchanged = true;
      } else {
        q.Add(a + x * 3);
      }
    }
  }
  q.Build(unchanged ? 255 : 256);
  next->palette = q.palette();
  next->transparent = unchanged ? static_cast<int>(next->palette.size()) : -1;
  next->indices.resize(static_cast<std::size_t>(next->w) * next->h);
  std::uint8_t* out = next->indices.data();
  for (std::int32_t y = top; y < bottom; ++y) {
    const std::uint8_t* a = p.Row(y) + left * 3;
    const std::uint8_t* b = first ? nullptr : last_.Row(y) + left * 3;
    for (std::int32_t x = 0; x < next->w; ++x) {
      *out++ = b && SamePixel(a + x * 3, b + x * 3) ? static_cast<std::uint8_t>(next->transparent) : q.Map(a + x * 3);
    }
  }
  if (first) {
    last_ = p;
    last_.alpha.clear();
  } else {
    for (std::int32_t y = top; y < bottom; ++y) {
      std::memcpy(last_.Row(y) + left * 3, p.Row(y) + left * 3, static_cast<std::size_t>(next->w) * 3);
    }
  }
  pending_ = std::move(next);
  return true;
}

bool GifEncoder::WritePending(std::int64_t untilMs) {
  Pending& f = *pending_;
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(
      std::clamp<std::int64_t>(Centiseconds(untilMs) - Centiseconds(f.startMs), 2, 65535));
  gcb.TransparentColor = f.transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&gcb, extension);
  if (EGifPutExtension(gif_->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK) return false;
  const int used = static_cast<int>(f.palette.size()) + (f.transparent >= 0 ? 1 : 0);
  int bits = 1;
  while ((1 << bits) < used) ++bits;
  std::vector<GifColorType> colours(static_cast<std::size_t>(1) << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < f.palette.size(); ++i) colours[i] = {f.palette[i][0], f.palette[i][1], f.palette[i][2]};
  ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
  if (!map) return false;
  const bool described = EGifPutImageDesc(gif_->file, f.x, f.y, f.w, f.h, false, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!described) return false;
  for (std::int32_t y = 0; y < f.h; ++y) {
    if (EGifPutLine(gif_->file, f.indices.data() + static_cast<std::size_t>(y) * f.w, f.w) != GIF_OK) return false;
  }
  ++frames_;
  pending_.reset();
  return true;
}

bool GifEncoder::Finish(std::int64_t endMs) {
  if (pending_ && !WritePending(endMs)) return false;
  GifFileType* file = gif_->file;
  gif_->file = nullptr;
  int error = 0;
  return file && EGifCloseFile(file, &error) == GIF_OK;
}

}  // namespace korv
