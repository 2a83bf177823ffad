#pragma once
// A toolbar with captions under the images, tooltips of its own and an
// image list loaded from a bitmap strip resource. Items are numbered from 0
// in table order, separators included.
#include <windows.h>
#include <commctrl.h>

#include <span>
#include <string>
#include <vector>

namespace korv {

struct ToolbarItemSpec {
  int id;               // command id; 0 for a separator
  int image;            // index into the strip
  const wchar_t* caption;
  const wchar_t* tooltip;
  bool enabled = true;
};

class Toolbar {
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
  HWND hwnd() const { return hwnd_; }

  void SetCaption(int item, const wchar_t* caption);
  std::wstring Caption(int item) const;
  void Enable(int item, bool enabled);
  bool IsEnabled(int item) const;
  std::wstring Tooltip(int item) const;
  int ItemCount() const { return static_cast<int>(items_.size()); }
  int CommandId(int item) const;

  // Answers the tooltip request of the toolbar; true when `hdr` was one.
  bool HandleNotify(const NMHDR* hdr);

 private:
  struct Item {
    int id;
    std::wstring tooltip;
  };
  HWND hwnd_ = nullptr;
  HIMAGELIST images_ = nullptr;
  std::vector<Item> items_;
};

}  // namespace korv
