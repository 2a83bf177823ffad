#include "view/FrameScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Sse2.h"

namespace korv {
namespace {

constexpr int kWeightBits = 14;
constexpr std::int32_t kOne = 1 << kWeightBits;
constexpr std::int32_t kHalf = kOne / 2;
// Bytes readable past the end of a row of the horizontal pass: the vector
// code reads whole 4-byte words and tap pairs.
constexpr std::size_t kRowSlack = 8;
// Destination rows scaled from one band of source rows.
constexpr std::int32_t kBandRows = 64;

double Kernel(ScaleFilter filter, double x) {
  x = std::fabs(x);
  if (filter == ScaleFilter::Bilinear) return x < 1.0 ? 1.0 - x : 0.0;
  constexpr double a = -0.5;
  if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
  if (x < 2.0) return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
  return 0.0;
}

double Support(ScaleFilter filter) { return filter == ScaleFilter::Bicubic ? 2.0 : 1.0; }

inline std::uint8_t Clamp8(std::int32_t sum) {
  const std::int32_t v = sum >> kWeightBits;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The destination entries whose source window meets [lo, hi): the range from
// the first to the last of them.
void Reaching(const std::vector<std::int32_t>& first, const std::vector<std::int32_t>& count, std::int32_t lo,
              std::int32_t hi, std::int32_t& from, std::int32_t& to) {
  const auto n = static_cast<std::int32_t>(first.size());
  from = n;
  to = 0;
  for (std::int32_t d = 0; d < n; ++d) {
    if (first[d] < hi && first[d] + count[d] > lo) {
      from = std::min(from, d);
      to = d + 1;
    }
  }
}

// The two passes, in plain code and with SSE2. Both compute the same sums of
// the same products, so they give the same bytes.

// Destination pixels [from, to) of one row. `src` holds the source row from
// column `origin` on (24-bit, kRowSlack readable bytes past its end); `out`
// receives 3 bytes a pixel.
void HorizontalPlain(const std::uint8_t* src, std::int32_t origin, const std::int32_t* first,
                     const std::int32_t* count, const std::int16_t* weights, std::int32_t taps, std::int32_t from,
                     std::int32_t to, std::uint8_t* out) {
  for (std::int32_t d = from; d < to; ++d, out += 3) {
    const std::int16_t* w = weights + static_cast<std::size_t>(d) * taps;
    const std::uint8_t* p = src + static_cast<std::size_t>(first[d] - origin) * 3;
    std::int32_t b = kHalf, g = kHalf, r = kHalf;
    for (std::int32_t k = 0; k < count[d]; ++k, p += 3) {
      b += w[k] * p[0];
      g += w[k] * p[1];
      r += w[k] * p[2];
    }
    out[0] = Clamp8(b);
    out[1] = Clamp8(g);
    out[2] = Clamp8(r);
  }
}

// One destination row of `len` bytes: the sum over k < n of weights[k] times
// rows[k]. rows[n] must be readable when n is odd (its weight is 0).
void VerticalPlain(const std::uint8_t* const* rows, const std::int16_t* weights, std::int32_t n, std::size_t len,
                   std::size_t from, std::uint8_t* out) {
  for (std::size_t i = from; i < len; ++i) {
    std::int32_t s = kHalf;
    for (std::int32_t k = 0; k < n; ++k) s += weights[k] * rows[k][i];
    out[i] = Clamp8(s);
  }
}

#ifdef KORV_SSE2
inline std::int32_t Load32(const void* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Two source rows at once (they share the weights); both may be the same row
// with the same output. Tap pairs: the bytes of two pixels interleaved,
// widened to 16 bits and multiplied-added with the pair of weights (pmaddwd)
// into one 32-bit sum per channel.
KORV_SSE2_CODE void HorizontalSse2(const std::uint8_t* src0, const std::uint8_t* src1, std::int32_t origin,
                                   const std::int32_t* first, const std::int32_t* count,
                                   const std::int16_t* weights, std::int32_t taps, std::int32_t from,
                                   std::int32_t to, std::uint8_t* out0, std::uint8_t* out1) {
  const __m128i zero = _mm_setzero_si128();
  for (std::int32_t d = from; d < to; ++d, out0 += 3, out1 += 3) {
    const std::int16_t* w = weights + static_cast<std::size_t>(d) * taps;
    const std::size_t offset = static_cast<std::size_t>(first[d] - origin) * 3;
    const std::uint8_t* p = src0 + offset;
    const std::uint8_t* q = src1 + offset;
    __m128i sum0 = _mm_set1_epi32(kHalf), sum1 = sum0;
    for (std::int32_t k = 0; k < count[d]; k += 2, p += 6, q += 6) {
      const __m128i pairWeights = _mm_set1_epi32(Load32(w + k));
      const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(Load32(p)), _mm_cvtsi32_si128(Load32(p + 3)));
      const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(Load32(q)), _mm_cvtsi32_si128(Load32(q + 3)));
      sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi8(a, zero), pairWeights));
      sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpacklo_epi8(b, zero), pairWeights));
    }
    __m128i both = _mm_packs_epi32(_mm_srai_epi32(sum0, kWeightBits), _mm_srai_epi32(sum1, kWeightBits));
    both = _mm_packus_epi16(both, both);
    const std::int32_t bgr0 = _mm_cvtsi128_si32(both), bgr1 = _mm_cvtsi128_si32(_mm_srli_si128(both, 4));
    std::memcpy(out0, &bgr0, 3);
    std::memcpy(out1, &bgr1, 3);
  }
}

