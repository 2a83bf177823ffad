#pragma once
// The scroll workload's page: a tall picture of text lines and coloured rows
// made from a fixed seed, so that the workload that shows it and the checker
// that looks for it in recorded frames make the same pixels.
#include <cstdint>
#include <vector>

namespace korv::bench {

// Where the workload's window sits and how it scrolls.
struct ScrollLayout {
  int x = 60, y = 80;            // window, screen pixels
  int width = 1000, height = 880;
  int step = 7;                  // pixels per scroll
  int periodMs = 20;             // between scrolls
  int pointerX = 700, pointerY = 500;  // where the pointer is put, screen pixels
  std::uint32_t seed = 0x5C0111u;

  int Steps(int seconds) const { return seconds * 1000 / periodMs; }
  int PageHeight(int seconds) const { return height + Steps(seconds) * step; }
};

// width x height pixels, 0x00RRGGBB, rows from the top.
std::vector<std::uint32_t> MakeScrollPage(int width, int height, std::uint32_t seed);

}  // namespace korv::bench
