// The settings window driven through its real controls.
#include "settings/SettingsWindow_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Gbk.h"
#include "settings/Presets.h"
#include "testing/WindowText_win.h"

namespace korv {
namespace {

// The settings code speaks UTF-16 as char16_t.
std::u16string TextOf(HWND h) {
  // wchar_t is 16 bits wide on Windows, so copying unit by unit keeps the UTF-16 text as it is,
  // surrogate pairs included.
  const std::wstring text = test::TextOf(h);
  return std::u16string(text.begin(), text.end());
}

// Catches the task-modal message boxes OK shows: records text, caption and
// icon, then closes the box, so the handler returns as if the user pressed OK.
struct CaughtBox {
  std::u16string text;
  std::u16string caption;
  HICON icon = nullptr;
};

// A hook procedure gets no user pointer, so it reaches the record list through the static sink_.
// That allows one live catcher at a time: a second would redirect sink_, and its destructor would
// null it for both.
class BoxCatcher {
 public:
  BoxCatcher() {
    sink_ = &boxes;
    // The hook covers this thread alone, which is enough because the box is shown by the thread
    // that clicks OK. With the procedure in this same process, no module handle is needed.
    hook_ = SetWindowsHookExW(WH_CBT, &Proc, nullptr, GetCurrentThreadId());
  }
  ~BoxCatcher() {
    UnhookWindowsHookEx(hook_);
    sink_ = nullptr;
  }
  std::vector<CaughtBox> boxes;

 private:
  // #32770 is the system's dialog class, which message boxes use. Another dialog of that class on
  // this thread would be caught and closed as well.
  static bool IsBox(HWND h) { return test::ClassOf(h) == L"#32770"; }
  // The box is activated before its text is set, so it is read on the way out.
  static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
    HWND h = reinterpret_cast<HWND>(wp);
    if (sink_ && code == HCBT_ACTIVATE && IsBox(h)) {
      // Posted, not sent: the box is still being activated here, and its own modal loop picks the
      // command up afterwards and ends with IDOK.
      PostMessageW(h, WM_COMMAND, IDOK, 0);
    } else if (sink_ && code == HCBT_DESTROYWND && IsBox(h)) {
      // HCBT_DESTROYWND arrives before the window is gone, so its caption and child controls can
      // still be read.
      CaughtBox b;
      b.caption = TextOf(h);
      // The child with id 0xFFFF supplies the message text and the one with id 0x0440 the icon
      // handle.
      b.text = TextOf(GetDlgItem(h, 0xFFFF));
      b.icon = reinterpret_cast<HICON>(SendDlgItemMessageW(h, 0x0440, STM_GETICON, 0, 0));
      sink_->push_back(b);
    }
    // Passing the call on, instead of returning a nonzero value, lets the activation or
    // destruction go ahead.
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static inline std::vector<CaughtBox>* sink_ = nullptr;
  HHOOK hook_ = nullptr;
};

// Starts from a default CaptureConfig and lets AssignPreset fill it in. Any value other than 0 or
// 1 gives High.
CaptureConfig AfterPreset(int which) {  // 0 Low, 1 Normal, 2 High
  CaptureConfig c;
  AssignPreset(which == 0 ? Preset::Low : which == 1 ? Preset::Normal : Preset::High, c);
  return c;
}

// Compares field by field, so a field added to CaptureConfig has to be added here too, or the
// tests for unchanged settings will not notice it changing.
bool Same(const CaptureConfig& a, const CaptureConfig& b) {
  return a.bitDepth == b.bitDepth && a.rowStep == b.rowStep && a.captureLayered == b.captureLayered &&
         a.quality == b.quality && a.imageFormat == b.imageFormat && a.accelerate == b.accelerate &&
         a.playerTitle == b.playerTitle && a.intervalMs == b.intervalMs;
}

// With nothing selected CB_GETCURSEL gives CB_ERR, which is negative, and the result is "(none)".
// CB_GETLBTEXT takes no buffer length, so an entry must fit in 63 characters plus the terminating
// null.
std::u16string SelectedText(HWND combo) {
  LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (i < 0) return u"(none)";
  wchar_t buf[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
  return reinterpret_cast<const char16_t*>(buf);
}
bool IsChecked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Replaces the whole text without going through WM_CHAR, so a test can put in text that the box
// would not accept from the keyboard, such as "abc".
void SetText(HWND h, const wchar_t* t) { SetWindowTextW(h, t); }

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config = AfterPreset(1);
    hotkeys.startPause = {120, 0};
    hotkeys.stop = {121, 0};
  }
  SettingsWindowContext Context() {
    return SettingsWindowContext{config, hotkeys, [this] { return state; },
                                 [this] { calls.push_back("hotkeys"); },
                                 [this] { calls.push_back("apply"); },
                                 [this] { return promptShown; },
                                 [this](bool shown) {
                                   promptShown = shown;
                                   calls.push_back(shown ? "prompt on" : "prompt off");
                                 }};
  }
  void Click(SettingsWindow& w, int id) { SendMessageW(w.control(id), BM_CLICK, 0, 0); }

