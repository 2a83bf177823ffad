// Icon images from untrusted bytes.
#include "framework/TrayIcon_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korv {
namespace {

// A 766-byte icon file: one 32x32 image of 4 bits per pixel.
std::vector<std::uint8_t> IcoFile() {
  // The parts add up to the size: 22 bytes of directory and entry, 40 of header, 64 of palette,
  // 512 of pixels and 128 of mask make 766. The header gives the height as 64 because it counts
  // pixels and mask together.
  std::vector<std::uint8_t> f(766, 0);
  auto put16 = [&](size_t at, unsigned v) { f[at] = v & 0xFF, f[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](size_t at, unsigned v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  put16(2, 1), put16(4, 1);
  f[6] = 32, f[7] = 32, f[8] = 16;
  put16(10, 1), put16(12, 4), put32(14, 744), put32(18, 22);
  put32(22, 40), put32(26, 32), put32(30, 64), put16(34, 1), put16(36, 4), put32(42, 640);
  return f;
}

TEST(Icons, WellFormedImageGivesAnIcon) {
  auto f = IcoFile();
  HICON icon = IconFromIcoFile(f.data(), f.size(), 32, 32);
  ASSERT_NE(icon, nullptr);
  DestroyIcon(icon);
}

TEST(Icons, MalformedImagesAreRefused) {
  auto base = IcoFile();
  struct Case {
    const char* what;
    size_t size;
    size_t at = 0;  // 0: no byte changed
    std::uint8_t value = 0;
  };
  // In a 400-byte file only 378 bytes follow offset 22, fewer than the 744 announced. Setting byte
  // 15 turns that length into 0x40E8, and setting byte 19 turns the offset into 0x4016, both past
  // the end.
  const Case cases[] = {
      {"truncated directory", 10},
      {"truncated image", 400},
      {"not an icon type", 766, 2, 2},
      {"no images", 766, 4, 0},
      {"image runs past the end", 766, 15, 0x40},  // length 0x40xx
      {"offset past the end", 766, 19, 0x40},
  };
  for (const Case& c : cases) {
    auto f = base;
    if (c.at) f[c.at] = c.value;
    // The vector keeps its 766 bytes; only the size passed shrinks, so the refusal must come from
    // that argument.
    EXPECT_EQ(IconFromIcoFile(f.data(), c.size, 32, 32), nullptr) << c.what;
  }
  EXPECT_EQ(IconFromIcoFile(nullptr, 0, 32, 32), nullptr);
}

}  // namespace
}  // namespace korv
