#pragma once
// The real player run on a recording and driven from outside, through its
// windows, as a user's clicks reach them.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/Process_win.h"
#include "testing/Rgb.h"

namespace korv::test {

// How the driver finds and talks to the player: the values of
// player/PlayerIds.h, handed in because this library sits below the player.
struct PlayerWindows {
  const wchar_t* mainClass;
  const wchar_t* controlClass;
  int canvasId;
  int controlBarId;
  unsigned queryMessage;
  std::uint16_t exitCommand;
};

class PlayerProcess {
 public:
  explicit PlayerProcess(const PlayerWindows& ids) : ids_(ids) {}
  // Asks a player still running to exit, then ends it; removes the file.
  ~PlayerProcess();
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  bool Start(const std::filesystem::path& exe);
  // Waits until the main and the control windows are up.
  bool WaitReady();

  // The answer of the main window to a query (a player::Query); -1 when it
  // does not answer.
  template <class Q>
  LRESULT Query(Q q) const {
    return QueryValue(static_cast<WPARAM>(q));
  }
  void Menu(std::uint16_t command) const;
  void Tool(std::uint16_t command) const;
  // As a click on a check button: the toolbar flips it, then reports it.
  void ClickCheckTool(std::uint16_t command) const;
  bool ToolChecked(std::uint16_t command) const;
  std::wstring ToolText(std::uint16_t command) const;
  int ToolImage(std::uint16_t command) const;
  std::wstring ToolTip(std::uint16_t command) const;
  // A key pressed in one of the player's windows (the main window unless
  // told); returns once the window has handled it.
  void Key(WORD vk, HWND window = nullptr) const;
  // A click `fraction` of the way along the control window's bar.
  void ClickBar(double fraction) const;
  std::wstring ControlCaption() const;
  std::wstring MainCaption() const;
  int ControlProgress() const;

  // The message box the process shows, its text; empty when none appears.
  std::wstring WaitMessageBoxText(DWORD timeoutMs = 20000);
  void CloseMessageBoxes();
  bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr) const { return process.WaitExit(timeoutMs, code); }

  // Screen colour at a point of the recording, mapped onto the canvas.
  Rgb CanvasPixel(int frameWidth, int frameHeight, int rx, int ry) const;

  Process process;
  HWND main = nullptr, control = nullptr, toolbar = nullptr, canvas = nullptr, controlBar = nullptr;
  std::filesystem::path exe;

 private:
  LRESULT QueryValue(WPARAM query) const;
  PlayerWindows ids_;
};

}  // namespace korv::test
