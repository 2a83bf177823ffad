// Scroll bar values and requests.
#include "framework/ScrollBar_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "framework/tests/WindowFixture_win.h"

namespace korv {
namespace {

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
  // SetPosition stores the value unclamped; HandleScroll is what limits it to the range.
  bar.SetPosition(-7);
  EXPECT_EQ(bar.maximum(), -7);
  EXPECT_EQ(bar.position(), -7);
  EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);
  // From -7 a line down gives -2, clamped to 0: the position changes, but does not rise above 0.
  EXPECT_FALSE(bar.HandleScroll(SB_LINEDOWN) && bar.position() > 0);
}

}  // namespace
}  // namespace korv
