// Each program's icon, as Explorer finds it in the file: the first icon
// group holds the picture at 16, 24, 32, 48 and 256 pixels, 32-bit with
// alpha, the 256-pixel one a PNG. A recording shows the player's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "format/RecordingFile.h"
#include "player/PlayerImage.h"
#include "testing/WinePath.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

#pragma pack(push, 2)
struct GroupEntry {  // GRPICONDIRENTRY
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct GroupHeader {  // GRPICONDIR without its entries
  WORD reserved, type, count;
};
#pragma pack(pop)

BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  *reinterpret_cast<LPCWSTR*>(out) = IS_INTRESOURCE(name) ? name : nullptr;
  return FALSE;
}

std::string Bytes(HMODULE m, LPCWSTR name, LPCWSTR type) {
  HRSRC r = FindResourceW(m, name, type);
  HGLOBAL g = r ? LoadResource(m, r) : nullptr;
  const void* p = g ? LockResource(g) : nullptr;
  return p ? std::string(static_cast<const char*>(p), SizeofResource(m, r)) : std::string();
}

std::uint32_t BigEndian(const std::string& s, size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}

// One image of the group as the directory names it, checked against the
// image itself: "48x48 32bpp" for a DIB with transparent and opaque pixels
// and its system icon of that size, "256x256 32bpp PNG" for an RGBA PNG;
// what does not hold is said instead.
std::string Describe(HMODULE m, const GroupEntry& e) {
  const int w = e.width ? e.width : 256, h = e.height ? e.height : 256;
  std::string d = std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(e.bitCount) + "bpp";
  const std::string image = Bytes(m, MAKEINTRESOURCEW(e.id), RT_ICON);
  if (image.size() < 40 || image.size() != e.bytes) return d + " (image missing)";
  if (image.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
    // IHDR: width, height, depth 8, colour type 6 (RGBA).
    const auto side = [&](size_t at) { return static_cast<int>(BigEndian(image, at)); };
    if (side(16) != w || side(20) != h || image[24] != 8 || image[25] != 6)
      return d + " (PNG header differs)";
    return d + " PNG";
  }
  BITMAPINFOHEADER bi{};
  std::memcpy(&bi, image.data(), sizeof bi);
  if (bi.biWidth != w || bi.biHeight != 2 * h || bi.biBitCount != e.bitCount) return d + " (DIB header differs)";
  if (bi.biBitCount == 32) {
    bool clear = false, opaque = false;
    for (int i = 0; i < w * h; ++i) {
      const auto a = static_cast<unsigned char>(image[sizeof bi + 4 * static_cast<size_t>(i) + 3]);
      clear |= a == 0;
      opaque |= a == 255;
    }
    if (!clear || !opaque) return d + " (no alpha)";
  }
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(image.data())),
                                        static_cast<DWORD>(image.size()), TRUE, 0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) return d + " (the system makes no icon of it)";
  ICONINFO info{};
  BITMAP colour{};
  GetIconInfo(icon, &info);
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  if (colour.bmWidth != w || colour.bmHeight != h) return d + " (the system's icon is another size)";
  return d;
}

// The images of the file's first icon group, one per line.
std::string IconListing(const fs::path& file) {
  HMODULE m = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return "cannot be loaded";
  LPCWSTR group = nullptr;
  EnumResourceNamesW(m, RT_GROUP_ICON, FirstName, reinterpret_cast<LONG_PTR>(&group));
  std::string listing = group ? "" : "no icon group";
  const std::string dir = group ? Bytes(m, group, RT_GROUP_ICON) : std::string();
  GroupHeader head{};
  if (dir.size() >= sizeof head) std::memcpy(&head, dir.data(), sizeof head);
  for (int i = 0; i < head.count && sizeof head + (i + 1) * sizeof(GroupEntry) <= dir.size(); ++i) {
    GroupEntry e{};
    std::memcpy(&e, dir.data() + sizeof head + i * sizeof e, sizeof e);
    listing += Describe(m, e) + "\n";
  }
  FreeLibrary(m);
  return listing;
}

TEST(ProgramIcons, EveryProgramAndRecordingHasItsIconAtEverySize) {
  const fs::path dir = fs::temp_directory_path() / L"korv-program-icons";
  fs::create_directories(dir);
  const fs::path recording = dir / L"录像.exe";
  std::ofstream(recording, std::ios::binary);  // an empty frame stream
  RecordingTrailer trailer;
  trailer.intervalMs = 100;
  ASSERT_TRUE(BuildRecordingFile(recording, PlayerImageBytes(), trailer));

  const std::string expected = "16x16 32bpp\n24x24 32bpp\n32x32 32bpp\n48x48 32bpp\n256x256 32bpp PNG\n";
  const struct {
    const char* name;
    fs::path file;
  } programs[] = {
      {"korvane.exe", test::WinePath(KORVANE_EXE)},
      {"korvplay.exe", test::WinePath(KORVPLAY_EXE)},
      {"korvtool.exe", test::WinePath(KORVTOOL_EXE)},
      {"a recording", recording},
  };
  for (const auto& p : programs) {
    const std::string listing = IconListing(p.file);
    std::cout << p.name << ":\n" << listing;
    EXPECT_EQ(listing, expected) << p.name;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korv
