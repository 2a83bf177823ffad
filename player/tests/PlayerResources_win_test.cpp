// The player image carries its icon and version, so every recording shows
// them in Explorer: a recording is the image with its payload appended.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/FileIo.h"
#include "format/RecordingFile.h"
#include "player/PlayerImage.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

struct Resources {
  bool icon = false;
  std::wstring description;
  int iconsExtracted = 0;
};

// A resource that can't be read keeps its default, so the caller's expectations fail instead of
// this function.
Resources ReadResources(const fs::path& file) {
  Resources r;
  // Loading as a data file maps the resources without running any code of the executable.
  HMODULE m = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return r;
  r.icon = FindResourceW(m, MAKEINTRESOURCEW(1), RT_GROUP_ICON) != nullptr;
  FreeLibrary(m);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::string block(size, '\0');
  if (size && GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
    wchar_t* text = nullptr;
    UINT length = 0;
    // The path names one language and code page block; a description stored under another isn't
    // found.
    if (VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\FileDescription",
                       reinterpret_cast<void**>(&text), &length) && text) {
      // The reported length counts the terminating zero, which is dropped here. The test for zero
      // keeps the subtraction from wrapping around.
      r.description.assign(text, length ? length - 1 : 0);
    }
  }
  // With index -1 and no output arrays, the call returns the number of icons and extracts none.
  r.iconsExtracted = static_cast<int>(ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0));
  return r;
}

TEST(PlayerResources, ImageAndRecordingCarryIconAndVersion) {
  const fs::path dir = fs::temp_directory_path() / L"korv-player-resources";
  fs::create_directories(dir);
  const fs::path image = dir / L"korvplay.exe";
  const fs::path recording = dir / L"录像.exe";
  {
    const auto bytes = PlayerImage();
    WriteWholeFile(image, Bytes(bytes.begin(), bytes.end()), WriteSync::Cache);
    WriteWholeFile(recording, Bytes{}, WriteSync::Cache);  // an empty frame stream
  }
  RecordingTrailer trailer;
  trailer.intervalMs = 100;
  ASSERT_TRUE(BuildRecordingFile(recording, PlayerImageBytes(), trailer));

  for (const fs::path& file : {image, recording}) {
    const Resources r = ReadResources(file);
    EXPECT_TRUE(r.icon) << file;
    EXPECT_EQ(r.iconsExtracted, 1) << file;
    EXPECT_EQ(r.description, L"KorvaneV1.2 recording player") << file;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korv
