#pragma once
// A toolbar with captions, tooltips of its own and an image list loaded from
// a bitmap strip resource or drawn by the caller. Items are numbered from 0
// in table order, separators included. Places, sizes and pictures are
// designed at 96 DPI and scaled to the parent's DPI, which the toolbar
// follows when the parent is one of our windows.
#include <windows.h>
#include <commctrl.h>

#include <span>
#include <string>
#include <vector>

#include "framework/ScopedImageList_win.h"
#include "framework/Scoped_win.h"
#include "framework/Window_win.h"

namespace korv {

struct ToolbarItemSpec {
  int id;               // command id; 0 for a separator
  int image;            // index into the strip
  const wchar_t* caption;
  const wchar_t* tooltip;
  bool enabled = true;
  bool check = false;   // a check button: a click flips its state
};

class Toolbar : private DpiFollower {
 public:
  Toolbar() = default;
  ~Toolbar();
  Toolbar(const Toolbar&) = delete;
  Toolbar& operator=(const Toolbar&) = delete;

  // The strip holds `imageCount` images of imageWidth x imageHeight side by
  // side; `maskColour` is transparent.
  bool Create(HWND parent, int controlId, int x, int y, int width, int height, int bitmapResource,
              int imageWidth, int imageHeight, int imageCount, COLORREF maskColour,
              std::span<const ToolbarItemSpec> items);
  // A toolbar over pictures the caller drew (for 96 DPI); it owns `images`
  // from here on. `extraStyle` adds to the styles above; the toolbar keeps
  // its own font (scaled from it at another DPI).
  // Every row is a button of its own state, id 0 making it a separator.
  bool Create(HWND parent, int controlId, int x, int y, int width, int height, HIMAGELIST images,
              std::span<const ToolbarItemSpec> items, DWORD extraStyle);
  HWND hwnd() const { return hwnd_; }

  // With relayout the toolbar sizes its buttons to their captions again.
  void SetCaption(int item, const wchar_t* caption, bool relayout = true);
  std::wstring Caption(int item) const;
  void Enable(int item, bool enabled);
  bool IsEnabled(int item) const;
  void Check(int item, bool checked);
  bool IsChecked(int item) const;
  std::wstring Tooltip(int item) const;
  // A button that shows its state: another picture of the strip, another tip.
  void SetImage(int item, int image);
  void SetTooltip(int item, const wchar_t* tooltip);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int CommandId(int item) const;

  // Answers the tooltip request of the toolbar; true when `hdr` was one.
  bool HandleNotify(const NMHDR* hdr);

 private:
  struct Item {
    int id;
    std::wstring tooltip;
  };
  HWND CreateWindowAt(HWND parent, int controlId, DWORD style);
  void ApplyDpi(int dpi) override;
  // The pictures at the toolbar's DPI: the designed ones, or a copy scaled from them.
  void UseImages();

  HWND hwnd_ = nullptr;
  ScopedImageList images_;  // as designed
  ScopedImageList scaled_;  // at dpi_ when it is not the designed DPI
  bool drawn_ = false;           // keeps its own font
  RECT place_{};                 // designed: left, top, width, height
  int imageWidth_ = 0, imageHeight_ = 0;
  int dpi_ = kDesignDpi;
  HFONT ownFont_ = nullptr;  // the toolbar's own, made for fontDpi_
  int fontDpi_ = kDesignDpi;
  ScopedFont scaledFont_;
  std::vector<Item> items_;
};

}  // namespace korv
