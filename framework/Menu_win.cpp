/*
 * Turns tables of titles and items into Win32 menus, and reads or changes single items by command
 * id. A bar gets one pop-up per table entry, and once attached the pop-ups are destroyed along
 * with the bar. The item functions hold no state of their own: they ask the menu, which searches
 * its submenus too.
 */
#include "framework/Menu_win.h"

namespace korv {

HMENU BuildMenuBar(std::span<const MenuSpec> menus) {
  HMENU bar = CreateMenu();
  for (const MenuSpec& m : menus) {
    HMENU sub = BuildPopupMenu(m.items);
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), m.title);
  }
  return bar;
}

HMENU BuildPopupMenu(std::span<const MenuItemSpec> items) {
  HMENU menu = CreatePopupMenu();
  for (const MenuItemSpec& it : items) {
    // The null text alone makes a separator; the id and both flags of such an entry are ignored.
    if (!it.text) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (it.enabled ? MF_ENABLED : MF_GRAYED) | (it.checked ? MF_CHECKED : MF_UNCHECKED);
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(it.id), it.text);
  }
  return menu;
}

void SetMenuItemText(HMENU menu, int id, const wchar_t* text) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STRING;
  mi.dwTypeData = const_cast<wchar_t*>(text);
  SetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &mi);
}

std::wstring MenuItemText(HMENU menu, int id) {
  MENUITEMINFOW mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIIM_STRING;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &mi)) return {};
  // The first call reports the length without the terminator, the second needs room for it. For a
  // text of 4 characters, cch goes 4, then 5 as buffer size, and comes back as 4, so resize drops
  // the terminator.
  std::wstring s(mi.cch + 1, L'\0');
  mi.dwTypeData = s.data();
  mi.cch += 1;
  if (!GetMenuItemInfoW(menu, static_cast<UINT>(id), FALSE, &mi)) return {};
  s.resize(mi.cch);
  return s;
}

void EnableMenuItemById(HMENU menu, int id, bool enabled) {
  EnableMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool IsMenuItemEnabled(HMENU menu, int id) {
  UINT s = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  return s != static_cast<UINT>(-1) && !(s & (MF_GRAYED | MF_DISABLED));
}

void CheckMenuItemById(HMENU menu, int id, bool checked) {
  CheckMenuItem(menu, static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool IsMenuItemChecked(HMENU menu, int id) {
  UINT s = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  // An unknown id yields -1, which has all bits set, MF_CHECKED included; without the comparison
  // it would read as checked.
  return s != static_cast<UINT>(-1) && (s & MF_CHECKED);
}

void ShowPopupMenu(HWND owner, HMENU popup, POINT at, UINT alignFlags) {
  SetForegroundWindow(owner);
  TrackPopupMenu(popup, alignFlags | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace korv
