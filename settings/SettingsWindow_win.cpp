#include "settings/SettingsWindow_win.h"

#include <commctrl.h>

#include <optional>
#include <string>

#include "framework/MessageBox_win.h"
#include "framework/ModalWindow_win.h"

namespace korv {

namespace {

constexpr wchar_t kClassName[] = L"KorvSettingsWindow";
constexpr int kWindowWidth = 287;
constexpr int kWindowHeight = 194;
constexpr int kComboDropHeight = 220;  // combo heights include the dropped-down list

enum Page { kRecordingPage = 1, kHotkeyPage = 2, kEffectsPage = 3 };

// Origins of the nested parents, as the design places them: the tab control at
// -1,0, its panels inside it, the group boxes inside the hotkey panel.
constexpr int kTabX = -1, kTabY = 0;
// Offsets are added up here because the controls are not nested in real parent windows. The first
// panel lands at 9,22 in window coordinates, and the second hotkey group at 16,83.
constexpr int kPanel1X = kTabX + 10, kPanel1Y = kTabY + 22;
constexpr int kPanel2X = kTabX + 10, kPanel2Y = kTabY + 87;
// Same origin as the first recording panel. The two never collide because ShowPage shows at most
// one page.
constexpr int kPanel3X = kTabX + 10, kPanel3Y = kTabY + 22;
constexpr int kGroup1X = kPanel3X + 7, kGroup1Y = kPanel3Y + 3;
constexpr int kGroup2X = kPanel3X + 7, kGroup2Y = kPanel3Y + 61;

// All controls are children of the window at these places; each clips its
// siblings, since the frames and the tab control lie beneath the others.
constexpr ControlSpec Place(int id, ControlKind kind, const wchar_t* text, int x, int y, int w, int h,
                            DWORD style = 0) {
  return {id, kind, text, x, y, w, h, 0, WS_CLIPSIBLINGS | style};
}

// One line each: the designed widths are tight for wider CJK fonts.
constexpr DWORD kOneLine = SS_LEFTNOWORDWRAP;

using K = ControlKind;

constexpr ControlSpec kTab[] = {Place(kSettingsTab, K::Tab, L"", kTabX, kTabY, 285, 171)};

// Ids 0 for frames and labels nobody reads.
constexpr ControlSpec kRecordingControls[] = {
    // 外形框1
    Place(0, K::EtchedPanel, L"", kPanel1X, kPanel1Y, 263, 66),
    Place(0, K::Label, L"位深：", kPanel1X + 13, kPanel1Y + 5, 31, 16, kOneLine),
    Place(kBitDepthCombo, K::ComboBox, L"", kPanel1X + 51, kPanel1Y + 3, 48, kComboDropHeight),
    Place(0, K::Label, L"帧数：", kPanel1X + 13, kPanel1Y + 23, 31, 16, kOneLine),
    Place(kRowStepEdit, K::EditBox, L"", kPanel1X + 51, kPanel1Y + 25, 48, 15),
    Place(kCaptureLayeredCheck, K::CheckBox, L"录制透明窗体", kPanel1X + 135, kPanel1Y + 5, 92, 16),
    Place(kAccelerateCheck, K::CheckBox, L"加速模式(占资源)", kPanel1X + 135, kPanel1Y + 25, 118, 16),
    Place(0, K::Label, L"录制间隔：", kPanel1X + 13, kPanel1Y + 43, 57, 16, kOneLine),
    Place(kIntervalEdit, K::EditBox, L"", kPanel1X + 75, kPanel1Y + 43, 44, 15),
    Place(0, K::Label, L"窗口标题：", kPanel1X + 125, kPanel1Y + 43, 57, 16, kOneLine),
    Place(kTitleEdit, K::EditBox, L"", kPanel1X + 187, kPanel1Y + 43, 68, 15),
    // 外形框2
    Place(0, K::EtchedPanel, L"", kPanel2X, kPanel2Y, 263, 53),
    Place(0, K::Label, L"图片格式：", kPanel2X + 13, kPanel2Y + 5, 56, 16, kOneLine),
    Place(kBmpRadio, K::PlainRadioButton, L"BMP格式", kPanel2X + 78, kPanel2Y + 7, 62, 16),
    Place(kJpgRadio, K::PlainRadioButton, L"JPG格式", kPanel2X + 152, kPanel2Y + 7, 68, 16),
    Place(kPngRadio, K::PlainRadioButton, L"PNG格式", kPanel2X + 152, kPanel2Y + 28, 68, 16),
    Place(0, K::Label, L"图片质量：", kPanel2X + 13, kPanel2Y + 26, 56, 16, kOneLine),
    Place(kQualityCombo, K::ComboBox, L"", kPanel2X + 79, kPanel2Y + 24, 60, kComboDropHeight, WS_DISABLED),
};

// Expands to eight comma-separated Place entries for use inside an array initialiser. gx and gy
// are pasted without parentheses, so pass plain constants. The rightmost control ends at 184 + 51
// = 235, inside the 248 wide frame.
#define KORV_HOTKEY_GROUP(gx, gy, caption, shiftId, ctrlId, altId, keyId)       \
  Place(0, K::GroupBox, caption, gx, gy, 248, 56),                              \
      Place(shiftId, K::CheckBox, L"Shift", gx + 11, gy + 20, 50, 20),          \
      Place(0, K::Label, L"+", gx + 64, gy + 20, 6, 20, kOneLine),              \
      Place(ctrlId, K::CheckBox, L"Ctrl", gx + 73, gy + 20, 44, 20),            \
      Place(0, K::Label, L"+", gx + 120, gy + 20, 6, 20, kOneLine),             \
      Place(altId, K::CheckBox, L"Alt", gx + 129, gy + 20, 38, 20),             \
      Place(0, K::Label, L"+", gx + 170, gy + 20, 6, 20, kOneLine),             \
      Place(keyId, K::ComboBox, L"", gx + 184, gy + 20, 51, kComboDropHeight)

// The second group ends at 61 + 56 = 117, just inside the 118 high panel; moving or enlarging a
// group means resizing the panel too.
constexpr ControlSpec kHotkeyControls[] = {
    // 外形框3
    Place(0, K::EtchedPanel, L"", kPanel3X, kPanel3Y, 263, 118),
    KORV_HOTKEY_GROUP(kGroup1X, kGroup1Y, L"开始/暂停快捷键", kStartPauseShiftCheck, kStartPauseCtrlCheck,
                      kStartPauseAltCheck, kStartPauseKeyCombo),
    KORV_HOTKEY_GROUP(kGroup2X, kGroup2Y, L"停止快捷键", kStopShiftCheck, kStopCtrlCheck, kStopAltCheck,
                      kStopKeyCombo),
};
#undef KORV_HOTKEY_GROUP

constexpr int kPanel4X = kTabX + 10, kPanel4Y = kTabY + 22;

constexpr ControlSpec kEffectsControls[] = {
    Place(0, K::EtchedPanel, L"", kPanel4X, kPanel4Y, 263, 118),
    Place(kHighlightPointerCheck, K::CheckBox, L"突出显示鼠标指针", kPanel4X + 13, kPanel4Y + 12, 200, 16),
    Place(kShowClicksCheck, K::CheckBox, L"显示鼠标点击", kPanel4X + 13, kPanel4Y + 36, 200, 16),
    Place(kFinishedPromptCheck, K::CheckBox, L"录制完毕后显示提示", kPanel4X + 13, kPanel4Y + 60, 200, 16),
};

// 按钮2, 按钮3: on every page.
constexpr ControlSpec kButtons[] = {
    Place(IDOK, K::Button, L"确定", 132, 143, 64, 22, BS_DEFPUSHBUTTON),
    Place(IDCANCEL, K::Button, L"取消", 207, 143, 64, 22),
};

// Works because wchar_t is 16 bits wide on Windows. The pointer is valid only while the string
// lives and is not modified.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The buffer has one extra unit for the terminating zero. The final size comes from the count
// actually copied, since the reported length may be larger than the text; a failure or an empty
// control gives an empty string.
std::u16string GetText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
  int got = GetWindowTextW(h, reinterpret_cast<wchar_t*>(s.data()), n + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}

// Appends without clearing, so a second call would double the list; WriteForm checks the count
// first. Redrawing is off during the fill so the control does not repaint for each item.
void FillList(HWND combo, const std::vector<ListItem>& items) {
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  for (const ListItem& item : items) {
    LRESULT i = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item.text)));
    // Uses the index the control returned, because a sorted list may insert the string elsewhere.
    // Negative results are errors and have no item to attach the value to.
    if (i >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(i), item.value);
  }
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

