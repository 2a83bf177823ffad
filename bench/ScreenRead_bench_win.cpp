// What one way of reading the screen costs this process: a plain BitBlt
// from the desktop DC into a 32-bit section, as one copy or in bands of rows,
// over the whole screen or a part of it. bench/screen_read_bench.sh runs it
// once per way and adds the X server's CPU.
//   ScreenRead_bench.exe WIDTH HEIGHT BAND_ROWS READS [DEPTH]
// BAND_ROWS 0 reads the area in one copy; negative, in bands into a section
// of one band. DEPTH (32 by default) is the
// section's bits per pixel: GDI converts to it. Prints one line:
//   reads N cpu_ms_per_read X wall_ms_per_read Y
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/DibSection_win.h"
#include "framework/Scoped_win.h"

using namespace korv;

namespace {

double CpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& f) {
    return static_cast<double>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

double WallMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: ScreenRead_bench WIDTH HEIGHT BAND_ROWS READS [DEPTH]\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), band = std::atoi(argv[3]), reads = std::atoi(argv[4]);
  const int depth = argc > 5 ? std::atoi(argv[5]) : 32;
  ScopedWindowDC screen(GetDesktopWindow());
  // A negative BAND_ROWS reads bands of that many rows into one small
  // section of a band's size, as the engine's own conversion does.
  const bool small = band < 0;
  const int rows = band > 0 ? band : band < 0 ? -band : h;
  const DibSection to = DibSection::Make(w, small ? rows : h, depth, DibSection::Rows::TopDown, nullptr, 0, screen);
  if (!to) return 1;
  auto readOnce = [&] {
    for (int top = 0; top < h; top += rows)
      BitBlt(to.dc(), 0, small ? 0 : top, w, std::min(rows, h - top), screen, 0, top, SRCCOPY);
    GdiFlush();
  };
  readOnce();  // the first read makes what GDI keeps
  const double c0 = CpuMs(), t0 = WallMs();
  for (int i = 0; i < reads; ++i) readOnce();
  const double c1 = CpuMs(), t1 = WallMs();
  std::printf("reads %d cpu_ms_per_read %.3f wall_ms_per_read %.3f\n", reads, (c1 - c0) / reads, (t1 - t0) / reads);
  return 0;
}