  CaptureConfig config;
  HotkeySettings hotkeys;
  std::int32_t state = 0;
  bool promptShown = true;
  std::vector<std::string> calls;
};

// Opens the window on the records of each preset and compares what the controls show. The quality
// list is enabled only where JPG is chosen: Normal uses PNG, so its 30% is shown but greyed.
TEST_F(SettingsWindowTest, OpensOnEachPreset) {
  struct Expect {
    const char16_t* depth;
    const wchar_t* rowStep;
    const char16_t* quality;
    bool qualityEnabled;
    bool bmp, jpg, png;
    bool layered;
    const wchar_t* interval;
  } expected[3] = {
      {u"默认", L"30", u"25%", true, false, true, false, false, L"200"},
      {u"16位", L"20", u"30%", false, false, false, true, true, L"100"},
      {u"32位", L"5", u"100%", true, false, true, false, true, L"30"},
  };
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    config = AfterPreset(p);
    auto ctx = Context();
    // A new window for each pass, because the controls are filled when the window is created. The
    // destructor removes it before the next preset.
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    const Expect& e = expected[p];
    EXPECT_EQ(SelectedText(w.control(kBitDepthCombo)), e.depth);
    // Both character types are 16 bits here, so the cast lets the wide literal be compared with
    // the char16_t text.
    EXPECT_EQ(TextOf(w.control(kRowStepEdit)), reinterpret_cast<const char16_t*>(e.rowStep));
    // One entry for each percentage from 0 to 100, so the index of an entry is also its value:
    // selecting index 64 stores quality 64.
    EXPECT_EQ(SendMessageW(w.control(kQualityCombo), CB_GETCOUNT, 0, 0), 101);
    EXPECT_EQ(SelectedText(w.control(kQualityCombo)), e.quality);
    EXPECT_EQ(IsWindowEnabled(w.control(kQualityCombo)) != FALSE, e.qualityEnabled);
    EXPECT_EQ(IsChecked(w.control(kBmpRadio)), e.bmp);
    EXPECT_EQ(IsChecked(w.control(kJpgRadio)), e.jpg);
    EXPECT_EQ(IsChecked(w.control(kPngRadio)), e.png);
    EXPECT_EQ(IsChecked(w.control(kCaptureLayeredCheck)), e.layered);
    EXPECT_TRUE(IsChecked(w.control(kAccelerateCheck)));
    EXPECT_EQ(TextOf(w.control(kIntervalEdit)), reinterpret_cast<const char16_t*>(e.interval));
    EXPECT_EQ(TextOf(w.control(kTitleEdit)), u"正在播放");
    EXPECT_EQ(SendMessageW(w.control(kStartPauseKeyCombo), CB_GETCOUNT, 0, 0), 38);
    EXPECT_EQ(SelectedText(w.control(kStartPauseKeyCombo)), u"F9键");
    EXPECT_EQ(SelectedText(w.control(kStopKeyCombo)), u"F10键");
  }
}

