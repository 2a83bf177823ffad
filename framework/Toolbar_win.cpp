#include "framework/Toolbar_win.h"

#include <utility>

#include "framework/Dpi_win.h"
#include "framework/ImageList_win.h"

namespace korv {

Toolbar::~Toolbar() {
  // The toolbar does not own an image list set with TB_SETIMAGELIST.
  if (hwnd_ && IsWindow(hwnd_)) SendMessageW(hwnd_, TB_SETIMAGELIST, 0, 0);
}

// place_ must be set before the call, since the control is made at its scaled place. The CCS_
// styles stop the control from sizing or aligning itself, which leaves place_ in charge.
HWND Toolbar::CreateWindowAt(HWND parent, int controlId, DWORD style) {
  dpi_ = DpiOf(parent);
  auto scale = [this](LONG v) { return ScaleForDpi(v, dpi_); };
  hwnd_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                          WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE | CCS_NODIVIDER |
                              CCS_NOPARENTALIGN | style,
                          scale(place_.left), scale(place_.top), scale(place_.right), scale(place_.bottom), parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr),
                          nullptr);
  if (!hwnd_) return nullptr;
  // Following starts once the control exists, so a failed creation registers no follower.
  Follow(parent);
  // The control has to know the size of TBBUTTON before the first button is added.
  SendMessageW(hwnd_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  return hwnd_;
}

void Toolbar::UseImages() {
  HIMAGELIST use = images_;
  scaled_.reset();
  if (dpi_ != kDesignDpi && images_) {
    scaled_.reset(ScaleImageList(images_, ScaleForDpi(imageWidth_, dpi_), ScaleForDpi(imageHeight_, dpi_)));
    if (scaled_) use = scaled_;
  }
  SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(use));
  int w = imageWidth_, h = imageHeight_;
  if (use) ImageList_GetIconSize(use, &w, &h);
  SendMessageW(hwnd_, TB_SETBITMAPSIZE, 0, MAKELPARAM(w, h));
}

// Called by the followed window when its DPI changes, and by the second Create when the control's
// font does not fit yet. Pictures and font go in before TB_AUTOSIZE, which measures the buttons
// with them.
void Toolbar::ApplyDpi(int dpi) {
  if (!hwnd_) return;
  dpi_ = dpi;
  UseImages();
  HFONT font = GuiFont(dpi);
  if (drawn_) {
    font = ownFont_;
    scaledFont_.reset();
    // The scaled font is derived from ownFont_ each time, so rounding does not accumulate: a
    // height of -12 made for 96 DPI becomes -18 at 144. If the font cannot be read or created,
    // ownFont_ itself stays in use.
    LOGFONTW lf{};
    if (dpi != fontDpi_ && ownFont_ && GetObjectW(ownFont_, sizeof lf, &lf)) {
      lf.lfHeight = MulDivRound(lf.lfHeight, dpi, fontDpi_);
      lf.lfWidth = MulDivRound(lf.lfWidth, dpi, fontDpi_);
      scaledFont_.reset(CreateFontIndirectW(&lf));
      if (scaledFont_) font = scaledFont_.get();
    }
  }
  // FALSE asks for no repaint here; InvalidateRect below repaints once everything is in place.
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetWindowPos(hwnd_, nullptr, ScaleForDpi(place_.left, dpi), ScaleForDpi(place_.top, dpi),
               ScaleForDpi(place_.right, dpi), ScaleForDpi(place_.bottom, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(hwnd_, TB_AUTOSIZE, 0, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

bool Toolbar::Create(HWND parent, int controlId, int x, int y, int width, int height, int bitmapResource,
                     int imageWidth, int imageHeight, int imageCount, COLORREF maskColour,
                     std::span<const ToolbarItemSpec> items) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  place_ = {x, y, width, height};
  if (!CreateWindowAt(parent, controlId, 0)) return false;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont(dpi_)), FALSE);

  imageWidth_ = imageWidth;
  imageHeight_ = imageHeight;
  images_.reset(ImageList_Create(imageWidth, imageHeight, ILC_COLOR24 | ILC_MASK, imageCount, 0));
  // The image list keeps a copy of the strip.
  if (ScopedBitmap strip{static_cast<HBITMAP>(
          LoadImageW(inst, MAKEINTRESOURCEW(bitmapResource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))})
    ImageList_AddMasked(images_, strip, maskColour);
  UseImages();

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
  images_.reset(images);
  drawn_ = true;
  place_ = {x, y, width, height};
  if (images) ImageList_GetIconSize(images, &imageWidth_, &imageHeight_);
  if (!CreateWindowAt(parent, controlId, extraStyle)) return false;
  ownFont_ = reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  fontDpi_ = SystemDpi();
  if (dpi_ != kDesignDpi) {
    UseImages();
  } else {
    SendMessageW(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_.get()));
  }
  if (dpi_ != fontDpi_) ApplyDpi(dpi_);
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

// Gives 0 for a separator and for an index out of range alike, and callers take 0 as nothing to
// act on. With the ids 10, 0, 20, item 2 gives 20 while items 1 and 3 give 0.
int Toolbar::CommandId(int item) const {
  return item >= 0 && item < ItemCount() ? items_[static_cast<size_t>(item)].id : 0;
}

void Toolbar::SetCaption(int item, const wchar_t* caption, bool relayout) {
  int id = CommandId(item);
  if (!id) return;
  TBBUTTONINFOW bi{};
  bi.cbSize = sizeof bi;
  // The mask limits the change to the text; the button's image, state and style stay.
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
  // One less than the buffer, so the last zero of buf remains as terminator; a longer caption
  // comes back cut.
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

// Checks both that the notification asks for a tip text and that it comes from this toolbar's
// tooltip window, so a parent can offer each notification to several toolbars in turn.
bool Toolbar::HandleNotify(const NMHDR* hdr) {
  if (!hwnd_ || hdr->code != TTN_GETDISPINFOW) return false;
  // The tooltip window belongs to the toolbar; idFrom is the command id.
  if (GetParent(hdr->hwndFrom) != hwnd_ &&
      reinterpret_cast<HWND>(SendMessageW(hwnd_, TB_GETTOOLTIPS, 0, 0)) != hdr->hwndFrom)
    return false;
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(hdr));
  for (const Item& it : items_) {
    if (it.id != 0 && static_cast<UINT_PTR>(it.id) == hdr->idFrom) {
      // The tooltip window gets a pointer into items_, not a copy, so the text must stay unchanged
      // while the tip uses it. A null hinst marks it as text rather than a string resource.
      info->lpszText = const_cast<wchar_t*>(it.tooltip.c_str());
      info->hinst = nullptr;
      return true;
    }
  }
  return false;
}

}  // namespace korv
