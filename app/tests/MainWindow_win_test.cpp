// The real main window, driven in-process: layout, menus, toolbar, tray,
// closing rule, live view switch, about window and scrolling.
#include "app/MainWindow_win.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AboutWindow_win.h"
#include "app/Recorder_win.h"
#include "app/RecorderInstance_win.h"
#include "app/ResourceIds.h"
#include "app/Startup_win.h"
#include "app/ViewScrolling.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Menu_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"

namespace korv {
namespace {

using test::FindMessageBox;
using test::MessageBoxText;
using test::PumpUntil;
using test::RunSoon;
using test::TextOf;

// The variable exists just so that the call runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);

// The window is new for each test, but recorder() is shared by them all. A state or interval set
// by one test would reach the next, so SetUp puts back Idle and 100 ms.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder()->session().SetStateForTests(RecordingState::Idle);
    recorder()->captureConfig.intervalMs = 100;
    window = std::make_unique<MainWindow>(*recorder());
    ASSERT_TRUE(window->Open());
    PumpUntil([] { return true; });
  }
  void TearDown() override {
    // Back to Idle first, so the window is not torn down with a run apparently in progress.
    recorder()->session().SetStateForTests(RecordingState::Idle);
    window.reset();
    PumpUntil([] { return true; });
  }
  RECT Child(HWND h) { return ChildRect(h); }
  std::unique_ptr<MainWindow> window;
};

// Checks the layout of a freshly opened window. The toolbar is 794 wide in a window of 632, so its
// right end is cut off by the parent. The separator spans 37 to 43, overlapping the toolbar's last
// rows and the first row of the picture box at 42.
TEST_F(MainWindowTest, TitlePlaceAndControls) {
  HWND h = window->hwnd();
  EXPECT_EQ(TextOf(h), L"KorvaneV1.2");
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.right - r.left, 632);
  EXPECT_EQ(r.bottom - r.top, 478);

  RECT tb = Child(window->toolbar().hwnd());
  EXPECT_EQ(tb.left, 0);
  EXPECT_EQ(tb.top, 0);
  EXPECT_EQ(tb.right, 794);
  EXPECT_EQ(tb.bottom, 40);
  RECT sep = Child(window->control(kIdSeparator));
  EXPECT_EQ(sep.left, -5);
  EXPECT_EQ(sep.top, 37);
  EXPECT_EQ(sep.bottom - sep.top, 6);
  RECT pic = Child(window->pictureBox());
  EXPECT_EQ(pic.left, 0);
  EXPECT_EQ(pic.top, 42);
  // The canvas is a child of the picture box and as large as the screen.
  EXPECT_EQ(GetParent(window->canvas()), window->pictureBox());
  RECT c = Child(window->canvas());
  EXPECT_EQ(c.right - c.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(c.bottom - c.top, GetSystemMetrics(SM_CYSCREEN));

  // A period of 0 means the timer is stopped.
  EXPECT_EQ(window->recordTimer.period(), 0u);
  EXPECT_EQ(window->blinkTimer.period(), 0u);
  EXPECT_EQ(window->liveViewTimer.period(), 0u);
}

