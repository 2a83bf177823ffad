#pragma once
// The colours of a picture of at most 256 of them as a palette and one index
// a pixel: screen content (text, window frames, flat fills) rarely has more,
// and as a palette PNG it is a third of the bytes to compress.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korv {

struct PixelView;

struct PaletteColour {
  std::uint8_t red, green, blue;
};

// A picture of at most 256 colours as a palette and one index per pixel,
// in the rows of an unfiltered 8-bit PNG: each starts with its filter byte.
struct IndexedPicture {
  PaletteColour colours[256] = {};
  int count = 0;
  std::vector<std::uint8_t>& rows;  // (1 + width) × height, top row first; may hold more
};

// 5-5-5 colours straight into a table of all 32768; the entries of a
// picture carry its stamp, so the table is not cleared for each one.
struct Table555 {
  static constexpr std::uint32_t kStamps = 1u << 24;
  std::uint32_t stamp = 0;
  std::uint32_t entries[32768] = {};  // stamp << 8 | index
};

// False for more than 256 colours (or no memory for the indices).
bool IndexColours(const PixelView& v, Table555& table555, IndexedPicture& out);
// The palette in colour order, so that the same colours give the same
// palette and the same pixels the same indices from one picture to the next:
// a recording's frame stream is compressed again as a whole, and there the
// small pictures of typed text then repeat each other's bytes.
void SortPalette(IndexedPicture& p, std::int32_t width, std::int32_t height);
// The fewest bits a pixel (1, 2, 4 or 8) that hold `colours` indices.
int IndexBits(int colours);
// The rows of 8-bit indices repacked in place to `bits` per pixel, most
// significant bits first, as PNG rows hold them. Each packed byte lands at or
// before the first index it is made of. The bytes of the packed rows.
std::size_t PackRows(std::uint8_t* rows, std::int32_t width, std::int32_t height, int bits);

}  // namespace korv
