// A deterministic scroll workload on an X display: a window shows the page of
// ScrollPage.h and scrolls it by ScrollLayout::step pixels every periodMs for
// SECONDS, then holds still for HOLD seconds and ends. Each scroll is one
// CopyArea from a pixmap of the whole page, so the screen never shows two
// offsets at once; each comes up to 6 ms early or late. Prints "go" when the
// scrolling starts.
//   ScrollWorkload DISPLAY SECONDS [HOLD]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/scroll/ScrollPage.h"

using korv::bench::ScrollLayout;

namespace {

// The page into a pixmap of the server, in slices that stay well inside one
// request each.
Pixmap UploadPage(Display* d, Window w, int depth, const std::vector<std::uint32_t>& page, int width, int height) {
  Pixmap pm = XCreatePixmap(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<unsigned>(depth));
  GC gc = XCreateGC(d, pm, 0, nullptr);
  Visual* visual = DefaultVisual(d, DefaultScreen(d));
  constexpr int kSlice = 64;
  std::vector<std::uint32_t> slice(static_cast<std::size_t>(width) * kSlice);
  for (int top = 0; top < height; top += kSlice) {
    const int rows = top + kSlice <= height ? kSlice : height - top;
    std::memcpy(slice.data(), page.data() + static_cast<std::size_t>(top) * width, sizeof(std::uint32_t) * width * rows);
    XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(slice.data()),
                                 static_cast<unsigned>(width), static_cast<unsigned>(rows), 32, 0);
    XPutImage(d, pm, gc, image, 0, 0, 0, top, static_cast<unsigned>(width), static_cast<unsigned>(rows));
    image->data = nullptr;  // ours
    XDestroyImage(image);
  }
  XFreeGC(d, gc);
  XSync(d, False);
  return pm;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ScrollWorkload DISPLAY SECONDS [HOLD]\n");
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  const int hold = argc > 3 ? std::atoi(argv[3]) : 5;
  Display* d = XOpenDisplay(argv[1]);
  if (!d || seconds <= 0) {
    std::fprintf(stderr, "ScrollWorkload: cannot open display %s\n", argv[1]);
    return 1;
  }
  const ScrollLayout L;
  const int screen = DefaultScreen(d);
  const int depth = DefaultDepth(d, screen);
  if (depth != 24) {
    std::fprintf(stderr, "ScrollWorkload: needs a 24-bit display\n");
    return 1;
  }
  const int pageHeight = L.PageHeight(seconds);
  const std::vector<std::uint32_t> page = korv::bench::MakeScrollPage(L.width, pageHeight, L.seed);

  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.background_pixmap = None;
  Window w = XCreateWindow(d, RootWindow(d, screen), L.x, L.y, static_cast<unsigned>(L.width), static_cast<unsigned>(L.height), 0,
                           depth, InputOutput, DefaultVisual(d, screen), CWOverrideRedirect | CWBackPixmap, &attrs);
  XStoreName(d, w, "wl_scroll");
  const Pixmap pm = UploadPage(d, w, depth, page, L.width, pageHeight);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSelectInput(d, w, StructureNotifyMask | ExposureMask);
  XMapRaised(d, w);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  XWarpPointer(d, None, RootWindow(d, screen), 0, 0, 0, 0, L.pointerX, L.pointerY);
  XCopyArea(d, pm, w, gc, 0, 0, static_cast<unsigned>(L.width), static_cast<unsigned>(L.height), 0, 0);
  XSync(d, False);

  int offset = 0;
  // Another window shown over ours (the recorder's, before it hides) leaves
  // nothing behind: the page is drawn again.
  auto redrawExposed = [&] {
    bool exposed = false;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      exposed |= e.type == Expose;
    }
    if (exposed) XCopyArea(d, pm, w, gc, 0, offset, static_cast<unsigned>(L.width), static_cast<unsigned>(L.height), 0, 0);
  };
  std::printf("go\n");
  std::fflush(stdout);
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const int steps = L.Steps(seconds);
  // Each scroll a few milliseconds off its time (from a fixed seed): a
  // reader whose own period is a multiple of 20 ms would otherwise always
  // meet the scrolls at the same moment of its read.
  std::uint32_t jitter = L.seed;
  for (int k = 1; k <= steps; ++k) {
    jitter = jitter * 1664525u + 1013904223u;
    const long long us = static_cast<long long>(k) * L.periodMs * 1000 + static_cast<long long>(jitter >> 8) % 12001 - 6000;
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(us));
    offset = k * L.step;
    XCopyArea(d, pm, w, gc, 0, offset, static_cast<unsigned>(L.width), static_cast<unsigned>(L.height), 0, 0);
    XFlush(d);
    redrawExposed();
  }
  XSync(d, False);
  const auto end = Clock::now() + std::chrono::seconds(hold);
  while (Clock::now() < end) {
    redrawExposed();
    std::this_thread::sleep_for(std::chrono::milliseconds(L.periodMs));
  }
  XCloseDisplay(d);
  return 0;
}
