#include "settings/SettingsWindow_win.h"

#include <commctrl.h>

#include <string>

#include "framework/MessageBox_win.h"

namespace korv {

namespace {

constexpr wchar_t kClassName[] = L"KorvSettingsWindow";
constexpr int kWindowWidth = 287;
constexpr int kWindowHeight = 194;
constexpr int kComboDropHeight = 220;  // combo heights include the dropped-down list

enum Page { kAllPages = 0, kRecordingPage = 1, kHotkeyPage = 2 };

struct ControlSpec {
  int id;  // 0 for frames and labels nobody reads
  const wchar_t* cls;
  const wchar_t* text;
  DWORD style;
  int x, y, w, h;  // client coordinates of the window
  int page;
};

// Origins of the nested parents, as the design places them: the tab control at
// -1,0, its panels inside it, the group boxes inside the hotkey panel.
constexpr int kTabX = -1, kTabY = 0;
constexpr int kPanel1X = kTabX + 10, kPanel1Y = kTabY + 22;
constexpr int kPanel2X = kTabX + 10, kPanel2Y = kTabY + 87;
constexpr int kPanel3X = kTabX + 10, kPanel3Y = kTabY + 22;
constexpr int kGroup1X = kPanel3X + 7, kGroup1Y = kPanel3Y + 3;
constexpr int kGroup2X = kPanel3X + 7, kGroup2Y = kPanel3Y + 61;

// One line each: the designed widths are tight for wider CJK fonts.
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Plain radio buttons: the window decides the checks itself, so that the
// grouping cannot depend on the order the controls sit in.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_TABSTOP;
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

#define KORV_HOTKEY_GROUP(gx, gy, caption, shiftId, ctrlId, altId, keyId)                     \
  {0, L"BUTTON", caption, BS_GROUPBOX, gx, gy, 248, 56, kHotkeyPage},                         \
      {shiftId, L"BUTTON", L"Shift", kCheck, gx + 11, gy + 20, 50, 20, kHotkeyPage},          \
      {0, L"STATIC", L"+", kLabel, gx + 64, gy + 20, 6, 20, kHotkeyPage},                     \
      {ctrlId, L"BUTTON", L"Ctrl", kCheck, gx + 73, gy + 20, 44, 20, kHotkeyPage},            \
      {0, L"STATIC", L"+", kLabel, gx + 120, gy + 20, 6, 20, kHotkeyPage},                    \
      {altId, L"BUTTON", L"Alt", kCheck, gx + 129, gy + 20, 38, 20, kHotkeyPage},             \
      {0, L"STATIC", L"+", kLabel, gx + 170, gy + 20, 6, 20, kHotkeyPage},                    \
      {keyId, L"COMBOBOX", L"", kCombo, gx + 184, gy + 20, 51, kComboDropHeight, kHotkeyPage}

const ControlSpec kControls[] = {
    // 外形框1
    {0, L"STATIC", L"", SS_ETCHEDFRAME, kPanel1X, kPanel1Y, 263, 66, kRecordingPage},
    {0, L"STATIC", L"位深：", kLabel, kPanel1X + 13, kPanel1Y + 5, 31, 16, kRecordingPage},
    {kBitDepthCombo, L"COMBOBOX", L"", kCombo, kPanel1X + 51, kPanel1Y + 3, 48, kComboDropHeight, kRecordingPage},
    {0, L"STATIC", L"帧数：", kLabel, kPanel1X + 13, kPanel1Y + 23, 31, 16, kRecordingPage},
    {kRowStepEdit, L"EDIT", L"", kEdit, kPanel1X + 51, kPanel1Y + 25, 48, 15, kRecordingPage},
    {kCaptureLayeredCheck, L"BUTTON", L"录制透明窗体", kCheck, kPanel1X + 135, kPanel1Y + 5, 92, 16, kRecordingPage},
    {kAccelerateCheck, L"BUTTON", L"加速模式(占资源)", kCheck, kPanel1X + 135, kPanel1Y + 25, 118, 16, kRecordingPage},
    {0, L"STATIC", L"录制间隔：", kLabel, kPanel1X + 13, kPanel1Y + 43, 57, 16, kRecordingPage},
    {kIntervalEdit, L"EDIT", L"", kEdit, kPanel1X + 75, kPanel1Y + 43, 44, 15, kRecordingPage},
    {0, L"STATIC", L"窗口标题：", kLabel, kPanel1X + 125, kPanel1Y + 43, 57, 16, kRecordingPage},
    {kTitleEdit, L"EDIT", L"", kEdit, kPanel1X + 187, kPanel1Y + 43, 68, 15, kRecordingPage},
    // 外形框2
    {0, L"STATIC", L"", SS_ETCHEDFRAME, kPanel2X, kPanel2Y, 263, 53, kRecordingPage},
    {0, L"STATIC", L"图片格式：", kLabel, kPanel2X + 13, kPanel2Y + 5, 56, 16, kRecordingPage},
    {kBmpRadio, L"BUTTON", L"BMP格式", kRadio, kPanel2X + 78, kPanel2Y + 7, 62, 16, kRecordingPage},
    {kJpgRadio, L"BUTTON", L"JPG格式", kRadio, kPanel2X + 152, kPanel2Y + 7, 68, 16, kRecordingPage},
    {kPngRadio, L"BUTTON", L"PNG格式", kRadio, kPanel2X + 152, kPanel2Y + 28, 68, 16, kRecordingPage},
    {0, L"STATIC", L"图片质量：", kLabel, kPanel2X + 13, kPanel2Y + 26, 56, 16, kRecordingPage},
    {kQualityCombo, L"COMBOBOX", L"", kCombo | WS_DISABLED, kPanel2X + 79, kPanel2Y + 24, 60, kComboDropHeight,
     kRecordingPage},
    // 外形框3
    {0, L"STATIC", L"", SS_ETCHEDFRAME, kPanel3X, kPanel3Y, 263, 118, kHotkeyPage},
    KORV_HOTKEY_GROUP(kGroup1X, kGroup1Y, L"开始/暂停快捷键", kStartPauseShiftCheck, kStartPauseCtrlCheck,
                      kStartPauseAltCheck, kStartPauseKeyCombo),
    KORV_HOTKEY_GROUP(kGroup2X, kGroup2Y, L"停止快捷键", kStopShiftCheck, kStopCtrlCheck, kStopAltCheck,
                      kStopKeyCombo),
    // 按钮2, 按钮3
    {IDOK, L"BUTTON", L"确定", BS_DEFPUSHBUTTON | WS_TABSTOP, 132, 143, 64, 22, kAllPages},
    {IDCANCEL, L"BUTTON", L"取消", BS_PUSHBUTTON | WS_TABSTOP, 207, 143, 64, 22, kAllPages},
};
#undef KORV_HOTKEY_GROUP

const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

std::u16string GetText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  int got = GetWindowTextW(h, reinterpret_cast<wchar_t*>(s.data()), n + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}

void FillList(HWND combo, const std::vector<ListItem>& items) {
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  for (const ListItem& item : items) {
    LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item.text)));
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), item.value);
  }
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

