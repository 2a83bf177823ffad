#pragma once
// Menu bars and pop-up menus built from tables; items addressed by command id.
#include <windows.h>

#include <span>
#include <string>

namespace korv {

struct MenuItemSpec {
  int id;              // 0 with a null text: a separator
  const wchar_t* text;
  bool enabled = true;
  bool checked = false;
};

struct MenuSpec {
  const wchar_t* title;
  std::span<const MenuItemSpec> items;
};

// A menu bar with one drop-down per layout; the caller attaches it to a window
// (which then owns it).
HMENU BuildMenuBar(std::span<const MenuSpec> menus);
// A pop-up menu of these items, owned by the caller.
HMENU BuildPopupMenu(std::span<const MenuItemSpec> items);

// These find the item by command id anywhere below `menu`.
void SetMenuItemText(HMENU menu, int id, const wchar_t* text);
std::wstring MenuItemText(HMENU menu, int id);
void EnableMenuItemById(HMENU menu, int id, bool enabled);
bool IsMenuItemEnabled(HMENU menu, int id);
void CheckMenuItemById(HMENU menu, int id, bool checked);
bool IsMenuItemChecked(HMENU menu, int id);

// Shows `popup` at a screen point on behalf of `owner`; the chosen command
// arrives as WM_COMMAND. The owner is brought to the foreground first and
// an empty message is posted afterwards, so that a click elsewhere closes
// the menu (needed for menus of notification-area icons).
void ShowPopupMenu(HWND owner, HMENU popup, POINT at, UINT alignFlags);

}  // namespace korv