// Checks the outer size of the frame and the place of selected controls in client pixels. Sums in
// the table add a control's offset to that of the area around it: the row step box is at 9 + 51 =
// 60 across and 22 + 25 = 47 down. A height of -1 is not checked, since a combo box sizes its
// closed part itself.
TEST_F(SettingsWindowTest, WindowAndControlsSitAtTheirDesignPlaces) {
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  EXPECT_EQ(TextOf(w.hwnd()), u"设置");
  RECT r;
  GetWindowRect(w.hwnd(), &r);
  EXPECT_EQ(r.right - r.left, 287);
  EXPECT_EQ(r.bottom - r.top, 194);
  struct Place {
    int id, x, y, w, h;
  } places[] = {
      {kSettingsTab, -1, 0, 285, 171},           {kRowStepEdit, 9 + 51, 22 + 25, 48, 15},
      {kIntervalEdit, 9 + 75, 22 + 43, 44, 15},  {kPngRadio, 9 + 152, 87 + 28, 68, 16},
      {kStopKeyCombo, 16 + 184, 83 + 20, 51, -1}, {kSettingsOk, 132, 143, 64, 22},
      {kSettingsCancel, 207, 143, 64, 22},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    GetWindowRect(w.control(p.id), &r);
    // Takes the rectangle's two corners from screen to client coordinates of the settings window,
    // so the result does not depend on which window is the control's direct parent.
    MapWindowPoints(nullptr, w.hwnd(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.top, p.y);
    EXPECT_EQ(r.right - r.left, p.w);
    if (p.h >= 0) {
      EXPECT_EQ(r.bottom - r.top, p.h);
    }
  }
  EXPECT_EQ(TextOf(w.control(kSettingsOk)), u"确定");
  EXPECT_EQ(TextOf(w.control(kStartPauseShiftCheck)), u"Shift");
}

// Each row has at least one value outside the accepted ranges, 1 to 30 for the row step and 30 to
// 800 for the interval. Empty text and text without a number are refused like a number out of
// range. The window must stay open, with the refused box ready for retyping and no callback run.
TEST_F(SettingsWindowTest, RangeChecksShowTheirMessageAndFocusTheBox) {
  struct Case {
    const wchar_t* rowStep;
    const wchar_t* interval;
    const char16_t* message;
    int box;
  } cases[] = {
      {L"0", L"100", u"帧数必须大于1且小于30", kRowStepEdit},
      {L"31", L"100", u"帧数必须大于1且小于30", kRowStepEdit},
      {L"-1", L"100", u"帧数必须大于1且小于30", kRowStepEdit},
      {L"", L"100", u"帧数必须大于1且小于30", kRowStepEdit},
      {L"20", L"", u"录制间隔必须大于30且小于800", kIntervalEdit},
      {L"20", L"29", u"录制间隔必须大于30且小于800", kIntervalEdit},
      {L"20", L"801", u"录制间隔必须大于30且小于800", kIntervalEdit},
      {L"20", L"abc", u"录制间隔必须大于30且小于800", kIntervalEdit},
      {L"0", L"801", u"帧数必须大于1且小于30", kRowStepEdit},  // the first check speaks first
  };
  for (const Case& c : cases) {
    // The trace needs narrow text, so the UTF-16 goes through GBK to UTF-8.
    SCOPED_TRACE(testing::Message() << "rowStep '" << GbkToUtf8(Utf16ToGbk(reinterpret_cast<const char16_t*>(c.rowStep)))
                                    << "' interval '"
                                    << GbkToUtf8(Utf16ToGbk(reinterpret_cast<const char16_t*>(c.interval))) << "'");
    auto ctx = Context();
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    SetText(w.control(kRowStepEdit), c.rowStep);
    SetText(w.control(kIntervalEdit), c.interval);
    // Must be in place before the click: without it the click would wait inside the message box
    // until someone closed it.
    BoxCatcher catcher;
    Click(w, kSettingsOk);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, c.message);
    EXPECT_EQ(catcher.boxes[0].caption, u"信息：");
    // System icons loaded with a null instance are shared, so the same icon gives the same handle
    // and the handles can be compared.
    EXPECT_EQ(catcher.boxes[0].icon, LoadIconW(nullptr, IDI_EXCLAMATION));
    EXPECT_FALSE(w.closed());
    EXPECT_EQ(GetFocus(), w.control(c.box));
    DWORD from = 0, to = 0;
    // The selection must run from 0 to the end of the text, so that typing replaces the refused
    // value. For an empty box both ends are 0.
    SendMessageW(w.control(c.box), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, static_cast<DWORD>(GetWindowTextLengthW(w.control(c.box))));
    EXPECT_TRUE(calls.empty());
  }
}