bool Checked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND h, bool on) { SendMessageW(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
void Select(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// "帧数编辑框" takes only digits and "-" from the keyboard; control characters
// (backspace, Ctrl+C/V/X) still reach the edit.
LRESULT CALLBACK RowStepEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (msg == WM_CHAR && wp >= 0x20 && !(wp >= L'0' && wp <= L'9') && wp != L'-') {
    MessageBeep(MB_OK);
    return 0;
  }
  return CallWindowProcW(previous, h, msg, wp, lp);
}

// An etched frame draws only its edge, and the siblings beneath it leave its
// inside to it: fill the inside, or it stays unpainted.
LRESULT CALLBACK FramePanelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (msg == WM_ERASEBKGND) {
    RECT r{};
    GetClientRect(h, &r);
    FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return CallWindowProcW(previous, h, msg, wp, lp);
}

}  // namespace

SettingsWindow::SettingsWindow(SettingsWindowContext& ctx) : ctx_(ctx) {}

SettingsWindow::~SettingsWindow() {
  if (hwnd_) Close(false);
}

HWND SettingsWindow::Create(HWND owner, bool disableOwner) {
  if (hwnd_) return hwnd_;
  static const bool registered = [] {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &SettingsWindow::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return nullptr;

  closed_ = false;
  accepted_ = false;
  owner_ = owner;
  RECT area{};
  if (owner && IsWindow(owner)) {
    GetWindowRect(owner, &area);
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  int x = area.left + (area.right - area.left - kWindowWidth) / 2;
  int y = area.top + (area.bottom - area.top - kWindowHeight) / 2;
  HWND h = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kClassName, kSettingsWindowTitle,
                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, x, y, kWindowWidth,
                           kWindowHeight, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!h) return nullptr;
  if (disableOwner && owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    ownerDisabled_ = true;
  }
  ShowWindow(h, SW_SHOW);
  SetForegroundWindow(h);
  if (HWND first = control(kBitDepthCombo)) SetFocus(first);
  return h;
}

void SettingsWindow::CreateControls() {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  auto make = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, x, y, w, h, hwnd_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
  };

  HWND tab = make(WC_TABCONTROLW, L"", WS_VISIBLE | WS_TABSTOP, kTabX, kTabY, 285, 171, kSettingsTab);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(L"录像设置");
  SendMessageW(tab, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  item.pszText = const_cast<wchar_t*>(L"热键设置");
  SendMessageW(tab, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item));

  std::vector<HWND> frames;
  for (const ControlSpec& s : kControls) {
    DWORD visible = s.page == kAllPages || s.page == kRecordingPage ? WS_VISIBLE : 0;
    HWND c = make(s.cls, s.text, s.style | visible, s.x, s.y, s.w, s.h, s.id);
    SetPropW(c, L"KorvPage", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(s.page + 1)));
    if (s.style == SS_ETCHEDFRAME || s.style == BS_GROUPBOX) frames.push_back(c);
    if (s.style == SS_ETCHEDFRAME) {
      SetWindowLongPtrW(c, GWLP_USERDATA, GetWindowLongPtrW(c, GWLP_WNDPROC));
      SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FramePanelProc));
    }
  }
  // New children go below their older siblings; the frames and the tab control
  // must lie under the controls they surround or they would paint over them.
  for (HWND f : frames) SetWindowPos(f, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(tab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  HWND rowStep = control(kRowStepEdit);
  SendMessageW(rowStep, EM_LIMITTEXT, 2, 0);
  SetWindowLongPtrW(rowStep, GWLP_USERDATA, GetWindowLongPtrW(rowStep, GWLP_WNDPROC));
  SetWindowLongPtrW(rowStep, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RowStepEditProc));
  SendMessageW(control(kIntervalEdit), EM_LIMITTEXT, 3, 0);

  FillList(control(kBitDepthCombo), BitDepthItems());
  Select(control(kBitDepthCombo), 0);  // "默认" selected when created
}

