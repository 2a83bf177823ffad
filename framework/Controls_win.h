#pragma once
// Child controls created from a layout table in pixels.
#include <windows.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "framework/Scoped_win.h"

namespace korv {

enum class ControlKind {
  Label,
  Button,
  CheckBox,
  RadioButton,
  ComboBox,    // drop-down list
  EditBox,
  GroupBox,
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
};

// The class names of our own control kinds (registered by InitFramework).
inline constexpr const wchar_t* kPictureBoxClass = L"KorvPictureBox";
inline constexpr const wchar_t* kCanvasClass = L"KorvCanvas";
inline constexpr const wchar_t* kLineClass = L"KorvShapeLine";

class ControlSet {
 public:
  // Creates every control of the table in order, after those of earlier
  // calls; all get `font` (the GUI font when null). Hidden ones are made
  // without WS_VISIBLE. False when any control could not be created.
  bool Create(HWND owner, std::span<const ControlSpec> table, HFONT font = nullptr, bool visible = true);
  // The control with this id, or null.
  HWND operator[](int id) const;
  // ShowWindow on every control of the set, as for a page of a tab control.
  void Show(int showCommand) const;
  // Puts the set's frames (group boxes, etched panels, tab controls) under all
  // their siblings, in table order. A child is made below its older siblings,
  // so a frame made before the controls it surrounds would paint over them.
  void LowerFrames() const;

 private:
  struct Entry {
    int id;
    ControlKind kind;
    HWND hwnd;
  };
  std::vector<Entry> controls_;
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
  // applied here: the value is the character height).
  Font(const wchar_t* face, int height, int weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }

 private:
  ScopedFont font_;
};

// Window text as a wide string.
std::wstring WindowText(HWND hwnd);

// Moves and sizes a child; positions relative to its parent's client area.
void PlaceWindow(HWND hwnd, int x, int y, int width, int height);
// Position and size of a child relative to its parent's client area.
RECT ChildRect(HWND hwnd);

void RegisterControlClasses();

}  // namespace korv
