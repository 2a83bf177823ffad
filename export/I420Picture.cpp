/*
 * Converts a BGR picture two rows at a time, writing four luma samples and one sample of each
 * chroma plane per 2x2 block in a single pass. The planes are sized first, and the pointers walked
 * through them rely on those sizes. At odd edges a row or column is read twice, so no pixel
 * outside the source is needed.
 */
#include "export/I420Picture.h"

#include <algorithm>

namespace korv {
namespace {

// BT.709 in 16.16 fixed point, with the 219/255 and 224/255 of the limited
// range folded in.
constexpr std::int32_t kYr = 11966, kYg = 40254, kYb = 4064;
// These three sum to zero, as do the V ones, so a grey pixel gives exactly 128.
constexpr std::int32_t kUr = -6597, kUg = -22187, kUb = 28784;
constexpr std::int32_t kVr = 28784, kVg = -26148, kVb = -2636;

std::uint8_t Luma(std::int32_t r, std::int32_t g, std::int32_t b) {
  // 32768 is half of 1 << 16 and rounds to nearest: white gives 16 + 219 = 235, black gives 16.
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
  // Pixel pairs: a lone last column is paired with itself.
  const std::int32_t pairs = p.width / 2;
  const bool oddWidth = p.width & 1;
  for (std::int32_t y = 0; y < out.height; y += 2) {
    const std::uint8_t* r0 = p.Row(std::min(y, p.height - 1));
    // With height 5, the pass at y = 4 reads row 4 for both.
    const std::uint8_t* r1 = p.Row(std::min(y + 1, p.height - 1));
    std::uint8_t* l0 = &out.y[y * w];
    std::uint8_t* l1 = l0 + w;
    std::uint8_t* cb = &out.u[(y / 2) * (w / 2)];
    std::uint8_t* cr = &out.v[(y / 2) * (w / 2)];
    auto pair = [&](const std::uint8_t* a0, const std::uint8_t* b0, const std::uint8_t* a1, const std::uint8_t* b1) {
      *l0++ = Luma(a0[2], a0[1], a0[0]);
      *l0++ = Luma(b0[2], b0[1], b0[0]);
      *l1++ = Luma(a1[2], a1[1], a1[0]);
      *l1++ = Luma(b1[2], b1[1], b1[0]);
      const std::int32_t sb = a0[0] + b0[0] + a1[0] + b1[0];
      const std::int32_t sg = a0[1] + b0[1] + a1[1] + b1[1];
      const std::int32_t sr = a0[2] + b0[2] + a1[2] + b1[2];
      // Sums of four: the averages' extra factor 4 goes into the shift.
      *cb++ = static_cast<std::uint8_t>(128 + ((kUr * sr + kUg * sg + kUb * sb + (1 << 17)) >> 18));
      *cr++ = static_cast<std::uint8_t>(128 + ((kVr * sr + kVg * sg + kVb * sb + (1 << 17)) >> 18));
    };
    for (std::int32_t i = 0; i < pairs; ++i, r0 += 6, r1 += 6) pair(r0, r0 + 3, r1, r1 + 3);
    // The loop has left r0 and r1 on the lone last column.
    if (oddWidth) pair(r0, r0, r1, r1);
  }
}

}  // namespace korv
