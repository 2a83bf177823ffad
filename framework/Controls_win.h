#pragma once
// Child controls created from a layout table in pixels designed at 96 DPI,
// scaled to the owner's DPI.
#include <windows.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "framework/Scoped_win.h"
#include "framework/Window_win.h"

namespace korv {

enum class ControlKind {
  Label,
  Button,
  CheckBox,
  RadioButton,
  ComboBox,    // drop-down list
  EditBox,
  GroupBox,    // its inside filled with the dialog colour
  PictureBox,  // clipping frame; forwards WM_COMMAND, WM_NOTIFY and scrolling to its parent
  Canvas,      // plain surface that others paint on
  HScrollBar,
  VScrollBar,
  HLine,       // shape box drawn as an etched horizontal line
  ProgressBar, // gets no font: it draws no text
  Tab,
  EtchedPanel,       // etched frame whose inside is filled with the dialog colour
  PlainRadioButton,  // the owner sets the checks, so grouping does not follow control order
};

// A control's own font; height: the character height (a negative lfHeight), in designed pixels.
struct ControlFont {
  const wchar_t* face;
  int height;
  int weight = FW_NORMAL;
  BYTE charset = DEFAULT_CHARSET;
};

// parentId 0: a child of the window; otherwise a child of the control with
// that id, which must come earlier in the table. Positions are relative to
// the parent's client area.
struct ControlSpec {
  int id;
  ControlKind kind;
  const wchar_t* text;
  int x, y, width, height;
  int parentId = 0;
  DWORD extraStyle = 0;
  const ControlFont* font = nullptr;  // null: the set's font
};

// The class names of our own control kinds (registered by InitFramework).
inline constexpr const wchar_t* kPictureBoxClass = L"KorvPictureBox";
inline constexpr const wchar_t* kCanvasClass = L"KorvCanvas";
inline constexpr const wchar_t* kLineClass = L"KorvShapeLine";

class ControlSet : private DpiFollower {
 public:
  ControlSet() = default;
  ~ControlSet();
  // Creates every control of the table in order, after those of earlier
  // calls, at the owner's DPI; all get `font` (the GUI font at that DPI when
  // null) unless their row names a font of their own. Hidden ones are made
  // without WS_VISIBLE. False when any control could not be created. When
  // the owner is one of our windows, the set follows its DPI changes: every
  // control back at its designed place and size at the new DPI.
  bool Create(HWND owner, std::span<const ControlSpec> table, HFONT font = nullptr, bool visible = true);
  // The control with this id, or null.
  HWND operator[](int id) const;
  // ShowWindow on every control of the set, as for a page of a tab control.
  void Show(int showCommand) const;
  // Puts the set's frames (group boxes, etched panels, tab controls) under all
  // their siblings, in table order. A child is made below its older siblings,
  // so a frame made before the controls it surrounds would paint over them.
  // The first frame of the table lies lowest, as the outer frames come first.
  void LowerFrames() const;

 private:
  struct Entry {
    ControlSpec row;
    HWND hwnd;
    HFONT font;  // the caller's; null: the GUI font or the row's own
    ScopedFont own;
  };
  void ApplyDpi(int dpi) override;
  void SetFont(Entry& e, bool redraw);

  std::vector<Entry> controls_;
  int dpi_ = kDesignDpi;
};

// The tab control's tabs, in order.
void AddTabItems(HWND tab, std::initializer_list<const wchar_t*> captions);

// Replaces a control's window procedure; `proc` passes on what it does not
// handle with CallSubclassedProc. The previous procedure is kept in the
// control's GWLP_USERDATA, so only controls that leave it alone qualify.
void SubclassControl(HWND control, WNDPROC proc);
LRESULT CallSubclassedProc(HWND control, UINT msg, WPARAM wp, LPARAM lp);

// A font owned for the life of this object.
class Font {
 public:
  Font() = default;
  // height in pixels of the character cell (negative lfHeight semantics are
  // applied here: the value is the character height), designed at 96 DPI
  // and made for `dpi`.
  Font(const wchar_t* face, int height, int weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET,
       int dpi = kDesignDpi);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }

 private:
  ScopedFont font_;
};

// Window text as a wide string.
std::wstring WindowText(HWND hwnd);

// Moves and sizes a child; positions relative to its parent's client area,
// in pixels (not designed ones).
void PlaceWindow(HWND hwnd, int x, int y, int width, int height);
// Position and size of a child relative to its parent's client area.
RECT ChildRect(HWND hwnd);

void RegisterControlClasses();

}  // namespace korv