KORV_SSE2_CODE void VerticalSse2(const std::uint8_t* const* rows, const std::int16_t* weights, std::int32_t n,
                                 std::size_t len, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i s0 = _mm_set1_epi32(kHalf), s1 = s0, s2 = s0, s3 = s0;
    for (std::int32_t k = 0; k < n; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
      const __m128i w = _mm_set1_epi32(Load32(weights + k));
      const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    const __m128i first8 = _mm_packs_epi32(_mm_srai_epi32(s0, kWeightBits), _mm_srai_epi32(s1, kWeightBits));
    const __m128i last8 = _mm_packs_epi32(_mm_srai_epi32(s2, kWeightBits), _mm_srai_epi32(s3, kWeightBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first8, last8));
  }
  VerticalPlain(rows, weights, n, len, i, out);
}

#endif

}  // namespace

ScaleFilter FilterForInterpolationMode(std::int32_t mode) {
  switch (mode) {
    case 5:
      return ScaleFilter::Nearest;
    case 0:
    case 1:
    case 3:
    case 6:
      return ScaleFilter::Bilinear;
    default:
      return ScaleFilter::Bicubic;
  }
}

FrameScaler::FrameScaler(bool vectorCode) : vectorCode_(vectorCode && HaveSse2()) {}

void FrameScaler::BuildAxis(Axis& axis, std::int32_t in, std::int32_t out, ScaleFilter filter) {
  const double scale = static_cast<double>(in) / out;  // source pixels per destination pixel
  axis.first.assign(out, 0);
  axis.count.assign(out, 1);
  if (filter == ScaleFilter::Nearest) {
    axis.taps = 2;
    axis.weights.assign(static_cast<std::size_t>(out) * axis.taps, 0);
    for (std::int32_t d = 0; d < out; ++d) {
      axis.first[d] = std::min(static_cast<std::int32_t>((d + 0.5) * scale), in - 1);
      axis.weights[static_cast<std::size_t>(d) * axis.taps] = kOne;
    }
  } else {
    const double widen = std::max(scale, 1.0);
    const double support = Support(filter) * widen;
    // Room for the whole window, and an even count for the tap pairs.
    axis.taps = static_cast<std::int32_t>(std::ceil(support)) * 2 + 2;
    axis.weights.assign(static_cast<std::size_t>(out) * axis.taps, 0);
    std::vector<double> w(axis.taps);
    std::vector<std::int32_t> q(axis.taps);
    for (std::int32_t d = 0; d < out; ++d) {
      const double center = (d + 0.5) * scale;
      std::int32_t lo = std::max(static_cast<std::int32_t>(std::floor(center - support + 0.5)), 0);
      const std::int32_t hi = std::min(static_cast<std::int32_t>(std::floor(center + support + 0.5)), in);
      std::int32_t n = std::min(hi - lo, axis.taps);
      double total = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        w[i] = Kernel(filter, (lo + i + 0.5 - center) / widen);
        total += w[i];
      }
      if (!(total > 0)) {  // a window without weight (not met with these kernels): the nearest pixel
        n = 1;
        lo = std::min(static_cast<std::int32_t>(center), in - 1);
        w[0] = total = 1;
      }
      std::int32_t sum = 0, biggest = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        q[i] = static_cast<std::int32_t>(std::lround(w[i] / total * kOne));
        sum += q[i];
        if (q[i] > q[biggest]) biggest = i;
      }
      // Weights that sum to exactly one keep flat areas exactly flat.
      q[biggest] += kOne - sum;
      std::int32_t skip = 0;
      while (skip < n - 1 && q[skip] == 0) ++skip;
      while (n > skip + 1 && q[n - 1] == 0) --n;
      std::int16_t* slots = &axis.weights[static_cast<std::size_t>(d) * axis.taps];
      for (std::int32_t i = skip; i < n; ++i) slots[i - skip] = static_cast<std::int16_t>(q[i]);
      axis.first[d] = lo + skip;
      axis.count[d] = n - skip;
    }
  }
  axis.identity = in == out;
  for (std::int32_t d = 0; d < out && axis.identity; ++d)
    axis.identity = axis.first[d] == d && axis.count[d] == 1 &&
                    axis.weights[static_cast<std::size_t>(d) * axis.taps] == kOne;
}

