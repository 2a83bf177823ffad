#include "framework/Toolbar_win.h"

#include "framework/Scoped_win.h"

namespace korv {

Toolbar::~Toolbar() {
  // The toolbar does not own an image list set with TB_SETIMAGELIST.
  if (hwnd_ && IsWindow(hwnd_)) SendMessageW(hwnd_, TB_SETIMAGELIST, 0, 0);
  if (images_) ImageList_Destroy(images_);
}

bool Toolbar::Create(HWND parent, int controlId, int x, int y, int width, int height, int bitmapResource,
                     int imageWidth, int imageHeight, int imageCount, COLORREF maskColour,
                     std::span<const ToolbarItemSpec> items) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  hwnd_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                          WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER |
                              CCS_NOPARENTALIGN,
                          x, y, width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                          inst, nullptr);
  if (!hwnd_) return false;
  SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);

  images_ = ImageList_Create(imageWidth, imageHeight, ILC_COLOR24 | ILC_MASK, imageCount, 0);
  // The image list keeps a copy of the strip.
  if (ScopedBitmap strip{static_cast<HBITMAP>(
          LoadImageW(inst, MAKEINTRESOURCEW(bitmapResource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))})
    ImageList_AddMasked(images_, strip, maskColour);
  SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  SendMessageW(hwnd_, TB_SETBITMAPSIZE, 0, MAKELPARAM(imageWidth, imageHeight));

  std::vector<TBBUTTON> buttons;
  for (const ToolbarItemSpec& it : items) {
    TBBUTTON b{};
    if (it.id == 0) {
      b.fsStyle = BTNS_SEP;
    } else {
      b.iBitmap = it.image;
      b.idCommand = it.id;
      b.fsState = it.enabled ? TBSTATE_ENABLED : 0;
      b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
      b.iString = reinterpret_cast<INT_PTR>(it.caption);
    }
    buttons.push_back(b);
    items_.push_back({it.id, it.tooltip ? it.tooltip : L""});
  }
  SendMessageW(hwnd_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  return true;
}

bool Toolbar::Create(HWND parent, int controlId, int x, int y, int width, int height, HIMAGELIST images,
                     std::span<const ToolbarItemSpec> items, DWORD extraStyle) {
  images_ = images;
  hwnd_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                          WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER |
                              CCS_NOPARENTALIGN | extraStyle,
                          x, y, width, height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                          GetModuleHandleW(nullptr), nullptr);
  if (!hwnd_) return false;
  SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
  std::vector<TBBUTTON> buttons;
  for (const ToolbarItemSpec& it : items) {
    TBBUTTON b{};
    b.iBitmap = it.image;
    b.idCommand = it.id;
    b.fsState = it.enabled ? TBSTATE_ENABLED : 0;
    b.fsStyle = it.id == 0 ? BTNS_SEP : (it.check ? BTNS_CHECK : BTNS_BUTTON) | BTNS_AUTOSIZE;
    b.iString = reinterpret_cast<INT_PTR>(it.caption);
    buttons.push_back(b);
    items_.push_back({it.id, it.tooltip ? it.tooltip : L""});
  }
  SendMessageW(hwnd_, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  return true;
}

int Toolbar::CommandId(int item) const {
  return item >= 0 && item < ItemCount() ? items_[static_cast<size_t>(item)].id : 0;
}

void Toolbar::SetCaption(int item, const wchar_t* caption, bool relayout) {
  int id = CommandId(item);
  if (!id) return;
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_TEXT;
  bi.pszText = const_cast<wchar_t*>(caption);
  SendMessageW(hwnd_, TB_SETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&bi));
  if (relayout) SendMessageW(hwnd_, TB_AUTOSIZE, 0, 0);
}

std::wstring Toolbar::Caption(int item) const {
  int id = CommandId(item);
  if (!id) return {};
  wchar_t buf[256] = {};
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_TEXT;
  bi.pszText = buf;
  bi.cchText = 255;
  if (SendMessageW(hwnd_, TB_GETBUTTONINFOW, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&bi)) < 0) return {};
  return buf;
}

void Toolbar::Enable(int item, bool enabled) {
  if (int id = CommandId(item)) SendMessageW(hwnd_, TB_ENABLEBUTTON, static_cast<WPARAM>(id), MAKELPARAM(enabled, 0));
}

bool Toolbar::IsEnabled(int item) const {
  int id = CommandId(item);
  return id && SendMessageW(hwnd_, TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
}

void Toolbar::Check(int item, bool checked) {
  if (int id = CommandId(item)) SendMessageW(hwnd_, TB_CHECKBUTTON, static_cast<WPARAM>(id), MAKELPARAM(checked, 0));
}

bool Toolbar::IsChecked(int item) const {
  int id = CommandId(item);
  return id && (SendMessageW(hwnd_, TB_GETSTATE, static_cast<WPARAM>(id), 0) & TBSTATE_CHECKED) != 0;
}

std::wstring Toolbar::Tooltip(int item) const {
  return item >= 0 && item < ItemCount() ? items_[static_cast<size_t>(item)].tooltip : std::wstring();
}

void Toolbar::SetImage(int item, int image) {
  if (int id = CommandId(item)) SendMessageW(hwnd_, TB_CHANGEBITMAP, static_cast<WPARAM>(id), MAKELPARAM(image, 0));
}

void Toolbar::SetTooltip(int item, const wchar_t* tooltip) {
  if (CommandId(item)) items_[static_cast<size_t>(item)].tooltip = tooltip ? tooltip : L"";
}

bool Toolbar::HandleNotify(const NMHDR* hdr) {
  if (!hwnd_ || hdr->code != TTN_GETDISPINFOW) return false;
  // The tooltip window belongs to the toolbar; idFrom is the command id.
  if (GetParent(hdr->hwndFrom) != hwnd_ &&
      reinterpret_cast<HWND>(SendMessageW(hwnd_, TB_GETTOOLTIPS, 0, 0)) != hdr->hwndFrom)
    return false;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(hdr));
  for (const Item& it : items_) {
    if (it.id != 0 && static_cast<UINT_PTR>(it.id) == hdr->idFrom) {
      info->lpszText = const_cast<wchar_t*>(it.tooltip.c_str());
      info->hinst = nullptr;
      return true;
    }
  }
  return false;
}

}  // namespace korv
