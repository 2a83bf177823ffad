/*
 * Recognises how a region payload was encoded and encodes an edited picture the same way.
 * KindOfPayload reads the signature and, for JPEG, estimates the quality by comparing the sum of
 * the file's luminance table with the sums libjpeg's scaling gives for qualities 1 to 100.
 * EncodeRegion then dispatches on the kind, and EncodeDeltaRegion adds the search for separators
 * that a payload inside a frame stream must not contain. Pixels are handled as three bytes each,
 * blue first.
 */
#include "tools/korvtool/RegionEncoding.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "format/BitmapHeader.h"
#include "format/Palettes.h"
#include "format/Separators.h"

namespace korv::tool {
namespace {

// libjpeg's luminance table for quality 50 (its values' sum is all we compare).
constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Scales the table as libjpeg does, clamping each entry to 1..255. Quality 75 gives scale 50, so
// 16 becomes (16 * 50 + 50) / 100 = 8; quality 100 gives scale 0, so each entry is raised to 1 and
// the sum is 64. Quality must be at least 1 because it is a divisor.
int ScaledSum(int quality) {
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  int sum = 0;
  for (int v : kLuminance) {
    const int q = (v * scale + 50) / 100;
    sum += q < 1 ? 1 : q > 255 ? 255 : q;
  }
  return sum;
}

// The sum of table 0 of the file's first DQT segments; -1 when there is none.
long LuminanceSum(const std::uint8_t* p, std::size_t n) {
  // Skips the two-byte start marker; from here each segment is a marker followed by a big-endian
  // length that counts its own two bytes but not the marker, hence the steps of 2 + length.
  std::size_t at = 2;
  while (at + 4 <= n && p[at] == 0xFF) {
    const std::uint8_t marker = p[at + 1];
    const std::size_t length = static_cast<std::size_t>(p[at + 2]) << 8 | p[at + 3];
    if (marker == 0xDA || length < 2 || at + 2 + length > n) return -1;  // start of scan: no more tables
    if (marker == 0xDB) {
      std::size_t t = at + 4;
      const std::size_t end = at + 2 + length;
      while (t < end) {
        // The high half of this byte selects 16-bit entries, the low half is the table id. An
        // 8-bit table takes 1 + 64 bytes, so a segment holding just one has length 67.
        const bool wide = (p[t] >> 4) != 0;
        const int id = p[t] & 15;
        const std::size_t bytes = wide ? 128 : 64;
        if (t + 1 + bytes > end) return -1;
        if (id == 0) {
          long sum = 0;
          // The file stores entries in zigzag order and kLuminance in row order, which makes no
          // difference to a sum.
          for (std::size_t i = 0; i < 64; ++i) sum += wide ? (p[t + 1 + i * 2] << 8 | p[t + 2 + i * 2]) : p[t + 1 + i];
          return sum;
        }
        t += 1 + bytes;
      }
    }
    at += 2 + length;
  }
  return -1;
}

// The fixed table's entry nearest to a colour, looked up once per colour.
class NearestIndex {
 public:
  // Keeps a reference, so the table must outlive this object.
  explicit NearestIndex(const Bytes& table) : table_(table) {}
  // Remembers just the last colour, so a run of equal pixels costs one search. Distance is the sum
  // of the absolute channel differences; the fourth byte of a table entry is ignored, a tie keeps
  // the lower index, and an empty table gives 0.
  std::uint8_t operator()(const std::uint8_t* bgr) {
    const std::uint32_t key = bgr[0] | bgr[1] << 8 | bgr[2] << 16;
    if (key == lastKey_) return last_;
    int best = 0;
    long bestDistance = LONG_MAX;
    for (std::size_t i = 0; i * 4 < table_.size(); ++i) {
      long d = 0;
      for (int c = 0; c < 3; ++c) d += std::labs(static_cast<long>(table_[i * 4 + c]) - bgr[c]);
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
    lastKey_ = key;
    last_ = static_cast<std::uint8_t>(best);
    return last_;
  }

 private:
  const Bytes& table_;
  // A key has 24 bits, so this value matches no colour and the first call has to search.
  std::uint32_t lastKey_ = 0xFFFFFFFF;
  std::uint8_t last_ = 0;
};

// File header, info header and rows bottom-up, as the recorder's raw kind.
Bytes EncodeRaw(const Picture& p, int bits) {
  const std::int32_t rowBytes = DibRowBytes(p.width, bits);
  const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes) * static_cast<std::uint32_t>(p.height);
  Bytes out = MakeRawFileHeader(imageSize, bits);
  const Bytes info = MakeBitmapInfoHeader(static_cast<std::uint16_t>(bits), p.width, p.height);
  out.insert(out.end(), info.begin(), info.end());
  const std::size_t rows = out.size();
  // The zero fill matters: row padding and the fourth byte of 32-bit pixels are not written later,
  // and the packed depths OR their bits into it.
  out.resize(rows + imageSize, 0);
  static const Bytes kNoTable;
  const Bytes* table = PaletteForDepth(bits);
  NearestIndex nearest(table ? *table : kNoTable);
  for (std::int32_t y = 0; y < p.height; ++y) {
    // With height 3, picture row 0 lands in stored row 2.
    std::uint8_t* row = out.data() + rows + static_cast<std::size_t>(p.height - 1 - y) * rowBytes;
    const std::uint8_t* src = p.Row(y);
    for (std::int32_t x = 0; x < p.width; ++x) {
      const std::uint8_t* c = src + x * 3;
      switch (bits) {
        case 32: std::memcpy(row + x * 4, c, 3); break;
        case 24: std::memcpy(row + x * 3, c, 3); break;
        case 16: {
          // Five bits per channel with blue lowest: pure blue (255, 0, 0) becomes 0x001F, stored
          // low byte first as 1F 00.
          const unsigned v = (c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10;
          row[x * 2] = static_cast<std::uint8_t>(v);
          row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          const unsigned bit = static_cast<unsigned>(x) * bits;
          // The leftmost pixel takes the highest bits. At 4 bits, x = 3 starts at bit 12, which is
          // byte 1 with shift 8 - 4 - 4 = 0, the low half.
          row[bit >> 3] = static_cast<std::uint8_t>(row[bit >> 3] | nearest(c) << (8 - bits - (bit & 7)));
        }
      }
    }
  }
  return out;
}

bool HoldsSeparator(const Bytes& payload) {
  const std::string_view v(reinterpret_cast<const char*>(payload.data()), payload.size());
  return v.find(FrameSeparator()) != std::string_view::npos || v.find(FieldSeparator()) != std::string_view::npos;
}

}  // namespace

RegionKind KindOfPayload(const std::uint8_t* p, std::size_t n) {
  RegionKind kind;
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8) {
    kind.type = RegionKind::Type::Jpeg;
    const int q = EstimateJpegQuality(p, n);
    // Without a usable table the default quality of 90 stays.
    if (q > 0) kind.quality = q;
  } else if (n >= 30 && p[0] == 'B' && p[1] == 'M') {
    const int bits = p[28] | p[29] << 8;
    if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) {
      kind.type = RegionKind::Type::Raw;
      kind.bits = bits;
    }
  }
  return kind;
}