void FrameScaler::Configure(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t dstWidth,
                            std::int32_t dstHeight, ScaleFilter filter) {
  if (srcWidth == srcWidth_ && srcHeight == srcHeight_ && dstWidth == dstWidth_ && dstHeight == dstHeight_ &&
      filter == filter_)
    return;
  srcWidth_ = srcHeight_ = dstWidth_ = dstHeight_ = 0;
  BuildAxis(columns_, srcWidth, dstWidth, filter);
  BuildAxis(rows_, srcHeight, dstHeight, filter);
  srcWidth_ = srcWidth;
  srcHeight_ = srcHeight;
  dstWidth_ = dstWidth;
  dstHeight_ = dstHeight;
  filter_ = filter;
}

// Source rows [sy0, sy1) scaled to destination columns [dx0, dx1), into band_.
void FrameScaler::ScaleRows(const BgrSurface& src, std::int32_t sy0, std::int32_t sy1, std::int32_t dx0,
                            std::int32_t dx1) {
  const std::size_t rowBytes = static_cast<std::size_t>(dx1 - dx0) * 3;
  auto bandRow = [&](std::int32_t sy) { return band_.data() + static_cast<std::size_t>(sy - sy0) * rowBytes; };
  if (columns_.identity) {
    for (std::int32_t sy = sy0; sy < sy1; ++sy)
      std::memcpy(bandRow(sy), src.Row(sy) + static_cast<std::size_t>(dx0) * 3, rowBytes);
    return;
  }
  // The source columns these destination columns read, copied with slack:
  // the vector code reads a little past the last pixel.
  std::int32_t sx0 = srcWidth_, sx1 = 0;
  for (std::int32_t dx = dx0; dx < dx1; ++dx) {
    sx0 = std::min(sx0, columns_.first[dx]);
    sx1 = std::max(sx1, columns_.first[dx] + columns_.count[dx]);
  }
  const std::size_t srcBytes = static_cast<std::size_t>(sx1 - sx0) * 3;
  sourceRows_[0].resize(srcBytes + kRowSlack);
  sourceRows_[1].resize(srcBytes + kRowSlack);
  auto copy = [&](std::int32_t sy, std::vector<std::uint8_t>& to) {
    std::memcpy(to.data(), src.Row(sy) + static_cast<std::size_t>(sx0) * 3, srcBytes);
    return to.data();
  };
  const Axis& c = columns_;
  for (std::int32_t sy = sy0; sy < sy1;) {
#ifdef KORV_SSE2
    if (vectorCode_) {
      const std::int32_t next = std::min(sy + 1, sy1 - 1);
      const std::uint8_t* a = copy(sy, sourceRows_[0]);
      const std::uint8_t* b = next == sy ? a : copy(next, sourceRows_[1]);
      HorizontalSse2(a, b, sx0, c.first.data(), c.count.data(), c.weights.data(), c.taps, dx0, dx1, bandRow(sy),
                     bandRow(next));
      sy = next + 1;
      continue;
    }
#endif
    HorizontalPlain(copy(sy, sourceRows_[0]), sx0, c.first.data(), c.count.data(), c.weights.data(), c.taps, dx0, dx1,
                    bandRow(sy));
    ++sy;
  }
}

