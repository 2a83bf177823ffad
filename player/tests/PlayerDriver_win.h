#pragma once
// Builds recordings from known frames and drives the real player process
// from outside, through its windows.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "player/PlayerIds.h"

namespace korv::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
};
using PixelFn = std::function<Rgb(int x, int y)>;

// A raw 24-bit region as the encoder writes it (file header whose size field
// holds the pixel bytes, info header, rows bottom-up).
Bytes RawPayload(int width, int height, const PixelFn& pixel);
// A PNG or JPEG region encoded by GDI+.
Bytes PngPayload(int width, int height, const PixelFn& pixel);
Bytes JpegPayload(int width, int height, const PixelFn& pixel);
PixelFn Solid(Rgb c);

struct Region {
  int x = 0, y = 0;
  Bytes payload;
};
Bytes MakeRecord(const std::vector<Region>& regions);

struct RecordingSpec {
  int width = 0, height = 0;
  int intervalMs = 100;
  std::string titleGbk;
  int durationMs = 0;
  Bytes keyFrame;
  std::vector<Bytes> frames;
};

// A fresh path in the temporary folder.
std::filesystem::path TempExe(const std::wstring& name);
// Writes the raw frame stream and turns it into a recording with the
// embedded player image.
bool WriteRecording(const std::filesystem::path& path, const RecordingSpec& layout);
bool WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 20000);

class PlayerProcess {
 public:
  ~PlayerProcess();
  bool Start(const std::filesystem::path& exe);
  // Waits until the main and the control windows are up.
  bool WaitReady();

  LRESULT Query(player::Query q) const;
  void Menu(player::MenuCommand c) const;
  void Tool(player::ToolCommand c) const;
  // As a click on a check button: the toolbar flips it, then reports it.
  void ClickCheckTool(player::ToolCommand c) const;
  bool ToolChecked(player::ToolCommand c) const;
  std::wstring ToolText(player::ToolCommand c) const;
  std::wstring ControlCaption() const;
  std::wstring MainCaption() const;
  int ControlProgress() const;

  // The message box the process shows, its text; empty when none appears.
  std::wstring WaitMessageBoxText(DWORD timeoutMs = 20000);
  void CloseMessageBoxes();
  bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr);

  // Screen colour at a point of the recording, mapped onto the canvas.
  Rgb CanvasPixel(int frameWidth, int frameHeight, int rx, int ry) const;

  HWND main = nullptr, control = nullptr, toolbar = nullptr, canvas = nullptr, controlBar = nullptr;
  PROCESS_INFORMATION pi{};
  std::filesystem::path exe;  // removed once the process has ended
};

bool Near(Rgb a, Rgb b, int tolerance);
std::string Describe(Rgb c);

}  // namespace korv::test