// A tie keeps the lower quality. A table of 64 ones sums to 64 and gives 100.
int EstimateJpegQuality(const std::uint8_t* jpeg, std::size_t size) {
  const long sum = LuminanceSum(jpeg, size);
  if (sum < 0) return 0;
  int best = 0;
  long bestDistance = LONG_MAX;
  for (int q = 1; q <= 100; ++q) {
    const long d = std::labs(ScaledSum(q) - sum);
    if (d < bestDistance) {
      bestDistance = d;
      best = q;
    }
  }
  return best;
}

RegionKind LosslessKind(const RegionKind& kind) {
  if (kind.type != RegionKind::Type::Jpeg) return kind;
  return RegionKind{};
}

Bytes EncodeRegion(const Picture& picture, const RegionKind& kind) {
  Bytes out;
  switch (kind.type) {
    case RegionKind::Type::Png: EncodePng(picture.View(), out); break;
    case RegionKind::Type::Jpeg: EncodeJpeg(picture.View(), kind.quality, out); break;
    case RegionKind::Type::Raw: out = EncodeRaw(picture, kind.bits); break;
  }
  return out;
}

// Tries the wanted kind, then EncodePng, then EncodeRgbPng, since each yields different bytes. If
// the last still holds a separator the result is empty, so callers must treat empty as failure.
Bytes EncodeDeltaRegion(const Picture& picture, const RegionKind& kind) {
  Bytes out = EncodeRegion(picture, kind);
  if (!HoldsSeparator(out)) return out;
  EncodePng(picture.View(), out);
  if (HoldsSeparator(out)) EncodeRgbPng(picture.View(), out);
  return HoldsSeparator(out) ? Bytes() : out;
}

// Clips in 64 bits before narrowing: on a picture 8 wide, left -5 and right 10 become 0 and 8. A
// box that is empty, inverted or wholly outside changes nothing.
void FillBlack(Picture& picture, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, picture.width);
  bottom = std::min<std::int64_t>(bottom, picture.height);
  if (left >= right || top >= bottom) return;
  for (std::int64_t y = top; y < bottom; ++y) {
    std::memset(picture.Row(static_cast<std::int32_t>(y)) + left * 3, 0, static_cast<std::size_t>(right - left) * 3);
    // The alpha plane has one byte per pixel; 255 makes the box opaque, so black shows whatever
    // transparency was there.
    if (!picture.alpha.empty())
      std::memset(picture.alpha.data() + y * picture.width + left, 255, static_cast<std::size_t>(right - left));
  }
}

}  // namespace korv::tool