// Compares the menus with a table in display order. The table has to list separators too, because
// an entry's position is worked out from the entries before it in the same menu.
TEST_F(MainWindowTest, MenuTextsAndStates) {
  HMENU bar = GetMenu(window->hwnd());
  ASSERT_EQ(bar, window->menuBar());
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  const wchar_t* titles[] = {L"操作(&F)", L"设置(&T)", L"帮助(&H)"};
  for (int i = 0; i < 3; ++i) {
    wchar_t buf[64] = {};
    GetMenuStringW(bar, i, buf, 63, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(buf), titles[i]);
  }
  struct Item {
    int menu;
    int id;  // 0: separator
    const wchar_t* text;
    bool enabled;
  };
  const Item items[] = {
      {0, kCmdToggleRecording, L"&F.开始录象", true},
      {0, kCmdStopRecording, L"&R.停止录像", false},
      {0, kCmdOpenRecording, L"&B.播放录象", true},
      {0, kCmdExportVideo, L"&E.导出视频...", true},
      {0, 0, nullptr, false},
      {0, kCmdRefreshView, L"&Q.刷新屏幕", true},
      {0, kCmdLiveView, L"&S.动态浏览", true},
      {0, kCmdSaveScreen, L"&S.保存屏幕", true},
      {0, 0, nullptr, false},
      {0, kCmdExit, L"&X.退出程序", true},
      {1, kCmdSettings, L"&O.系统设置", true},
      {1, 0, nullptr, false},
      {1, kCmdPresetLow, L"&X.低级配置(文件短小)", true},
      {1, kCmdPresetNormal, L"&Y.正常配置", true},
      {1, kCmdPresetHigh, L"&Z.高级配置(文件较大)", true},
      {2, kCmdAbout, L"&A.关于", true},
  };
  int position[3] = {};
  for (const Item& it : items) {
    HMENU sub = GetSubMenu(bar, it.menu);
    // Counts separately for each menu: the first separator of menu 0 comes after four commands, so
    // it is looked up at position 4.
    int pos = position[it.menu]++;
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(sub, pos, TRUE, &mi));
    if (!it.id) {
      EXPECT_TRUE(mi.fType & MFT_SEPARATOR) << it.menu << ":" << pos;
      continue;
    }
    EXPECT_EQ(static_cast<int>(mi.wID), it.id);
    EXPECT_EQ(MenuItemText(bar, it.id), it.text);
    EXPECT_EQ(IsMenuItemEnabled(bar, it.id), it.enabled) << it.id;
    EXPECT_FALSE(IsMenuItemChecked(bar, it.id)) << it.id;
  }
  // The counters now hold the number of entries expected, so this catches an item added after the
  // last one in the table.
  for (int m = 0; m < 3; ++m) EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, m)), position[m]);
}

