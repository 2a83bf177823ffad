#pragma once
// A picture of the screen, kept or compared after the fact, and its BMP file
// (for looking at a failed comparison).
#include <cstdint>
#include <filesystem>
#include <vector>

namespace korv::test {

// Top-down, 0x00RRGGBB.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A 24-bit bottom-up BMP file.
bool WriteBmp(const std::filesystem::path& path, const ScreenPicture& p);
bool ReadBmp(const std::filesystem::path& path, ScreenPicture& out);

}  // namespace korv::test