bool Checked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND h, bool on) { SendMessageW(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }
// Gives -1 (CB_ERR) when nothing is selected; passing -1 to Select clears the selection.
int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
void Select(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

// "帧数编辑框" takes only digits and "-" from the keyboard; control characters
// (backspace, Ctrl+C/V/X) still reach the edit.
LRESULT CALLBACK RowStepEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Typing "a" (0x61) beeps and is swallowed, while backspace (0x08) lies below 0x20 and passes.
  // Pasted text does not come through WM_CHAR, so OnOk still has to deal with a RowStepRange
  // result.
  if (msg == WM_CHAR && wp >= 0x20 && !(wp >= L'0' && wp <= L'9') && wp != L'-') {
    MessageBeep(MB_OK);
    return 0;
  }
  return CallSubclassedProc(h, msg, wp, lp);
}

}  // namespace

SettingsWindow::SettingsWindow(SettingsWindowContext& ctx) : ctx_(ctx) {}

SettingsWindow::~SettingsWindow() {
  // Done here, while this class's members still exist, because destroying the window sends
  // messages that use them and the owner may still need enabling.
  if (hwnd()) Close(false);
}

// Returns the existing window if there is one. The controls are built and filled by WM_CREATE
// inside Window::Create, so they can be used as soon as that call succeeds. Returns null when the
// class or the window cannot be made, with the owner left enabled.
HWND SettingsWindow::Create(HWND owner, bool disableOwner) {
  if (hwnd()) return hwnd();
  // Runs once per process and keeps its result, so a failed registration is not tried again.
  static const bool registered = [] {
    InitFramework();
    WindowClassSpec wc;
    wc.name = kClassName;
    wc.style = 0;
    return RegisterWindowClass(wc);
  }();
  if (!registered) return nullptr;

  // Reset before the window exists, because its messages may already change these flags during
  // creation.
  closed_ = false;
  accepted_ = false;
  owner_ = owner;
  RECT area{};
  if (owner && IsWindow(owner)) {
    GetWindowRect(owner, &area);
  } else {
    // Without a usable owner the window is centred in the primary monitor's work area, which
    // leaves out the taskbar.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  }
  WindowSpec layout;
  layout.className = kClassName;
  layout.title = kSettingsWindowTitle;
  layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  layout.exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  layout.width = kWindowWidth;
  layout.height = kWindowHeight;
  layout.parent = owner;
  const SIZE size = OuterSize(layout);
  // Centres the outer size: an area from 100 to 900 and a width of 300 give 100 + (800 - 300) / 2
  // = 350. A window larger than the area sticks out equally on both sides.
  layout.x = area.left + (area.right - area.left - size.cx) / 2;
  layout.y = area.top + (area.bottom - area.top - size.cy) / 2;
  if (!Window::Create(layout)) return nullptr;
  HWND h = hwnd();
  // Comes after creation so a failure cannot leave the owner disabled. An owner that was already
  // disabled is not recorded, so closing does not enable what someone else turned off.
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
  common_.Create(hwnd(), kTab);
  AddTabItems(control(kSettingsTab), {L"录像设置", L"热键设置", L"效果"});
  recordingPage_.Create(hwnd(), kRecordingControls);
  hotkeyPage_.Create(hwnd(), kHotkeyControls, nullptr, /*visible=*/false);
  effectsPage_.Create(hwnd(), kEffectsControls, nullptr, /*visible=*/false);
  common_.Create(hwnd(), kButtons);
  PlaceTabFrame();
  // The frames under the controls they surround, the tab control under all.
  recordingPage_.LowerFrames();
  hotkeyPage_.LowerFrames();
  effectsPage_.LowerFrames();
  common_.LowerFrames();

  HWND rowStep = control(kRowStepEdit);
  SendMessageW(rowStep, EM_LIMITTEXT, 2, 0);
  SubclassControl(rowStep, RowStepEditProc);
  SendMessageW(control(kIntervalEdit), EM_LIMITTEXT, 3, 0);

  FillList(control(kBitDepthCombo), BitDepthItems());
  Select(control(kBitDepthCombo), 0);  // "默认" selected when created
}

// The tab control lies one pixel over the window's left edge, which cuts its
// frame's outer column and leaves the line in view. That pixel is no length
// to scale: two pixels over, from 144 DPI, would take the line out of view.
void SettingsWindow::PlaceTabFrame() {
  HWND tab = control(kSettingsTab);
  const RECT r = ChildRect(tab);
  PlaceWindow(tab, kTabX, r.top, r.right - kTabX, r.bottom - r.top);
}

void SettingsWindow::OnDpiChanged() { PlaceTabFrame(); }

void SettingsWindow::ShowPage(int page) {
  recordingPage_.Show(page == kRecordingPage ? SW_SHOWNA : SW_HIDE);
  hotkeyPage_.Show(page == kHotkeyPage ? SW_SHOWNA : SW_HIDE);
  effectsPage_.Show(page == kEffectsPage ? SW_SHOWNA : SW_HIDE);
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
  SetChecked(control(kHighlightPointerCheck), f.highlightPointer);
  SetChecked(control(kShowClicksCheck), f.showClicks);
  SetChecked(control(kFinishedPromptCheck), f.showFinishedPrompt);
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
  f.highlightPointer = Checked(control(kHighlightPointerCheck));
  f.showClicks = Checked(control(kShowClicksCheck));
  f.showFinishedPrompt = Checked(control(kFinishedPromptCheck));
  return f;
}

// Does by hand what automatic radio buttons would do. Clicking PNG clears BMP and JPG, checks PNG
// and disables the quality list, which is enabled only for JPG.
void SettingsWindow::OnFormatClick(int id) {
  SetChecked(control(kBmpRadio), id == kBmpRadio);
  SetChecked(control(kJpgRadio), id == kJpgRadio);
  SetChecked(control(kPngRadio), id == kPngRadio);
  EnableWindow(control(kQualityCombo), id == kJpgRadio);
}

void SettingsWindow::OnOk() {
  const bool active = ctx_.recordingState && ctx_.recordingState() != 0;
  const SettingsForm form = ReadForm();
  const OkCheck check = StoreSettingsForm(form, active, ctx_.config, ctx_.hotkeys);
  if (check != OkCheck::Accepted) {
    ShowMessage(OkCheckMessage(check), check == OkCheck::Recording ? MessageIcon::Error : MessageIcon::Exclamation);
    if (check == OkCheck::Recording || !hwnd()) return;
    const int boxId = check == OkCheck::RowStepRange    ? kRowStepEdit
                      : check == OkCheck::IntervalRange ? kIntervalEdit
                      : check == OkCheck::TitleSeparator || check == OkCheck::TitleNotGbk ? kTitleEdit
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
  if (form.showFinishedPrompt != promptShownAtOpen_ && ctx_.setFinishedPromptShown)
    ctx_.setFinishedPromptShown(form.showFinishedPrompt);
  if (ctx_.applyCaptureConfig) ctx_.applyCaptureConfig();
  Close(true);
}

// Sets its flags before DestroyWindow because WM_DESTROY is handled inside that call. A second
// call finds no window and returns, so the first outcome stands.
void SettingsWindow::Close(bool accepted) {
  if (!hwnd()) return;
  accepted_ = accepted;
  closed_ = true;
  // The owner must be enabled before the window goes, or activation would
  // pass to some other program's window.
  if (ownerDisabled_ && owner_) EnableWindow(owner_, TRUE);
  ownerDisabled_ = false;
  DestroyWindow(hwnd());
}

LRESULT SettingsWindow::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      CreateControls();
      SettingsForm form = FillSettingsForm(ctx_.config, ctx_.hotkeys);
      promptShownAtOpen_ = !ctx_.finishedPromptShown || ctx_.finishedPromptShown();
      form.showFinishedPrompt = promptShownAtOpen_;
      WriteForm(form);
      return 0;
    }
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
      // Also when something else destroys the window, its owner for one.
      closed_ = true;
      if (ownerDisabled_ && owner_) EnableWindow(owner_, TRUE);
      ownerDisabled_ = false;
      break;
    default:
      break;
  }
  return Default(msg, wp, lp);
}

// Returns true only after an accepted OK; cancelling and failing to create the window both give
// false.
bool ShowSettingsWindow(HWND owner, SettingsWindowContext& ctx) {
  SettingsWindow window(ctx);
  if (!window.Create(owner, true)) return false;
  // Leave the quit for the main loop, which owns it.
  if (const std::optional<int> quit = RunModalLoop(window)) PostQuitMessage(*quit);
  // If a quit ended the loop with the window still open, the destructor closes it after this value
  // is read.
  return window.accepted();
}

}  // namespace korv