// Item numbers count separators: of the 11 items, 2, 4, 6 and 8 are separators and the other seven
// are buttons. Caption and tooltip are separate texts and often differ.
TEST_F(MainWindowTest, ToolbarCaptionsTooltipsAndStates) {
  Toolbar& tb = window->toolbar();
  ASSERT_EQ(tb.ItemCount(), 11);
  EXPECT_EQ(SendMessageW(tb.hwnd(), TB_BUTTONCOUNT, 0, 0), 11);
  struct Item {
    int item;
    int id;
    const wchar_t* caption;
    const wchar_t* tooltip;
    bool enabled;
  };
  const Item items[] = {
      {0, kCmdToggleRecording, L"开始录象", L"开始录像", true},
      {1, kCmdStopRecording, L"停止录像", L"停止录像", false},
      {3, kCmdOpenRecording, L"播放录象", L"播放录象文件", true},
      {5, kCmdRefreshView, L"刷新屏幕", L"刷新屏幕", true},
      {7, kCmdSettings, L"设置", L"系统设置", true},
      {9, kCmdAbout, L"关于", L"关于本程序", true},
      {10, kCmdExit, L"退出", L"退出本程序", true},
  };
  HWND tips = reinterpret_cast<HWND>(SendMessageW(tb.hwnd(), TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  for (const Item& it : items) {
    EXPECT_EQ(tb.CommandId(it.item), it.id);
    EXPECT_EQ(tb.Caption(it.item), it.caption);
    EXPECT_EQ(tb.IsEnabled(it.item), it.enabled) << it.item;
    // Ask the window as the tooltip control would.
    NMTTDISPINFOW info{};
    // The request names the button by its command id, not by its item number. Sending it directly
    // spares the test from hovering the mouse and waiting for the tooltip's delay.
    info.hdr.hwndFrom = tips;
    info.hdr.idFrom = static_cast<UINT_PTR>(it.id);
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(window->hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_EQ(std::wstring(info.lpszText), it.tooltip);
  }
  for (int sep : {2, 4, 6, 8}) {
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageW(tb.hwnd(), TB_GETBUTTON, sep, reinterpret_cast<LPARAM>(&b)));
    EXPECT_TRUE(b.fsStyle & BTNS_SEP) << sep;
  }
  // Captions change in place; the recording commands rely on it.
  tb.SetCaption(kItemRecord, L"暂停");
  EXPECT_EQ(tb.Caption(kItemRecord), L"暂停");
  // Stop was found disabled above, so this shows a real change.
  tb.Enable(kItemStop, true);
  EXPECT_TRUE(tb.IsEnabled(kItemStop));
}

// Checks the recorder's own idea of its icon, then asks the shell, then looks at the three images
// and the resources linked into this executable.
TEST_F(MainWindowTest, TrayIconPresentWithTooltip) {
  TrayIcon& tray = window->tray();
  EXPECT_TRUE(tray.present());
  EXPECT_EQ(tray.tooltip(), L"KorvaneV1.2");
  EXPECT_EQ(tray.icon(), window->trayImage(TrayImage::Normal));
  // The shell knows the icon: modifying it succeeds only when it exists.
  NOTIFYICONDATAW nd{};
  nd.cbSize = sizeof nd;
  nd.hWnd = window->hwnd();
  // The shell knows an icon by its window and id together, so this must be the id the window
  // registered. The same number comes as wParam in the tray messages sent by the tests below.
  nd.uID = 1;
  nd.uFlags = NIF_TIP;
  lstrcpyW(nd.szTip, L"KorvaneV1.2");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nd));

  for (TrayImage t : {TrayImage::Normal, TrayImage::Blink, TrayImage::Paused}) {
    HICON icon = window->trayImage(t);
    ASSERT_NE(icon, nullptr);
    ICONINFO ii{};
    // GetIconInfo makes new bitmaps that the caller must delete. The color bitmap is null for a
    // monochrome icon, hence the check before deleting it.
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmMask, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
  }
  for (int id : {IDR_TRAY_NORMAL, IDR_TRAY_BLINK, IDR_TRAY_PAUSED}) {
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, r), 766u);
  }
}

// 0 means the event is ignored. Clicks are reported on release, so pressing a button yields
// nothing, and WM_CONTEXTMENU gives the same code as a right click.
TEST_F(MainWindowTest, TrayEventCodes) {
  const struct {
    UINT mouse;
    int code;
  } cases[] = {{WM_LBUTTONUP, 1}, {WM_LBUTTONDBLCLK, 2}, {WM_RBUTTONUP, 3}, {WM_CONTEXTMENU, 3},
               {WM_LBUTTONDOWN, 0}, {WM_RBUTTONDOWN, 0}, {WM_MOUSEMOVE, 0}};
  for (const auto& c : cases) EXPECT_EQ(TrayIcon::EventCode(c.mouse), c.code) << c.mouse;
}

// A single left click has its own event code but must not bring the window back. A double click
// does so from both the hidden and the minimized state.
TEST_F(MainWindowTest, TrayDoubleClickRestoresLeftClickDoesNothing) {
  HWND h = window->hwnd();
  ShowWindow(h, SW_HIDE);
  SendMessageW(h, kTrayMessage, 1, WM_LBUTTONUP);
  EXPECT_FALSE(IsWindowVisible(h));
  SendMessageW(h, kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(h));

  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(h));
  SendMessageW(h, kTrayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(IsWindowVisible(h));
  // Being visible is not enough: the keyboard must go to the restored window as well.
  EXPECT_EQ(GetFocus(), h);
}

