/*
 * Builds each colour table on first use and returns the same object from then on. Colours are
 * listed as red, green, blue, and Put alone turns them into the stored order with its zero fourth
 * byte. PaletteForDepth hands out pointers to these shared tables, which stay valid until static
 * objects are destroyed at exit.
 */
#include "format/Palettes.h"

namespace korv {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

void Put(Bytes& table, Rgb c) {
  table.push_back(c.b);
  table.push_back(c.g);
  table.push_back(c.r);
  table.push_back(0);
}

Bytes Make2() {
  Bytes t;
  Put(t, {0, 0, 0});
  Put(t, {255, 255, 255});
  return t;
}

Bytes Make16() {
  static constexpr Rgb kEntries[16] = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  Bytes t;
  for (const Rgb& c : kEntries) Put(t, c);
  return t;
}

Bytes Make256() {
  // The system colours sit at both ends, over the 3-3-2 cube.
  static constexpr Rgb kLow[9] = {{128, 0, 0},   {0, 128, 0},     {128, 128, 0},
                                  {0, 0, 128},   {128, 0, 128},   {0, 128, 128},
                                  {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
  static constexpr Rgb kHigh[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                    {0, 255, 255},   {255, 255, 255}};
  Bytes t;
  for (int i = 0; i < 256; ++i) {
    // The low three bits give red, the next three green and the top two blue: 83 = 64 + 8 * 2 + 3
    // gives red 96, green 64, blue 64.
    Rgb c{static_cast<std::uint8_t>(32 * (i & 7)), static_cast<std::uint8_t>(32 * ((i >> 3) & 7)),
          static_cast<std::uint8_t>(64 * (i >> 6))};
    // Replaces cube colours at 1 to 9 and 246 to 255; index 0 keeps the cube's black.
    if (i >= 1 && i <= 9) c = kLow[i - 1];
    if (i >= 246) c = kHigh[i - 246];
    Put(t, c);
  }
  return t;
}

}  // namespace

const Bytes& Palette2() {
  static const Bytes t = Make2();
  return t;
}
const Bytes& Palette16() {
  static const Bytes t = Make16();
  return t;
}
const Bytes& Palette256() {
  static const Bytes t = Make256();
  return t;
}

const Bytes* PaletteForDepth(int bitDepth) {
  switch (bitDepth) {
    case 1: return &Palette2();
    case 4: return &Palette16();
    case 8: return &Palette256();
    default: return nullptr;
  }
}

}  // namespace korv