void SettingsWindow::ShowPage(int page) {
  for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int p = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(c, L"KorvPage"))) - 1;
    if (p == kRecordingPage || p == kHotkeyPage) ShowWindow(c, p == page ? SW_SHOWNA : SW_HIDE);
  }
}

void SettingsWindow::WriteForm(const SettingsForm& f) {
  // The opening order: quality list, bit depth, key lists, then the values.
  HWND quality = control(kQualityCombo);
  if (SendMessageW(quality, CB_GETCOUNT, 0, 0) == 0) FillList(quality, QualityItems());
  Select(control(kBitDepthCombo), f.bitDepthIndex);
  for (int id : {kStartPauseKeyCombo, kStopKeyCombo}) {
    if (SendMessageW(control(id), CB_GETCOUNT, 0, 0) == 0) FillList(control(id), KeyItems());
  }
  SetWindowTextW(control(kRowStepEdit), W(f.rowStepText));
  SetChecked(control(kCaptureLayeredCheck), f.captureLayered);
  SetChecked(control(kAccelerateCheck), f.accelerate);
  SetChecked(control(kJpgRadio), f.jpg);
  SetChecked(control(kPngRadio), f.png);
  SetChecked(control(kBmpRadio), f.bmp);
  EnableWindow(quality, f.qualityEnabled);
  Select(quality, f.qualityIndex);
  SetWindowTextW(control(kTitleEdit), W(f.titleText));
  SetWindowTextW(control(kIntervalEdit), W(f.intervalText));
  Select(control(kStartPauseKeyCombo), f.startPauseKeyIndex);
  SetChecked(control(kStartPauseCtrlCheck), f.startPauseBoxes.ctrl);
  SetChecked(control(kStartPauseShiftCheck), f.startPauseBoxes.shift);
  SetChecked(control(kStartPauseAltCheck), f.startPauseBoxes.alt);
  Select(control(kStopKeyCombo), f.stopKeyIndex);
  SetChecked(control(kStopCtrlCheck), f.stopBoxes.ctrl);
  SetChecked(control(kStopShiftCheck), f.stopBoxes.shift);
  SetChecked(control(kStopAltCheck), f.stopBoxes.alt);
}

SettingsForm SettingsWindow::ReadForm() const {
  SettingsForm f;
  f.bitDepthIndex = Selection(control(kBitDepthCombo));
  f.rowStepText = GetText(control(kRowStepEdit));
  f.captureLayered = Checked(control(kCaptureLayeredCheck));
  f.accelerate = Checked(control(kAccelerateCheck));
  f.intervalText = GetText(control(kIntervalEdit));
  f.titleText = GetText(control(kTitleEdit));
  f.bmp = Checked(control(kBmpRadio));
  f.jpg = Checked(control(kJpgRadio));
  f.png = Checked(control(kPngRadio));
  f.qualityEnabled = IsWindowEnabled(control(kQualityCombo)) != FALSE;
  f.qualityIndex = Selection(control(kQualityCombo));
  f.startPauseKeyIndex = Selection(control(kStartPauseKeyCombo));
  f.startPauseBoxes = {Checked(control(kStartPauseCtrlCheck)), Checked(control(kStartPauseShiftCheck)),
                       Checked(control(kStartPauseAltCheck))};
  f.stopKeyIndex = Selection(control(kStopKeyCombo));
  f.stopBoxes = {Checked(control(kStopCtrlCheck)), Checked(control(kStopShiftCheck)),
                 Checked(control(kStopAltCheck))};
  return f;
}