// Covers what a running recorder does when it is started again. A minimized window comes back to
// the front with no balloon. One hidden during a run stays hidden, and the balloon answers in its
// place.
TEST_F(MainWindowTest, StartedAgainRestoresAShownWindowAndABalloonAnswersForAHiddenOne) {
  HWND h = window->hwnd();
  ShowWindow(h, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(h));
  SendMessageW(h, StartedAgainMessage(), 0, 0);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_EQ(GetForegroundWindow(), h);
  EXPECT_EQ(window->tray().balloon(), L"");

  // Hidden while a run records: the run is left alone.
  recorder()->session().SetStateForTests(RecordingState::Recording);
  ShowWindow(h, SW_HIDE);
  SendMessageW(h, StartedAgainMessage(), 0, 0);
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(window->tray().balloon(), kAlreadyRunningText);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
}

TEST_F(MainWindowTest, TrayRightClickPopsTheOperationMenu) {
  // Greyed beforehand so that the popup has a state to show which a menu built anew would lack.
  EnableMenuItemById(window->menuBar(), kCmdRefreshView, false);
  HMENU shown = nullptr;
  // Has to be arranged before the click is sent: the popup runs its own message loop, so the send
  // below does not return until the menu ends. Returning false means the menu is not up yet;
  // EndMenu then closes it and lets the test go on.
  RunSoon([&] {
    // #32768 is the window class of popup menus.
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (!popup || !IsWindowVisible(popup)) return false;
    shown = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    EndMenu();
    return true;
  });
  SendMessageW(window->hwnd(), kTrayMessage, 1, WM_RBUTTONUP);
  // The same items with the same states, because it is the same menu.
  EXPECT_EQ(shown, window->operationMenu());
  // If no popup was caught, the check above has already failed, and the fallback avoids asking a
  // null menu.
  EXPECT_FALSE(IsMenuItemEnabled(shown ? shown : window->operationMenu(), kCmdRefreshView));
}

// A paused run counts as recording: closing hides the window and keeps the tray icon as the way
// back. With the same window idle, closing destroys it and removes the icon.
TEST_F(MainWindowTest, CloseWhileRecordingHidesInstead) {
  HWND h = window->hwnd();
  recorder()->session().SetStateForTests(RecordingState::Paused);
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_TRUE(window->tray().present());
  recorder()->session().SetStateForTests(RecordingState::Idle);
  SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(window->tray().present());
}

TEST_F(MainWindowTest, LiveViewSwitch) {
  HMENU bar = window->menuBar();
  // Differs from the 100 ms set in SetUp, which proves that the period is taken from the
  // configuration when live view is switched on.
  recorder()->captureConfig.intervalMs = 250;
  SendMessageW(window->hwnd(), WM_COMMAND, kCmdLiveView, 0);
  EXPECT_TRUE(IsMenuItemChecked(bar, kCmdLiveView));
  EXPECT_EQ(window->liveViewTimer.period(), 250u);
  SendMessageW(window->hwnd(), WM_COMMAND, kCmdLiveView, 0);
  EXPECT_FALSE(IsMenuItemChecked(bar, kCmdLiveView));
  EXPECT_EQ(window->liveViewTimer.period(), 0u);
}

