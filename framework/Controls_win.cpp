#include "framework/Controls_win.h"

#include <commctrl.h>

#include "framework/Dpi_win.h"
#include "framework/Subclass_win.h"

namespace korv {
namespace {

LRESULT CALLBACK PictureBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // A clipping frame has no handlers of its own: what its children report
    // belongs to the window that owns the layout.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The parent's result has to be returned, since it can carry meaning: a brush for the
      // WM_CTLCOLOR messages, an answer for WM_NOTIFY. Nested picture boxes pass a message up one
      // level at a time.
      return SendMessageW(GetParent(h), msg, wp, lp);
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

// A shape box drawn as a horizontal line. Not SS_ETCHEDHORZ: that static
// shrinks itself to 2 pixels, and the layout keeps the designed height.
LRESULT CALLBACK LineProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{};
    GetClientRect(h, &r);
    // Centres a strip 2 pixels high: a client height of 10 gives top 4 and bottom 6.
    r.top = (r.bottom - 2) / 2;
    r.bottom = r.top + 2;
    DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// A bare SS_ETCHEDFRAME or group box draws only its edge (and caption), and
// neither the parent (it clips its children) nor the siblings beneath it
// paint its inside: fill the inside, or it stays unpainted.
LRESULT CALLBACK FilledFrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
    // A nonzero result tells Windows that the background is erased. The message does not reach the
    // original procedure; everything else does, so the edge and caption are still drawn.
    return 1;
  }
  return CallSubclassedProc(h, msg, wp, lp);
}

// Negative lfHeight: the character height, not the cell's.
LOGFONTW Describe(const ControlFont& f) {
  LOGFONTW lf{};
  lf.lfHeight = -f.height;
  lf.lfWeight = f.weight;
  lf.lfCharSet = f.charset;
  // Copies at most LF_FACESIZE - 1 characters and terminates the result, so a longer face name is
  // cut.
  lstrcpynW(lf.lfFaceName, f.face, LF_FACESIZE);
  return lf;
}

// The kinds that LowerFrames sends to the bottom. PictureBox is not among them and keeps its place
// in the z-order.
bool IsFrame(ControlKind k) {
  return k == ControlKind::GroupBox || k == ControlKind::EtchedPanel || k == ControlKind::Tab;
}

struct KindInfo {
  const wchar_t* cls;
  DWORD style;
  DWORD exStyle;
};

KindInfo Info(ControlKind k) {
  switch (k) {
    case ControlKind::Label: return {L"STATIC", SS_LEFT, 0};
    case ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    case ControlKind::RadioButton: return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
    case ControlKind::ComboBox: return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0};
    case ControlKind::EditBox: return {L"EDIT", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0};
    case ControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::PictureBox: return {kPictureBoxClass, WS_CLIPCHILDREN, WS_EX_CLIENTEDGE};
    case ControlKind::Canvas: return {kCanvasClass, 0, 0};
    case ControlKind::HScrollBar: return {L"SCROLLBAR", SBS_HORZ, 0};
    case ControlKind::VScrollBar: return {L"SCROLLBAR", SBS_VERT, 0};
    case ControlKind::HLine: return {kLineClass, 0, 0};
    case ControlKind::ProgressBar: return {PROGRESS_CLASSW, 0, 0};
    case ControlKind::Tab: return {WC_TABCONTROLW, WS_CLIPSIBLINGS | WS_TABSTOP, 0};
    case ControlKind::EtchedPanel: return {L"STATIC", SS_ETCHEDFRAME, 0};
    case ControlKind::PlainRadioButton: return {L"BUTTON", BS_RADIOBUTTON | WS_TABSTOP, 0};
  }
  // Reached only for a value outside the enum. A new kind needs its own case above, or it becomes
  // a plain static.
  return {L"STATIC", 0, 0};
}

}  // namespace

// One structure is reused for the three registrations, so a field set for one class carries over
// to the next. CS_DBLCLKS is set just before the last, so only the canvas class receives
// double-click messages.
void RegisterControlClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);

  wc.lpfnWndProc = PictureBoxProc;
  // A system colour used as a class brush must be given as its index plus 1, so that index 0
  // differs from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = kPictureBoxClass;
  RegisterClassExW(&wc);

  wc.lpfnWndProc = LineProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kLineClass;
  RegisterClassExW(&wc);

  // The canvas paints nothing itself; the view that attaches to it does.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kCanvasClass;
  RegisterClassExW(&wc);
}

ControlSet::~ControlSet() = default;

