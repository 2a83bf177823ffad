#include "export/I420Picture.h"

#include <algorithm>

namespace korv {
namespace {

// BT.709 in 16.16 fixed point, with the 219/255 and 224/255 of the limited
// range folded in.
constexpr std::int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr std::int32_t kUr = -6597, kUg = -22187, kUb = 28784;
constexpr std::int32_t kVr = 28784, kVg = -26148, kVb = -2636;

std::uint8_t Luma(std::int32_t r, std::int32_t g, std::int32_t b) {
  return static_cast<std::uint8_t>(16 + ((kYr * r + kYg * g + kYb * b + 32768) >> 16));
}

}  // namespace

void ToI420(const Picture& p, I420Picture& out) {
  out.width = (p.width + 1) & ~1;
  out.height = (p.height + 1) & ~1;
  const std::size_t w = static_cast<std::size_t>(out.width), h = static_cast<std::size_t>(out.height);
  out.y.resize(w * h);
  out.u.resize(w * h / 4);
  out.v.resize(w * h / 4);
  for (std::int32_t y = 0; y < out.height; y += 2) {
    const std::uint8_t* rows[2] = {p.Row(std::min(y, p.height - 1)), p.Row(std::min(y + 1, p.height - 1))};
    std::uint8_t* luma[2] = {&out.y[y * w], &out.y[(y + 1) * w]};
    std::uint8_t* cb = &out.u[(y / 2) * (w / 2)];
    std::uint8_t* cr = &out.v[(y / 2) * (w / 2)];
    for (std::int32_t x = 0; x < out.width; x += 2) {
      const std::int32_t xs[2] = {std::min(x, p.width - 1) * 3, std::min(x + 1, p.width - 1) * 3};
      std::int32_t sb = 0, sg = 0, sr = 0;
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const std::uint8_t* px = rows[j] + xs[i];
          luma[j][x + i] = Luma(px[2], px[1], px[0]);
          sb += px[0];
          sg += px[1];
          sr += px[2];
        }
      }
      // Sums of four: the averages' extra factor 4 goes into the shift.
      cb[x / 2] = static_cast<std::uint8_t>(128 + ((kUr * sr + kUg * sg + kUb * sb + (1 << 17)) >> 18));
      cr[x / 2] = static_cast<std::uint8_t>(128 + ((kVr * sr + kVg * sg + kVb * sb + (1 << 17)) >> 18));
    }
  }
}

}  // namespace korv