void SettingsWindow::OnFormatClick(int id) {
  SetChecked(control(kBmpRadio), id == kBmpRadio);
  SetChecked(control(kJpgRadio), id == kJpgRadio);
  SetChecked(control(kPngRadio), id == kPngRadio);
  EnableWindow(control(kQualityCombo), id == kJpgRadio);
}

void SettingsWindow::OnOk() {
  const bool active = ctx_.recordingState && ctx_.recordingState() != 0;
  const OkCheck check = StoreSettingsForm(ReadForm(), active, ctx_.config, ctx_.hotkeys);
  if (check != OkCheck::Accepted) {
    ShowMessage(OkCheckMessage(check), check == OkCheck::Recording ? MessageIcon::Error : MessageIcon::Exclamation);
    if (check == OkCheck::Recording || !hwnd_) return;
    const int boxId = check == OkCheck::RowStepRange    ? kRowStepEdit
                      : check == OkCheck::IntervalRange ? kIntervalEdit
                      : check == OkCheck::TitleSeparator ? kTitleEdit
                                                         : kStopKeyCombo;
    HWND box = control(boxId);
    const bool onHotkeyPage = boxId == kStopKeyCombo;
    // Bring up the page the box sits on so focus can land on it.
    const LRESULT tab = onHotkeyPage ? 1 : 0;
    if (SendMessageW(control(kSettingsTab), TCM_GETCURSEL, 0, 0) != tab) {
      SendMessageW(control(kSettingsTab), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
      ShowPage(onHotkeyPage ? kHotkeyPage : kRecordingPage);
    }
    if (!onHotkeyPage) SendMessageW(box, EM_SETSEL, 0, -1);
    SetFocus(box);
    return;
  }
  if (ctx_.registerHotkeys) ctx_.registerHotkeys();
  if (ctx_.applyCaptureConfig) ctx_.applyCaptureConfig();
  Close(true);
}

void SettingsWindow::Close(bool accepted) {
  if (!hwnd_) return;
  accepted_ = accepted;
  closed_ = true;
  // The owner must be enabled before the window goes, or activation would
  // pass to some other program's window.
  if (ownerDisabled_ && owner_) EnableWindow(owner_, TRUE);
  ownerDisabled_ = false;
  DestroyWindow(hwnd_);
}

LRESULT CALLBACK SettingsWindow::WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<SettingsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
      self->hwnd_ = h;
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, msg, wp, lp);
    LRESULT r = self->Handle(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      self->hwnd_ = nullptr;
    }
    return r;
  } catch (...) {
    return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT SettingsWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      CreateControls();
      WriteForm(FillSettingsForm(ctx_.config, ctx_.hotkeys));
      return 0;
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<NMHDR*>(lp);
      if (n->idFrom == kSettingsTab && n->code == TCN_SELCHANGE) {
        ShowPage(static_cast<int>(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0)) + 1);
      }
      return 0;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (code != BN_CLICKED && lp != 0) break;
      if (busy_) return 0;
      busy_ = true;
      if (id == IDOK) {
        OnOk();
      } else if (id == IDCANCEL) {
        Close(false);
      } else if (id == kBmpRadio || id == kJpgRadio || id == kPngRadio) {
        OnFormatClick(id);
      }
      busy_ = false;
      return 0;
    }
    case WM_CLOSE:
      if (!busy_) Close(false);
      return 0;
    case WM_DESTROY:
      // Also when something else destroys the window: the modal loop must end.
      closed_ = true;
      if (ownerDisabled_ && owner_) EnableWindow(owner_, TRUE);
      ownerDisabled_ = false;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

bool ShowSettingsWindow(HWND owner, SettingsWindowContext& ctx) {
  SettingsWindow window(ctx);
  HWND h = window.Create(owner, true);
  if (!h) return false;
  MSG m;
  while (!window.closed()) {
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got == 0) {
      // Leave the quit for the main loop, which owns it.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (got < 0) break;
    if (window.hwnd() && IsDialogMessageW(window.hwnd(), &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return window.accepted();
}

}  // namespace korv