bool ControlSet::Create(HWND owner, std::span<const ControlSpec> table, HFONT font, bool visible) {
  // Only an empty set takes the owner's DPI. Later calls add controls at the DPI the set already
  // has, which ApplyDpi may have changed.
  if (controls_.empty()) dpi_ = DpiOf(owner);
  Follow(owner);
  auto scale = [this](int v) { return ScaleForDpi(v, dpi_); };
  bool ok = true;
  for (const ControlSpec& c : table) {
    // The lookup sees only controls already created, hence the table order rule. If a parent
    // failed, its children are skipped too, while the remaining rows are still created.
    HWND parent = c.parentId ? (*this)[c.parentId] : owner;
    if (!parent) {
      ok = false;
      continue;
    }
    KindInfo k = Info(c.kind);
    // For a child window the menu argument carries the control id, which the parent receives in
    // WM_COMMAND.
    HWND h = CreateWindowExW(k.exStyle, k.cls, c.text ? c.text : L"",
                             WS_CHILD | (visible ? WS_VISIBLE : 0) | k.style | c.extraStyle, scale(c.x), scale(c.y),
                             scale(c.width), scale(c.height), parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
    if (!h) {
      ok = false;
      continue;
    }
    if (c.kind == ControlKind::EtchedPanel || c.kind == ControlKind::GroupBox) SubclassControl(h, FilledFrameProc);
    // The row is copied, but its `font` is still a pointer that SetFont reads again at each DPI
    // change, so the ControlFont must outlive the set.
    controls_.push_back({c, h, font, {}});
    SetFont(controls_.back(), false);
  }
  return ok;
}

void ControlSet::SetFont(Entry& e, bool redraw) {
  if (e.row.kind == ControlKind::ProgressBar) return;  // it draws no text
  HFONT font = e.font;
  if (e.row.font) {
    // The control lets go of the old font with this message; delete it after.
    ScopedFont made(CreateFontForDpi(Describe(*e.row.font), dpi_));
    SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made.get()), redraw);
    e.own = std::move(made);
    return;
  }
  // e.font stays null, so each DPI change picks the GUI font afresh. A font passed in by the
  // caller is sent again unscaled.
  if (!font) font = GuiFont(dpi_);
  SendMessageW(e.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

// Starts from the designed values, not the current ones: x = 10 becomes 15 at 144 DPI whatever
// came before. A control moved with PlaceWindow therefore returns to its designed place.
// SWP_NOZORDER preserves the order made by LowerFrames.
void ControlSet::ApplyDpi(int dpi) {
  dpi_ = dpi;
  for (Entry& e : controls_) {
    const ControlSpec& c = e.row;
    SetWindowPos(e.hwnd, nullptr, ScaleForDpi(c.x, dpi), ScaleForDpi(c.y, dpi), ScaleForDpi(c.width, dpi),
                 ScaleForDpi(c.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SetFont(e, true);
  }
}

// If an id occurs more than once, the control created first is returned.
HWND ControlSet::operator[](int id) const {
  for (const Entry& e : controls_) {
    if (e.row.id == id) return e.hwnd;
  }
  return nullptr;
}

void ControlSet::Show(int showCommand) const {
  for (const Entry& e : controls_) ShowWindow(e.hwnd, showCommand);
}

// With an outer frame listed before an inner one, the inner is sent down first and the outer then
// goes beneath it.
void ControlSet::LowerFrames() const {
  // Each one goes to the bottom: the last one sent there lies lowest.
  for (auto e = controls_.rbegin(); e != controls_.rend(); ++e) {
    if (IsFrame(e->row.kind))
      SetWindowPos(e->hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// Indexes start at 0 on each call, so tabs added by a second call would land before the existing
// ones.
void AddTabItems(HWND tab, std::initializer_list<const wchar_t*> captions) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  int index = 0;
  for (const wchar_t* caption : captions) {
    item.pszText = const_cast<wchar_t*>(caption);
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&item));
  }
}

void SubclassControl(HWND control, WNDPROC proc) {
  WNDPROC previous = nullptr;
  if (InstallWindowProc(control, proc, previous))
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(previous));
}

LRESULT CallSubclassedProc(HWND control, UINT msg, WPARAM wp, LPARAM lp) {
  return CallPreviousProc(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_USERDATA)), control, msg, wp, lp);
}

Font::Font(const wchar_t* face, int height, int weight, BYTE charset, int dpi) {
  // A height of 12 becomes lfHeight -12, and at 144 DPI the font is made with -18.
  font_.reset(CreateFontForDpi(Describe({face, height, weight, charset}), dpi));
}

Font::~Font() = default;

std::wstring WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  // The reported length can exceed the real text, so the count copied here decides the final size.
  // The extra element leaves room for the terminator; a failed or empty read gives an empty
  // string.
  n = GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

void PlaceWindow(HWND hwnd, int x, int y, int width, int height) {
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT ChildRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // Passing two points makes Windows treat them as a rectangle, which keeps left and right in
  // order under a mirrored parent. The result holds edges, while PlaceWindow takes a width and
  // height.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace korv
