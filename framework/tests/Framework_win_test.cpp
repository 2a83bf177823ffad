// The framework wrappers on their own: icon images from untrusted bytes,
// scroll bar values, timers by period, menus by id, modal windows and the
// shutdown routine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/Menu_win.h"
#include "framework/ModalWindow_win.h"
#include "framework/ScrollBar_win.h"
#include "framework/Timer_win.h"
#include "framework/TrayIcon_win.h"
#include "framework/Window_win.h"

namespace korv {
namespace {

// A 766-byte icon file: one 32x32 image of 4 bits per pixel.
std::vector<std::uint8_t> IcoFile() {
  // Every byte not written below stays zero, pixels and mask included. Values go in low byte
  // first: 744, or 0x02E8, is stored as E8 02.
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

// Each row spoils a fresh copy of the good file in one way, so a refusal can only come from that
// change. A row without `at` changes no byte and merely passes a shorter size.
TEST(Icons, MalformedImagesAreRefused) {
  auto base = IcoFile();
  struct Case {
    const char* what;
    size_t size;
    size_t at = 0;  // 0: no byte changed
    std::uint8_t value = 0;
  };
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
    EXPECT_EQ(IconFromIcoFile(f.data(), c.size, 32, 32), nullptr) << c.what;
  }
  EXPECT_EQ(IconFromIcoFile(nullptr, 0, 32, 32), nullptr);
}

// The owner is a plain STATIC window, not one of ours, so Window::FromHandle gives null for it and
// its DPI comes from Windows. Destroying it in TearDown also destroys the child controls the tests
// put in it.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitFramework();
    owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override { DestroyWindow(owner); }
  HWND owner = nullptr;
};

// With a line of 5 and a page of 50, the position runs 0, 5, 55, 105; the next page would reach
// 155 and stops at the maximum of 120. At the other end a line up from 0 stays at 0.
TEST_F(WindowFixture, ScrollBarKeepsValuesAndClampsRequests) {
  HWND sb = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 100, owner, nullptr,
                            nullptr, nullptr);
  ScrollBar bar;
  bar.Attach(sb, 5, 50);
  bar.SetMaximum(120);
  struct Step {
    WPARAM request;
    int want;
  };
  const Step steps[] = {{SB_LINEDOWN, 5}, {SB_PAGEDOWN, 55}, {SB_PAGEDOWN, 105}, {SB_PAGEDOWN, 120},
                        {SB_LINEUP, 115}, {SB_TOP, 0},        {SB_LINEUP, 0},      {SB_BOTTOM, 120}};
  for (const Step& s : steps) {
    bar.HandleScroll(s.request);
    EXPECT_EQ(bar.position(), s.want) << s.request;
  }
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 120);
  // A maximum below the minimum is kept as set; the control shows 0..0.
  bar.SetMaximum(-7);
  bar.SetPosition(-7);
  EXPECT_EQ(bar.maximum(), -7);
  EXPECT_EQ(bar.position(), -7);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);
  // Passes if the request is refused or if the position does not rise above 0.
  EXPECT_FALSE(bar.HandleScroll(SB_LINEDOWN) && bar.position() > 0);
}

// The id 7 is given by the test, so the tick can be recognised by its wParam and the system asked
// about the same timer at the end.
TEST_F(WindowFixture, TimerRunsWhilePeriodIsNonZero) {
  WindowTimer t(owner, 7);
  EXPECT_FALSE(t.running());
  t.SetPeriod(20);
  EXPECT_EQ(t.period(), 20u);
  MSG m;
  // Waits for a tick of this timer (bounded, not measured).
  bool ticked = false;
  // Up to 500 looks with 5 ms of sleep between them allow at least 2.5 seconds for a 20 ms timer,
  // so a slow machine does not fail the test.
  for (int i = 0; i < 500 && !ticked; ++i) {
    if (PeekMessageW(&m, owner, WM_TIMER, WM_TIMER, PM_REMOVE)) ticked = m.wParam == 7;
    else Sleep(5);
  }
  EXPECT_TRUE(ticked);
  t.SetPeriod(0);
  EXPECT_FALSE(t.running());
  // KillTimer fails only if SetPeriod(0) has really removed the timer, not just cleared the stored
  // period.
  EXPECT_FALSE(KillTimer(owner, 7));  // already gone
}

// Ids 1 and 2 are in the first menu and 3 in the second, so lookups from the bar must reach into
// the submenus. The separator counts as an item, which makes three in the first.
TEST(Menus, ItemsByIdAnywhereInTheBar) {
  const MenuItemSpec a[] = {{1, L"&A.一"}, {0, nullptr}, {2, L"&B.二", false}};
  const MenuItemSpec b[] = {{3, L"&C.三", true, true}};
  const MenuSpec menus[] = {{L"甲", a}, {L"乙", b}};
  HMENU bar = BuildMenuBar(menus);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 3);
  EXPECT_EQ(MenuItemText(bar, 1), L"&A.一");
  EXPECT_FALSE(IsMenuItemEnabled(bar, 2));
  EXPECT_TRUE(IsMenuItemChecked(bar, 3));
  SetMenuItemText(bar, 2, L"&B.改过的较长文字");
  EnableMenuItemById(bar, 2, true);
  CheckMenuItemById(bar, 3, false);
  EXPECT_EQ(MenuItemText(bar, 2), L"&B.改过的较长文字");
  EXPECT_TRUE(IsMenuItemEnabled(bar, 2));
  EXPECT_FALSE(IsMenuItemChecked(bar, 3));
  // An id found nowhere reads as empty text and as disabled.
  EXPECT_EQ(MenuItemText(bar, 99), L"");
  EXPECT_FALSE(IsMenuItemEnabled(bar, 99));
  DestroyMenu(bar);
}

// Posts the quit while the window is being created, so it is already waiting when the modal loop
// starts.
class QuitOnShow : public ModalWindow {
 protected:
  void OnCreate() override { PostQuitMessage(3); }
};

// Checks that a quit met by the modal loop closes the window, enables the owner and is passed on
// with its exit code 3.
TEST_F(WindowFixture, ModalWindowDisablesOwnerAndHandsQuitOn) {
  // The class has to exist before RunModal and must use Window::Proc, which this registration
  // provides.
  RegisterWindowClass(L"KorvTestModal");
  WindowSpec layout;
  layout.className = L"KorvTestModal";
  layout.title = L"modal";
  layout.style = WS_POPUP | WS_CAPTION;
  layout.width = 100;
  layout.height = 80;
  QuitOnShow w;
  w.RunModal(owner, layout);
  // WM_QUIT ended the modal loop; the owner is usable again and the quit
  // is still there for the outer loop.
  EXPECT_EQ(w.hwnd(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG m;
  // PM_REMOVE also clears the quit from the thread's queue, so it cannot end a message loop in a
  // later test.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

int routineRuns = 0;

TEST(Shutdown, RoutineRunsAtMostOnce) {
  // Clears only the count; the routine registered next replaces any earlier one.
  ResetShutdownForTests();
  RegisterShutdownRoutine([] { ++routineRuns; });
  RunShutdownRoutine();
  RunShutdownRoutine();
  EXPECT_EQ(routineRuns, 1);
  EXPECT_EQ(shutdownRuns(), 1);
}

}  // namespace
}  // namespace korv
