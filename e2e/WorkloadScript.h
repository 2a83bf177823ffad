#pragma once
// The workload's script as a function of time, shared by the workload that
// paints it and the scenario that checks what was recorded. Laid out for a
// 1920x1080 screen. Every change is taller than the recorder's row step, so
// the sampled rows always see it.
#include <cstdint>
#include <string>

namespace korv::e2e {

struct Colour {
  int r, g, b;
};

inline constexpr int kBarCount = 8;
inline constexpr int kBarsBottom = 160;
inline constexpr int kPanelRight = 1200;
inline constexpr int kTextTop = 180;
inline constexpr int kLineStep = 48;
inline constexpr int kFontHeight = 36;
inline constexpr int kMaxLines = 16;
inline constexpr int kGradientTop = kTextTop + kMaxLines * kLineStep + 8;
inline constexpr int kSquareSize = 120;
inline constexpr int kFieldLeft = kPanelRight;
inline constexpr int kFieldRight = 1920;
inline constexpr int kFieldBottom = 1080;

inline Colour BarColour(int i) {
  static constexpr Colour bars[kBarCount] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  return bars[i % kBarCount];
}

inline std::wstring LineText(int i) {
  return L"第" + std::to_wstring(i + 1) + L"行 Korvane 录像测试 ABCDEFGHIJ " + std::to_wstring(1000 + i * 37);
}

struct WorkloadState {
  int lines = 1;
  int squareX = 0, squareY = 0;
  int cursorX = 0, cursorY = 0;
};

// Where everything is `t` ms into a script of `duration` ms; t >= duration is
// the final state.
inline WorkloadState StateAt(std::uint32_t t, std::uint32_t duration) {
  if (duration == 0) duration = 1;
  if (t > duration) t = duration;
  WorkloadState s;
  s.lines = 1 + static_cast<int>(static_cast<std::uint64_t>(t) * (kMaxLines - 1) / duration);
  // The square runs down and back across its field in a zigzag.
  const int spanX = kFieldRight - kFieldLeft - kSquareSize - 80;
  const int spanY = kFieldBottom - kBarsBottom - kSquareSize - 200;
  const std::uint64_t px = static_cast<std::uint64_t>(t) * 3 * spanX / duration;  // three sweeps
  const int sweep = static_cast<int>(px / spanX), within = static_cast<int>(px % spanX);
  s.squareX = kFieldLeft + 40 + (sweep % 2 == 0 ? within : spanX - within);
  if (t == duration) s.squareX = kFieldLeft + 40 + spanX;  // end of the third sweep
  s.squareY = kBarsBottom + 100 + static_cast<int>(static_cast<std::uint64_t>(t) * spanY / duration);
  // The cursor walks around the text panel, then parks in the field's
  // lower right corner, a place the check leaves out.
  const int walk = static_cast<int>(static_cast<std::uint64_t>(t) * 4000 / duration);
  s.cursorX = 100 + walk % 1000;
  s.cursorY = kTextTop + 40 + (walk / 1000) * 180;
  if (t == duration) {
    s.cursorX = kFieldRight - 60;
    s.cursorY = kFieldBottom - 60;
  }
  return s;
}

}  // namespace korv::e2e