// Destination rows [dy0, dy1) from band_, which starts at source row sy0.
void FrameScaler::ScaleColumns(const BgrSurface& dst, std::int32_t sy0, std::int32_t dy0, std::int32_t dy1,
                               std::int32_t dx0, std::int32_t dx1) {
  const std::size_t rowBytes = static_cast<std::size_t>(dx1 - dx0) * 3;
  const std::int32_t taps = rows_.taps;
  rowPointers_.resize(taps + 1);
  for (std::int32_t dy = dy0; dy < dy1; ++dy) {
    std::uint8_t* out = dst.Row(dy) + static_cast<std::size_t>(dx0) * 3;
    const std::uint8_t* band = band_.data() + static_cast<std::size_t>(rows_.first[dy] - sy0) * rowBytes;
    const std::int16_t* w = &rows_.weights[static_cast<std::size_t>(dy) * taps];
    const std::int32_t n = rows_.count[dy];
    if (n == 1 && w[0] == kOne) {
      std::memcpy(out, band, rowBytes);
      continue;
    }
    for (std::int32_t k = 0; k < n; ++k) rowPointers_[k] = band + k * rowBytes;
    rowPointers_[n] = rowPointers_[n - 1];  // the partner of an odd last tap, weight 0
#ifdef KORV_SSE2
    if (vectorCode_) {
      VerticalSse2(rowPointers_.data(), w, n, rowBytes, out);
      continue;
    }
#endif
    VerticalPlain(rowPointers_.data(), w, n, rowBytes, 0, out);
  }
}

PixelRect FrameScaler::Update(const BgrSurface& src, const BgrSurface& dst, PixelRect changed) {
  if (srcWidth_ == 0 || src.width != srcWidth_ || src.height != srcHeight_ || dst.width != dstWidth_ ||
      dst.height != dstHeight_ || !src.top || !dst.top)
    return {};
  changed.left = std::max(changed.left, 0);
  changed.top = std::max(changed.top, 0);
  changed.right = std::min(changed.right, srcWidth_);
  changed.bottom = std::min(changed.bottom, srcHeight_);
  if (changed.Empty()) return {};
  PixelRect out;
  Reaching(columns_.first, columns_.count, changed.left, changed.right, out.left, out.right);
  Reaching(rows_.first, rows_.count, changed.top, changed.bottom, out.top, out.bottom);
  if (out.Empty()) return {};
  // In bands of destination rows, so that the horizontally scaled rows stay
  // small and in cache; each band reads the source rows its destination rows
  // need: the changed area and a margin of its real neighbours.
  const std::size_t rowBytes = static_cast<std::size_t>(out.right - out.left) * 3;
  for (std::int32_t top = out.top; top < out.bottom; top += kBandRows) {
    const std::int32_t bottom = std::min(top + kBandRows, out.bottom);
    std::int32_t sy0 = srcHeight_, sy1 = 0;
    for (std::int32_t dy = top; dy < bottom; ++dy) {
      sy0 = std::min(sy0, rows_.first[dy]);
      sy1 = std::max(sy1, rows_.first[dy] + rows_.count[dy]);
    }
    band_.resize(rowBytes * static_cast<std::size_t>(sy1 - sy0));
    ScaleRows(src, sy0, sy1, out.left, out.right);
    ScaleColumns(dst, sy0, top, bottom, out.left, out.right);
  }
  return out;
}

}  // namespace korv