// The refusal applies to a paused run too. It must change neither the check mark nor the timer.
TEST_F(MainWindowTest, LiveViewRefusedWhileRecording) {
  for (RecordingState s : {RecordingState::Recording, RecordingState::Paused}) {
    recorder()->session().SetStateForTests(s);
    std::wstring text;
    bool sawBox = false;
    // ToggleLiveView does not return while its message box is open, so the box is answered from
    // here. sawBox tells a box that never appeared from one with the wrong text.
    RunSoon([&] {
      HWND box = FindMessageBox(L"信息：");
      if (!box) return false;
      sawBox = true;
      text = MessageBoxText(box);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    recorder()->ToggleLiveView();
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(text, L"录像中无法浏览！");
    EXPECT_FALSE(IsMenuItemChecked(window->menuBar(), kCmdLiveView));
    EXPECT_EQ(window->liveViewTimer.period(), 0u);
  }
}

// The command returns only when the window is closed, so its properties are collected in the
// callback while it is open and compared afterwards. The disabled owner is what shows that the
// window is modal.
TEST_F(MainWindowTest, AboutWindowIsModalAndCloses) {
  HWND owner = window->hwnd();
  bool ownerDisabled = false;
  std::wstring title, label, group, notes, face;
  LONG fontHeight = 0;
  BYTE charset = 0;
  SIZE size{};
  RunSoon([&] {
    HWND about = FindWindowW(nullptr, L"关于");
    if (!about || !IsWindowVisible(about)) return false;
    ownerDisabled = !IsWindowEnabled(owner);
    title = TextOf(about);
    RECT r{};
    GetWindowRect(about, &r);
    size = {r.right - r.left, r.bottom - r.top};
    HWND lbl = FindWindowExW(about, nullptr, L"STATIC", nullptr);
    label = TextOf(lbl);
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(lbl, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    face = lf.lfFaceName;
    fontHeight = lf.lfHeight;
    charset = lf.lfCharSet;
    HWND grp = FindWindowExW(about, nullptr, L"BUTTON", nullptr);
    group = TextOf(grp);
    // FindWindowExW searches direct children only. The notes belong to the group box, so the
    // search starts there; the label was found under the window itself.
    notes = TextOf(FindWindowExW(grp, nullptr, L"STATIC", nullptr));
    // Posted, so that this callback can finish before the window starts to close.
    PostMessageW(about, WM_CLOSE, 0, 0);
    return true;
  });
  SendMessageW(owner, WM_COMMAND, kCmdAbout, 0);  // returns when it is closed
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(FindWindowW(nullptr, L"关于"), nullptr);
  EXPECT_EQ(title, L"关于");
  EXPECT_EQ(size.cx, 305);
  EXPECT_EQ(size.cy, 216);
  EXPECT_EQ(label, L"KorvaneV1.2");
  EXPECT_EQ(face, L"楷体_GB2312");
  // A negative height asks for the character height, without the internal leading.
  EXPECT_EQ(fontHeight, -21);
  EXPECT_EQ(charset, GB2312_CHARSET);
  EXPECT_EQ(group, L"说明");
  EXPECT_EQ(notes,
            L"1、本程序制作出的录像文件为可执行文件(exe)\r\n\r\n2、录制后打开即可播放；无需第三方播放器\r\n\r\n"
            L"3、默认按键:F9(继续/暂停) F10(停止并保存)\r\n\r\n4、滚轮滚动上下移动；Ctrl+滚轮滚动左右移动");
}

// --- scrolling ---

class ScrollingTest : public MainWindowTest {
 protected:
  // The canvas is moved, not repainted at an offset: scrolled by 20 it stands at -20 within the
  // picture box.
  POINT CanvasAt() {
    RECT c = Child(window->canvas());
    return {c.left, c.top};
  }
  // The whole box including its border, as the layout places it. Inside() is smaller and is what
  // the scroll ranges are computed from.
  SIZE View() {
    RECT p{};
    GetWindowRect(window->pictureBox(), &p);
    return {p.right - p.left, p.bottom - p.top};
  }
  // The visible area: the picture box without its sunken border.
  SIZE Inside() {
    RECT p{};
    GetClientRect(window->pictureBox(), &p);
    return {p.right, p.bottom};
  }
  SIZE CanvasSize() {
    RECT c = Child(window->canvas());
    return {c.right - c.left, c.bottom - c.top};
  }
  // The distance goes in the high word as a signed 16-bit value, so -120 becomes 0xFF88; the key
  // flags go in the low word. A negative distance scrolls down, or right with Ctrl.
  void Wheel(int delta, WPARAM keys = 0) {
    SendMessageW(window->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                 0);
  }
  void Resize(int w, int h) {
    SetWindowPos(window->hwnd(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The range is what of the canvas doesn't fit plus a margin of 3. A canvas 1024 wide in a
  // visible width of 600 gives a maximum of 427.
  void ExpectReset() {
    POINT at = CanvasAt();
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(window->hScroll().position(), 0);
    EXPECT_EQ(window->vScroll().position(), 0);
    SIZE v = Inside(), c = CanvasSize();
    EXPECT_EQ(window->hScroll().maximum(), c.cx - v.cx + 3);
    EXPECT_EQ(window->vScroll().maximum(), c.cy - v.cy + 3);
  }
};

// Scrolls both ways before each resize, so the return to the top left can be seen. The picture box
// gets what the 16-pixel scroll bars and the 42 pixels above it leave, and the separator is kept
// 50 wider than the outer window.
TEST_F(ScrollingTest, EveryResizeResetsToTopLeft) {
  ExpectReset();
  const SIZE sizes[] = {{800, 600}, {400, 300}, {1000, 700}, {632, 478}};
  for (SIZE s : sizes) {
    Wheel(-120);
    Wheel(-120, MK_CONTROL);
    Resize(s.cx, s.cy);
    RECT client{};
    GetClientRect(window->hwnd(), &client);
    SIZE v = View();
    EXPECT_EQ(v.cx, client.right - 16) << s.cx;
    EXPECT_EQ(v.cy, client.bottom - 42 - 16) << s.cy;
    RECT hs = Child(window->hScroll().hwnd()), vs = Child(window->vScroll().hwnd());
    EXPECT_EQ(hs.left, 0);
    EXPECT_EQ(hs.top, client.bottom - 16);
    EXPECT_EQ(hs.right - hs.left, v.cx);
    EXPECT_EQ(vs.left, client.right - 16);
    EXPECT_EQ(vs.top, 42);
    EXPECT_EQ(vs.bottom - vs.top, v.cy);
    RECT outer{};
    GetWindowRect(window->hwnd(), &outer);
    RECT sep = Child(window->control(kIdSeparator));
    EXPECT_EQ(sep.right - sep.left, outer.right - outer.left + 50);
    ExpectReset();
  }
}

TEST_F(ScrollingTest, WheelStepsOfTwentyUpToTheMaximum) {
  Wheel(-120);
  EXPECT_EQ(window->vScroll().position(), 20);
  EXPECT_EQ(CanvasAt().y, -20);
  Wheel(-240);  // a larger distance is still one step
  EXPECT_EQ(window->vScroll().position(), 40);
  Wheel(120);
  EXPECT_EQ(window->vScroll().position(), 20);
  EXPECT_EQ(CanvasAt().y, -20);
  EXPECT_EQ(CanvasAt().x, 0);

  Wheel(-120, MK_CONTROL);
  EXPECT_EQ(window->hScroll().position(), 20);
  EXPECT_EQ(CanvasAt().x, -20);

  int vmax = window->vScroll().maximum();
  // Enough steps to overshoot: for a maximum of 427 this makes 24 steps, or 480, so the position
  // has to stop at the maximum. The same number upward overshoots 0.
  for (int i = 0; i < vmax / 20 + 3; ++i) Wheel(-120);
  EXPECT_EQ(window->vScroll().position(), vmax);
  EXPECT_EQ(CanvasAt().y, -vmax);
  for (int i = 0; i < vmax / 20 + 3; ++i) Wheel(120);
  EXPECT_EQ(window->vScroll().position(), 0);
  EXPECT_EQ(CanvasAt().y, 0);
}

TEST_F(ScrollingTest, TheLastColumnAndRowComeIntoViewWithTheMargin) {
  const int vmax = window->vScroll().maximum(), hmax = window->hScroll().maximum();
  for (int i = 0; i < vmax / 20 + 3; ++i) Wheel(-120);
  for (int i = 0; i < hmax / 20 + 3; ++i) Wheel(-120, MK_CONTROL);
  // At the maxima the canvas's far edges sit 3 pixels inside the visible area.
  const POINT at = CanvasAt();
  const SIZE c = CanvasSize(), v = Inside();
  EXPECT_EQ(at.x + c.cx, v.cx - 3);
  EXPECT_EQ(at.y + c.cy, v.cy - 3);
  EXPECT_LT(v.cx, View().cx);  // the box has a border, so the two differ
}

// Shift, alone or with Ctrl, and distances below a full notch of 120 must leave both positions at
// 0.
TEST_F(ScrollingTest, OtherModifiersAndPartialNotchesDoNothing) {
  Wheel(-120, MK_SHIFT);
  Wheel(-120, MK_SHIFT | MK_CONTROL);
  Wheel(-60);
  Wheel(90, MK_CONTROL);
  // The key flags of a wheel message have no bit for Alt, so the handler is called directly with
  // its own step and key values.
  window->OnWheel(-1, 4);  // Alt
  window->OnWheel(-1, 5);  // Ctrl+Alt
  EXPECT_EQ(window->vScroll().position(), 0);
  EXPECT_EQ(window->hScroll().position(), 0);
  POINT at = CanvasAt();
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
}

TEST_F(ScrollingTest, ScrollBarMovesTheCanvas) {
  // The handle in lParam tells which scroll bar control sent the message. The distance is not
  // fixed here; what matters is that the canvas follows the position exactly.
  SendMessageW(window->hwnd(), WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(window->vScroll().hwnd()));
  int p = window->vScroll().position();
  EXPECT_GT(p, 0);
  EXPECT_EQ(CanvasAt().y, -p);
  SendMessageW(window->hwnd(), WM_HSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(window->hScroll().hwnd()));
  p = window->hScroll().position();
  EXPECT_GT(p, 0);
  EXPECT_EQ(CanvasAt().x, -p);
}

TEST_F(ScrollingTest, CanvasNoLargerThanViewStaysPut) {
  // A canvas smaller than the view (a tiny screen) in both directions.
  SIZE v = Inside();
  // As wide as the visible area and 10 less in height, so the maxima come to 0 + 3 = 3 and -10 + 3
  // = -7.
  PlaceWindow(window->canvas(), 0, 0, v.cx, v.cy - 10);
  // Called by hand because resizing the canvas alone does not resize the main window, and the
  // ranges are computed on a size change.
  window->OnSizeChanged();
  EXPECT_EQ(window->hScroll().maximum(), 3);
  EXPECT_EQ(window->vScroll().maximum(), -7);
  Wheel(-120);
  Wheel(-120, MK_CONTROL);
  // The step of 20 is cut to the maximum even when that is negative, so the position goes from 0
  // to -7. The canvas must stay at the origin all the same.
  EXPECT_EQ(window->vScroll().position(), -7);
  EXPECT_EQ(window->hScroll().position(), 3);
  POINT at = CanvasAt();
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 0);
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// Exit by command asks during a run, unlike closing, which hides without a question. The question
// blocks the command, so its answer is arranged first. If no box came, text stays empty and the
// comparison fails.
TEST_F(MainWindowTest, ExitWhileRecordingAsksFirstAndNoKeepsTheRun) {
  recorder()->session().SetStateForTests(RecordingState::Paused);
  std::wstring text;
  RunSoon([&] {
    HWND box = test::FindMessageBox(L"询问");
    if (!box) return false;
    text = test::MessageBoxText(box);
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    return true;
  });
  SendMessageW(window->hwnd(), WM_COMMAND, kCmdExit, 0);
  EXPECT_EQ(text, L"您正在录像，确定要退出吗？");
  EXPECT_NE(window->hwnd(), nullptr);
  EXPECT_EQ(recorder()->session().recordingState(), RecordingState::Paused);
}

TEST_F(MainWindowTest, ExitWhileIdleDestroysTheWindow) {
  // Kept from before the exit, because hwnd() is null once the window is destroyed.
  HWND h = window->hwnd();
  SendMessageW(h, WM_COMMAND, kCmdExit, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(window->hwnd(), nullptr);
}

}  // namespace
}  // namespace korv
