// Menus by id anywhere in the bar.
#include "framework/Menu_win.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace korv {
namespace {

TEST(Menus, ItemsByIdAnywhereInTheBar) {
  // The middle entry becomes a separator and counts among the three items; id 2 starts out
  // disabled.
  const MenuItemSpec a[] = {{1, L"&A.一"}, {0, nullptr}, {2, L"&B.二", false}};
  const MenuItemSpec b[] = {{3, L"&C.三", true, true}};
  const MenuSpec menus[] = {{L"甲", a}, {L"乙", b}};
  HMENU bar = BuildMenuBar(menus);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 3);
  EXPECT_EQ(MenuItemText(bar, 1), L"&A.一");
  EXPECT_FALSE(IsMenuItemEnabled(bar, 2));
  EXPECT_TRUE(IsMenuItemChecked(bar, 3));
  // Longer than the old text, so reading it back must size the buffer from the current length.
  SetMenuItemText(bar, 2, L"&B.改过的较长文字");
  EnableMenuItemById(bar, 2, true);
  CheckMenuItemById(bar, 3, false);
  EXPECT_EQ(MenuItemText(bar, 2), L"&B.改过的较长文字");
  EXPECT_TRUE(IsMenuItemEnabled(bar, 2));
  EXPECT_FALSE(IsMenuItemChecked(bar, 3));
  // No item has id 99: the queries answer with empty text and false.
  EXPECT_EQ(MenuItemText(bar, 99), L"");
  EXPECT_FALSE(IsMenuItemEnabled(bar, 99));
  DestroyMenu(bar);
}

}  // namespace
}  // namespace korv