// Shows that OK checks everything before it stores anything: the interval of 900 fails, and none
// of the valid edits beside it may reach the config or the stop hotkey.
TEST_F(SettingsWindowTest, RefusedOkChangesNothing) {
  const CaptureConfig before = config;
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  // Everything else edited and valid; only the interval fails.
  SendMessageW(w.control(kBitDepthCombo), CB_SETCURSEL, 6, 0);
  SetText(w.control(kRowStepEdit), L"7");
  SetText(w.control(kTitleEdit), L"别的");
  Click(w, kBmpRadio);
  SendMessageW(w.control(kStopKeyCombo), CB_SETCURSEL, 0, 0);
  SendMessageW(w.control(kStopAltCheck), BM_SETCHECK, BST_CHECKED, 0);
  SetText(w.control(kIntervalEdit), L"900");
  BoxCatcher catcher;
  Click(w, kSettingsOk);
  ASSERT_EQ(catcher.boxes.size(), 1u);
  EXPECT_TRUE(Same(config, before));
  EXPECT_EQ(hotkeys.stop.key, 121);
  EXPECT_EQ(hotkeys.stop.modifiers, 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(w.closed());
}

// Both ends of each range are accepted. The third row shows that a number followed by other
// characters counts by its leading digits, so "250ms" stores 250. The hotkeys must be registered
// before the capture config is applied.
TEST_F(SettingsWindowTest, LimitsAreAcceptedAndStoredThenHotkeysThenApply) {
  struct Case {
    const wchar_t* rowStep;
    const wchar_t* interval;
    int rowStepValue, intervalValue;
  } cases[] = {{L"1", L"800", 1, 800}, {L"30", L"30", 30, 30}, {L"12", L"250ms", 12, 250}};
  for (const Case& c : cases) {
    // The fixture lives through the whole loop, so the calls logged by the previous pass have to
    // go first.
    calls.clear();
    auto ctx = Context();
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    SetText(w.control(kRowStepEdit), c.rowStep);
    SetText(w.control(kIntervalEdit), c.interval);
    // No box is expected; the catcher keeps an unexpected one from blocking the test and lets the
    // next check report it.
    BoxCatcher catcher;
    Click(w, kSettingsOk);
    EXPECT_TRUE(catcher.boxes.empty());
    EXPECT_TRUE(w.closed());
    EXPECT_TRUE(w.accepted());
    // OK destroys the window instead of hiding it, so results are read from the records and from
    // accepted().
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_EQ(config.rowStep, c.rowStepValue);
    EXPECT_EQ(config.intervalMs, c.intervalValue);
    EXPECT_EQ(calls, (std::vector<std::string>{"hotkeys", "apply"}));
  }
}

// Follows each kind of control into the records. Ctrl counts 1, Shift 2 and Alt 4 in the modifier
// mask, so Ctrl with Shift gives 3. The stop hotkey is left alone and must come back as 121
// without modifiers.
TEST_F(SettingsWindowTest, OkStoresWhatTheControlsShow) {
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  SendMessageW(w.control(kBitDepthCombo), CB_SETCURSEL, 5, 0);  // 24位
  Click(w, kJpgRadio);
  SendMessageW(w.control(kQualityCombo), CB_SETCURSEL, 64, 0);
  // The Normal preset has this box checked, so clearing it is a real change.
  SendMessageW(w.control(kCaptureLayeredCheck), BM_SETCHECK, BST_UNCHECKED, 0);
  // An empty title box must not store an empty title; the config ends with the same title it had
  // before.
  SetText(w.control(kTitleEdit), L"");
  SendMessageW(w.control(kStartPauseKeyCombo), CB_SETCURSEL, 2, 0);  // C键
  SendMessageW(w.control(kStartPauseCtrlCheck), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(w.control(kStartPauseShiftCheck), BM_SETCHECK, BST_CHECKED, 0);
  Click(w, kSettingsOk);
  ASSERT_TRUE(w.accepted());
  EXPECT_EQ(config.bitDepth, 24);
  EXPECT_EQ(config.imageFormat, 1);
  EXPECT_EQ(config.quality, 64);
  EXPECT_EQ(config.captureLayered, 0);
  EXPECT_EQ(config.accelerate, 1);
  // The title is kept in GBK, so the UTF-8 literal is converted before the comparison.
  EXPECT_EQ(config.playerTitle, Utf8ToGbk("正在播放"));
  EXPECT_EQ(hotkeys.startPause.key, 67);
  EXPECT_EQ(hotkeys.startPause.modifiers, 3);
  EXPECT_EQ(hotkeys.stop.key, 121);
  EXPECT_EQ(hotkeys.stop.modifiers, 0);
}

// The "效果" tab: the highlight boxes open as the records have them and OK
// stores them; the prompt box opens as the session has it and OK hands it on
// only when it was changed, before the settings are applied.
TEST_F(SettingsWindowTest, EffectsTabOpensOnTheRecordsAndOkStoresIt) {
  struct Case {
    bool pointer, clicks, prompt;  // at opening
    bool clickPointer, clickClicks, clickPrompt;
    std::vector<std::string> calls;
  } cases[] = {
      {false, false, true, false, false, false, {"hotkeys", "apply"}},
      {false, false, true, true, true, true, {"hotkeys", "prompt off", "apply"}},
      {true, false, false, true, true, true, {"hotkeys", "prompt on", "apply"}},
      {true, true, false, false, false, false, {"hotkeys", "apply"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pointer << c.clicks << c.prompt << c.clickPrompt);
    config = AfterPreset(1);
    config.highlightPointer = c.pointer;
    config.showClicks = c.clicks;
    promptShown = c.prompt;
    calls.clear();
    auto ctx = Context();
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    EXPECT_EQ(IsChecked(w.control(kHighlightPointerCheck)), c.pointer);
    EXPECT_EQ(IsChecked(w.control(kShowClicksCheck)), c.clicks);
    EXPECT_EQ(IsChecked(w.control(kFinishedPromptCheck)), c.prompt);
    if (c.clickPointer) Click(w, kHighlightPointerCheck);
    if (c.clickClicks) Click(w, kShowClicksCheck);
    if (c.clickPrompt) Click(w, kFinishedPromptCheck);
    Click(w, kSettingsOk);
    ASSERT_TRUE(w.accepted());
    EXPECT_EQ(config.highlightPointer != 0, c.pointer != c.clickPointer);
    EXPECT_EQ(config.showClicks != 0, c.clicks != c.clickClicks);
    EXPECT_EQ(promptShown, c.prompt != c.clickPrompt);
    EXPECT_EQ(calls, c.calls);
  }
}

// A key that the list lacks leaves the combo unselected, and OK then stores -1. A mask outside 0
// to 7 is ignored as a whole: 9 contains the Ctrl bit, yet no box is checked and 0 is stored. The
// start hotkey's mask 6 is Shift with Alt and survives the round trip.
TEST_F(SettingsWindowTest, KeyOutsideTheListOpensUnselectedAndStoresMinusOne) {
  hotkeys.stop = {48, 9};  // "0" key, mask outside 0 to 7
  hotkeys.startPause = {120, 6};
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  EXPECT_EQ(SendMessageW(w.control(kStopKeyCombo), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_FALSE(IsChecked(w.control(kStopCtrlCheck)) || IsChecked(w.control(kStopShiftCheck)) ||
               IsChecked(w.control(kStopAltCheck)));
  EXPECT_TRUE(IsChecked(w.control(kStartPauseShiftCheck)) && IsChecked(w.control(kStartPauseAltCheck)));
  EXPECT_FALSE(IsChecked(w.control(kStartPauseCtrlCheck)));
  Click(w, kSettingsOk);
  ASSERT_TRUE(w.accepted());
  EXPECT_EQ(hotkeys.stop.key, -1);
  EXPECT_EQ(hotkeys.stop.modifiers, 0);
  EXPECT_EQ(hotkeys.startPause.modifiers, 6);
}

// The window opens while recording (1) or paused (2), but OK is refused. The row step of 0 would
// bring up its own message; getting a single box with the recording text shows that the state is
// checked before the ranges.
TEST_F(SettingsWindowTest, OkWhileRecordingOrPausedIsRefused) {
  for (std::int32_t s : {1, 2}) {
    state = s;
    const CaptureConfig before = config;
    auto ctx = Context();
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    SetText(w.control(kRowStepEdit), L"0");  // the recording check comes first
    SetText(w.control(kTitleEdit), L"x");
    BoxCatcher catcher;
    Click(w, kSettingsOk);
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, u"录像时无法设置，请先关闭录像！");
    EXPECT_EQ(catcher.boxes[0].icon, LoadIconW(nullptr, IDI_HAND));
    EXPECT_FALSE(w.closed());
    EXPECT_TRUE(Same(config, before));
    EXPECT_TRUE(calls.empty());
  }
}

// Greying the list does not clear it: 80 chosen under JPG is still selected after the switch to
// BMP, and OK stores it together with format 3.
TEST_F(SettingsWindowTest, FormatRadiosToggleTheQualityListAndKeepItsSelection) {
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  HWND quality = w.control(kQualityCombo);
  Click(w, kJpgRadio);
  EXPECT_TRUE(IsWindowEnabled(quality));
  EXPECT_TRUE(IsChecked(w.control(kJpgRadio)));
  EXPECT_FALSE(IsChecked(w.control(kPngRadio)));
  SendMessageW(quality, CB_SETCURSEL, 80, 0);
  Click(w, kBmpRadio);
  EXPECT_FALSE(IsWindowEnabled(quality));
  EXPECT_TRUE(IsChecked(w.control(kBmpRadio)));
  EXPECT_FALSE(IsChecked(w.control(kJpgRadio)));
  EXPECT_EQ(SendMessageW(quality, CB_GETCURSEL, 0, 0), 80);
  Click(w, kSettingsOk);
  EXPECT_EQ(config.imageFormat, 3);
  EXPECT_EQ(config.quality, 80);
}

// Values the controls cannot show do not survive OK. Depth 0 leaves the list on its 默认 entry,
// which stores 2; format 7 checks no radio button, and no checked button stores 0.
TEST_F(SettingsWindowTest, UnknownDepthAndFormatOpenAsCreated) {
  config.bitDepth = 0;
  config.imageFormat = 7;
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  EXPECT_EQ(SelectedText(w.control(kBitDepthCombo)), u"默认");
  EXPECT_FALSE(IsChecked(w.control(kBmpRadio)) || IsChecked(w.control(kJpgRadio)) ||
               IsChecked(w.control(kPngRadio)));
  EXPECT_FALSE(IsWindowEnabled(w.control(kQualityCombo)));
  Click(w, kSettingsOk);
  EXPECT_EQ(config.bitDepth, 2);
  EXPECT_EQ(config.imageFormat, 0);
}

// Runs once through the Cancel button and once through WM_CLOSE, which the frame's close button
// leads to. Both must drop the edits and run no callback.
TEST_F(SettingsWindowTest, CancelAndCloseChangeNothing) {
  for (bool byFrame : {false, true}) {
    const CaptureConfig before = config;
    auto ctx = Context();
    SettingsWindow w(ctx);
    ASSERT_TRUE(w.Create(nullptr));
    SetText(w.control(kRowStepEdit), L"9");
    SetText(w.control(kTitleEdit), L"x");
    if (byFrame) {
      SendMessageW(w.hwnd(), WM_CLOSE, 0, 0);
    } else {
      Click(w, kSettingsCancel);
    }
    EXPECT_TRUE(w.closed());
    EXPECT_FALSE(w.accepted());
    EXPECT_TRUE(Same(config, before));
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(SettingsWindowTest, RowStepBoxTypesOnlyDigitsAndMinus) {
  auto ctx = Context();
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  HWND edit = w.control(kRowStepEdit);
  SetText(edit, L"");
  // Sent as WM_CHAR so that the characters meet the box's typing filter, which SetText goes
  // around. 'a' and 'x' are dropped, '-' and '5' are taken, and '7' is refused because two
  // characters are already there.
  for (wchar_t ch : {L'a', L'-', L'x', L'5', L'7'}) SendMessageW(edit, WM_CHAR, ch, 0);
  EXPECT_EQ(TextOf(edit), u"-5");  // at most two characters
  // Backspace also arrives as WM_CHAR, so the filter has to let it through or typed text could not
  // be corrected.
  SendMessageW(edit, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(TextOf(edit), u"-");
}

// ShowSettingsWindow returns only when the window closes, so a timer has to act from inside its
// loop. The owner must be disabled while the window is open and enabled again afterwards.
TEST_F(SettingsWindowTest, ShowIsModalToTheOwner) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(owner);
  // Static because a timer callback carries no pointer of ours, and a member function of a local
  // struct can use only the static locals around it.
  static HWND ownerSeen;
  static BOOL ownerEnabledInside;
  ownerSeen = owner;
  // Starts as TRUE, so the later check passes only if the callback really ran and found the owner
  // disabled.
  ownerEnabledInside = TRUE;
  // A thread timer runs inside the window's own loop and presses Cancel.
  struct Press {
    static void CALLBACK Cancel(HWND, UINT, UINT_PTR, DWORD) {
      HWND w = FindWindowW(L"KorvSettingsWindow", L"设置");
      // The timer repeats every 50 ms, so a tick that comes before the window exists is simply
      // skipped.
      if (!w) return;
      ownerEnabledInside = IsWindowEnabled(ownerSeen);
      SendMessageW(GetDlgItem(w, IDCANCEL), BM_CLICK, 0, 0);
    }
  };
  // A timer without a window is delivered through the thread's message queue, so any loop that
  // dispatches messages calls it. The system picks the id, and KillTimer needs that returned
  // value.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, &Press::Cancel);
  auto ctx = Context();
  EXPECT_FALSE(ShowSettingsWindow(owner, ctx));
  KillTimer(nullptr, timer);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Searches by class among the top-level windows of the desktop, so a settings window left open
  // by another process would fail this too.
  EXPECT_EQ(FindWindowW(L"KorvSettingsWindow", nullptr), nullptr);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace korv
