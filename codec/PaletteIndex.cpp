#include "codec/PaletteIndex.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "codec/PixelView.h"

namespace korv {
namespace {

// Screen content (text, window frames, flat fills) rarely has more than 256
// colours; as a palette PNG it is a third of the bytes to compress, which
// makes deflate both faster and, with its window covering three times the
// rows, smaller. Decoders give back the same RGB.
class ColourIndex {
 public:
  explicit ColourIndex(IndexedPicture& out) : out_(out) { std::fill(std::begin(keys_), std::end(keys_), kEmpty); }

  // False once a 257th colour turns up.
  bool Index(std::uint32_t key, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& index) {
    std::uint32_t slot = (key * 0x9E3779B1u) >> (32 - kSlotBits);
    while (keys_[slot] != key) {
      if (keys_[slot] == kEmpty) {
        if (out_.count == 256) return false;
        keys_[slot] = key;
        values_[slot] = static_cast<std::uint8_t>(out_.count);
        out_.colours[out_.count++] = PaletteColour{red, green, blue};
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    index = values_[slot];
    return true;
  }

 private:
  static constexpr int kSlotBits = 10;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour
  IndexedPicture& out_;
  std::uint32_t keys_[kSlots];
  std::uint8_t values_[kSlots] = {};
};


std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// The picture's stamp and colour count in locals: stores of indices through
// a byte pointer could change any member, and would make the compiler load
// them again at every pixel.
class Index555 {
 public:
  Index555(IndexedPicture& out, Table555& table) : out_(out), entries_(table.entries) {
    if (++table.stamp == Table555::kStamps) {
      std::fill(std::begin(table.entries), std::end(table.entries), 0u);
      table.stamp = 1;
    }
    stamp_ = table.stamp << 8;
  }
  ~Index555() { out_.count = count_; }

  // False once a 257th colour turns up.
  bool Index(std::uint32_t key, std::uint8_t& index) {
    const std::uint32_t entry = entries_[key];
    if ((entry & ~0xFFu) == stamp_) {
      index = static_cast<std::uint8_t>(entry);
      return true;
    }
    if (count_ == 256) return false;
    entries_[key] = stamp_ | static_cast<std::uint32_t>(count_);
    out_.colours[count_] = PaletteColour{Widen5(key >> 10), Widen5((key >> 5) & 31), Widen5(key & 31)};
    index = static_cast<std::uint8_t>(count_++);
    return true;
  }

 private:
  IndexedPicture& out_;
  std::uint32_t* const entries_;
  std::uint32_t stamp_ = 0;
  int count_ = 0;
};

// Whether the eight 16-bit pixels at `src` all have the colour that `pair`
// holds twice.
bool EightOf555(const std::uint8_t* src, std::uint32_t pair) {
  std::uint32_t w[4];
  std::memcpy(w, src, 16);
  constexpr std::uint32_t kColour = 0x7FFF7FFFu;  // the unused bits left out
  return (((w[0] & kColour) ^ pair) | ((w[1] & kColour) ^ pair) | ((w[2] & kColour) ^ pair) |
          ((w[3] & kColour) ^ pair)) == 0;
}

// The 5-5-5 rows: runs of one colour (the rule on a screen) eight pixels at a
// time; elsewhere each pixel straight through the table, without a branch on
// whether the colour changed, which antialiased text does at nearly every
// pixel.
bool IndexRows555(const PixelView& v, Index555& table, std::uint8_t* dst) {
  std::uint32_t run = 0xFFFFFFFFu;  // no pair of colours: the unused bits are set
  std::uint8_t runIndex = 0;
  for (std::int32_t y = 0; y < v.height; ++y) {
    const std::uint8_t* src = v.Row(y);
    *dst++ = 0;  // filter: none
    std::int32_t x = 0;
    while (x < v.width) {
      while (x + 8 <= v.width && EightOf555(src + 2 * x, run)) {
        std::memset(dst, runIndex, 8);
        dst += 8;
        x += 8;
      }
      if (x == v.width) break;  // the run colour stays that of the row's last pixels
      const std::int32_t end = std::min(v.width, x + 8);
      std::uint32_t key = 0;
      for (; x < end; ++x) {
        key = (src[2 * x] | (src[2 * x + 1] << 8)) & 0x7FFFu;
        std::uint8_t index;
        if (!table.Index(key, index)) return false;
        *dst++ = index;
      }
      run = key * 0x00010001u;
      runIndex = dst[-1];
    }
  }
  return true;
}

// A 24- or 32-bit pixel's colour as a key: 24 bits of blue, green, red (the
// unused byte left out).
template <int kStep>
std::uint32_t KeyAt(const std::uint8_t* src, bool lastOfRow) {
  std::uint32_t key;
  if (kStep == 4 || !lastOfRow) {
    // Four bytes at once; the fourth is the next pixel's or unused.
    std::memcpy(&key, src, 4);
    return key & 0xFFFFFFu;
  }
  return src[0] | (src[1] << 8) | (static_cast<std::uint32_t>(src[2]) << 16);
}

// Whether the four pixels at `src` all have colour `key`.
template <int kStep>
bool FourOf(const std::uint8_t* src, std::uint32_t key) {
  if (kStep == 4) {
    std::uint64_t two[2];
    std::memcpy(two, src, 16);
    const std::uint64_t want = key * 0x0000000100000001ull;
    return (two[0] & 0x00FFFFFF00FFFFFFull) == want && (two[1] & 0x00FFFFFF00FFFFFFull) == want;
  }
  // Twelve bytes of four 24-bit pixels.
  std::uint32_t w[3];
  std::memcpy(w, src, 12);
  return w[0] == (key | (key << 24)) && w[1] == ((key >> 8) | (key << 16)) && w[2] == ((key >> 16) | (key << 8));
}

// The 24- and 32-bit rows (kStep bytes a pixel).
template <int kStep>
bool IndexRows(const PixelView& v, ColourIndex& table, std::uint8_t* dst) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;  // no key; four white 24-bit pixels can look like it
  std::uint32_t last = kNone;
  std::uint8_t lastIndex = 0;
  for (std::int32_t y = 0; y < v.height; ++y) {
    const std::uint8_t* src = v.Row(y);
    *dst++ = 0;  // filter: none
    std::int32_t x = 0;
    while (x < v.width) {
      // Runs of one colour are the rule on a screen: four pixels at a time.
      while (x + 4 <= v.width && last != kNone && FourOf<kStep>(src, last)) {
        std::memset(dst, lastIndex, 4);
        dst += 4;
        src += 4 * kStep;
        x += 4;
      }
      if (x == v.width) break;
      const std::uint32_t key = KeyAt<kStep>(src, x + 1 == v.width);
      if (key != last) {
        const std::uint8_t b = static_cast<std::uint8_t>(key);
        const std::uint8_t g = static_cast<std::uint8_t>(key >> 8);
        const std::uint8_t r = static_cast<std::uint8_t>(key >> 16);
        if (!table.Index(key, r, g, b, lastIndex)) return false;
        last = key;
      }
      *dst++ = lastIndex;
      src += kStep;
      ++x;
    }
  }
  return true;
}

}  // namespace

bool IndexColours(const PixelView& v, Table555& table555, IndexedPicture& out) {
  try {
    // Grown only: a resize to a larger size would first clear the bytes.
    const std::size_t bytes = (static_cast<std::size_t>(v.width) + 1) * static_cast<std::size_t>(v.height);
    if (out.rows.size() < bytes) out.rows.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* dst = out.rows.data();
  if (v.bitsPerPixel == 16) {
    Index555 table(out, table555);
    return IndexRows555(v, table, dst);
  }
  ColourIndex table(out);
  return v.bitsPerPixel == 24 ? IndexRows<3>(v, table, dst) : IndexRows<4>(v, table, dst);
}

void SortPalette(IndexedPicture& p, std::int32_t width, std::int32_t height) {
  auto value = [](const PaletteColour& c) { return (c.red << 16) | (c.green << 8) | c.blue; };
  std::uint8_t order[256];
  for (int i = 0; i < p.count; ++i) order[i] = static_cast<std::uint8_t>(i);
  std::sort(order, order + p.count,
            [&](std::uint8_t a, std::uint8_t b) { return value(p.colours[a]) < value(p.colours[b]); });
  PaletteColour sorted[256];
  std::uint8_t newIndex[256] = {};
  for (int i = 0; i < p.count; ++i) {
    sorted[i] = p.colours[order[i]];
    newIndex[order[i]] = static_cast<std::uint8_t>(i);
  }
  std::copy(sorted, sorted + p.count, p.colours);
  const std::size_t rowBytes = static_cast<std::size_t>(width) + 1;
  for (std::size_t at = 0; at < rowBytes * static_cast<std::size_t>(height); at += rowBytes)
    for (std::size_t x = 1; x < rowBytes; ++x) p.rows[at + x] = newIndex[p.rows[at + x]];
}

int IndexBits(int colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

std::size_t PackRows(std::uint8_t* rows, std::int32_t width, std::int32_t height, int bits) {
  const std::size_t packedBytes = (static_cast<std::size_t>(width) * bits + 7) / 8 + 1;
  if (bits == 8) return packedBytes * static_cast<std::size_t>(height);
  const int perByte = 8 / bits;
  std::uint8_t* to = rows;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* indices = rows + static_cast<std::size_t>(y) * (static_cast<std::size_t>(width) + 1) + 1;
    *to++ = 0;  // filter: none
    for (std::int32_t x = 0; x < width; x += perByte) {
      unsigned byte = 0;
      for (int i = 0; i < perByte; ++i) byte = (byte << bits) | (x + i < width ? indices[x + i] : 0u);
      *to++ = static_cast<std::uint8_t>(byte);
    }
  }
  return packedBytes * static_cast<std::size_t>(height);
}

}  // namespace korv
