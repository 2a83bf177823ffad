// Every window of both programs at the DPI the Wine server runs at
// (cmake/wine-run sets LogPixels from KORV_LOGPIXELS before the server
// starts; one ctest entry per DPI): each control a user works with lies
// wholly in view, every text fits the part of its control in view, measured
// with the control's own font, and the default buttons are on top where
// they are. At 96 DPI the designed sizes hold exactly.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutWindow_win.h"
#include "app/ExportWindow_win.h"
#include "app/MainWindow_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "base/DpiScale.h"
#include "base/Gbk.h"
#include "framework/Dpi_win.h"
#include "player/PlayerIds.h"
#include "player/PlayerImage.h"
#include "recording/FinishedPrompt_win.h"
#include "settings/Presets.h"
#include "settings/SettingsWindow_win.h"
#include "testing/MessagePump_win.h"
#include "testing/PlayerProcess_win.h"
#include "testing/RawPayload.h"
#include "testing/RecordBuilder.h"
#include "testing/RecordingRecipe.h"
#include "testing/RemoteToolbar_win.h"
#include "testing/RunSoon_win.h"
#include "testing/ScreenCapture_win.h"
#include "testing/TempFolder.h"
#include "testing/WinePath.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"

namespace korv::test {
namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new RecorderEnvironment);

// The DPI the Wine server was started with; 96 when the test runs on its own.
int ExpectedDpi() {
  const char* v = std::getenv("KORV_LOGPIXELS");
  return v && *v ? std::atoi(v) : kDesignDpi;
}

int Px(int designed) { return ScaleForDpi(designed, SystemDpi()); }

std::string Narrow(const std::wstring& w) {
  return GbkToUtf8(Utf16ToGbk(std::u16string(w.begin(), w.end())));
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT ScreenClient(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The part of a control a user can see: its rectangle clipped by the client
// areas of its parents, up to the top-level window (screen coordinates).
RECT InView(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  for (HWND p = GetParent(control); p; p = (GetWindowLongW(p, GWL_STYLE) & WS_CHILD) ? GetParent(p) : nullptr) {
    const RECT c = ScreenClient(p);
    IntersectRect(&r, &r, &c);
  }
  return r;
}

// The widest line of `text` in the control's font and the lines' heights
// summed. A line's width ends at its last glyph's ink: the blank a
// full-width "：" keeps on its right may be cut.
struct Extent {
  int width = 0, height = 0;
};
Extent Measure(HWND control, const std::wstring& text) {
  Extent e;
  HDC dc = GetDC(control);
  auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  size_t from = 0;
  for (;;) {
    const size_t end = text.find(L"\r\n", from);
    const std::wstring line = text.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
    SIZE s{};
    GetTextExtentPoint32W(dc, line.empty() ? L" " : line.c_str(), line.empty() ? 1 : static_cast<int>(line.size()),
                          &s);
    ABC last{};
    if (!line.empty() && GetCharABCWidthsW(dc, line.back(), line.back(), &last)) s.cx -= last.abcC;
    e.width = std::max<int>(e.width, line.empty() ? 0 : s.cx);
    e.height += s.cy;
    if (end == std::wstring::npos) break;
    from = end + 2;
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return e;
}

std::wstring ComboItem(HWND combo, int i) {
  std::wstring s(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
  s.resize(wcslen(s.c_str()));
  return s;
}

// What a look at one window found wrong, one line each.
class Inspection {
 public:
  explicit Inspection(HWND window) : window_(window) {
    EnumChildWindows(window, &Visit, reinterpret_cast<LPARAM>(this));
  }
  const std::string& problems() const { return problems_; }
  int controls() const { return controls_; }

 private:
  static BOOL CALLBACK Visit(HWND h, LPARAM self) {
    if (IsWindowVisible(h)) reinterpret_cast<Inspection*>(self)->Look(h);
    return TRUE;
  }
  void Report(HWND h, const std::string& what) {
    problems_ += Narrow(ClassOf(h)) + " " + std::to_string(GetDlgCtrlID(h)) + " \"" + Narrow(TextOf(h)) + "\": " +
                 what + "\n";
  }
  void Fits(HWND h, const std::wstring& text, int room, int roomHeight, Extent need) {
    if (need.width > room || need.height > roomHeight)
      Report(h, "text \"" + Narrow(text) + "\" needs " + std::to_string(need.width) + "x" +
                    std::to_string(need.height) + ", has " + std::to_string(room) + "x" +
                    std::to_string(roomHeight));
  }
  void WhollyInView(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    const RECT v = InView(h);
    if (!EqualRect(&r, &v))
      Report(h, "cut off: " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                    " with " + std::to_string(v.right - v.left) + "x" + std::to_string(v.bottom - v.top) +
                    " in view");
  }
  void Look(HWND h) {
    ++controls_;
    const std::wstring cls = ClassOf(h);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const RECT v = InView(h);
    const int w = v.right - v.left, ht = v.bottom - v.top;
    if (!_wcsicmp(cls.c_str(), L"Button")) {
      const LONG type = style & BS_TYPEMASK;
      const std::wstring text = TextOf(h);
      const Extent e = Measure(h, text);
      if (type == BS_GROUPBOX) {
        // The caption sits on the frame's top line, indented from its corner.
        Fits(h, text, w - 2 * Px(8), ht, e);
        return;
      }
      WhollyInView(h);
      const bool box = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      // The box glyph and the gap after it, or the push button's edges.
      Fits(h, text, w - (box ? Px(17) : 2 * Px(3)), ht, e);
    } else if (!_wcsicmp(cls.c_str(), L"Static")) {
      const LONG type = style & SS_TYPEMASK;
      if (type == SS_ICON) {
        WhollyInView(h);
      } else if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP) {
        const std::wstring text = TextOf(h);
        if (!text.empty()) Fits(h, text, w, ht, Measure(h, text));
      }
    } else if (!_wcsicmp(cls.c_str(), L"Edit")) {
      WhollyInView(h);
      const std::wstring text = TextOf(h);
      const LRESULT margins = SendMessageW(h, EM_GETMARGINS, 0, 0);
      RECT client{};
      GetClientRect(h, &client);
      Fits(h, text, client.right - LOWORD(margins) - HIWORD(margins), client.bottom, {Measure(h, text).width, 0});
    } else if (!_wcsicmp(cls.c_str(), L"ComboBox")) {
      WhollyInView(h);
      // Whichever item is chosen: the widest of the list, beside the drop button.
      RECT client{};
      GetClientRect(h, &client);
      std::wstring widest;
      int widestWidth = -1;
      const int n = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        const std::wstring text = ComboItem(h, i);
        const int width = Measure(h, text).width;
        if (width > widestWidth) {
          widest = text;
          widestWidth = width;
        }
      }
      Fits(h, widest, client.right - GetSystemMetrics(SM_CXVSCROLL) - Px(6), client.bottom, {widestWidth, 0});
    } else if (cls == PROGRESS_CLASSW || !_wcsicmp(cls.c_str(), L"ScrollBar")) {
      WhollyInView(h);
    } else if (cls == WC_TABCONTROLW) {
      LookAtTabs(h, v);
    } else if (cls == TOOLBARCLASSNAMEW) {
      LookAtButtons(h, v);
    }
  }
  void LookAtTabs(HWND tab, const RECT& view) {
    const int n = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t caption[64] = {};
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption;
      item.cchTextMax = 63;
      SendMessageW(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
      RECT r{};
      SendMessageW(tab, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&r), 2);
      if (!Contains(view, r)) Report(tab, "tab " + std::to_string(i) + " cut off");
      Fits(tab, caption, r.right - r.left - 2 * Px(3), r.bottom - r.top, Measure(tab, caption));
    }
  }
  void LookAtButtons(HWND toolbar, const RECT& view) {
    DWORD pid = 0;
    GetWindowThreadProcessId(toolbar, &pid);
    const bool own = pid == GetCurrentProcessId();
    ScopedHandle process(own ? nullptr : OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
    const int n = static_cast<int>(SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TBBUTTON b{};
      RECT r{};
      if (own) {
        SendMessageW(toolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
        SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&r), 2);
      } else if (!ToolbarItemScreenRect(process.get(), toolbar, i, r)) {
        Report(toolbar, "no rectangle of button " + std::to_string(i));
        continue;
      }
      if (!Contains(view, r)) Report(toolbar, "button " + std::to_string(i) + " cut off");
      // The toolbar sizes its buttons to their captions; only our own can be measured.
      if (!own || (b.fsStyle & BTNS_SEP)) continue;
      wchar_t caption[64] = {};
      SendMessageW(toolbar, TB_GETBUTTONTEXTW, b.idCommand, reinterpret_cast<LPARAM>(caption));
      Fits(toolbar, caption, r.right - r.left, r.bottom - r.top, Measure(toolbar, caption));
    }
  }

  HWND window_;
  std::string problems_;
  int controls_ = 0;
};

// The default buttons are on top at their centre: nothing covers them.
std::string Covered(HWND window, std::initializer_list<int> ids) {
  std::string covered;
  for (int id : ids) {
    HWND b = GetDlgItem(window, id);
    RECT r{};
    GetWindowRect(b, &r);
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(window, &centre);
    if (!b || !IsWindowVisible(b) || ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE) != b)
      covered += std::to_string(id) + " ";
  }
  return covered;
}

SIZE OuterSize(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// With KORV_SHOTS_DIR set (a Unix folder), a picture of the window as
// <name>-<dpi>.bmp, for the user documentation (scripts/screenshots).
void Shot(const wchar_t* name, HWND window) {
  const char* dir = std::getenv("KORV_SHOTS_DIR");
  if (!dir || !*dir) return;
  PumpFor(300);
  WriteBmp(std::filesystem::path(WinePath(dir)) / (std::wstring(name) + L"-" + std::to_wstring(SystemDpi()) + L".bmp"),
           GrabWindow(window));
}

// Fonts scale rounding toward zero, so that a text never outgrows its box.
int FontPx(int designed) { return designed * SystemDpi() / kDesignDpi; }

TEST(DpiLayout, WineRunsAtTheDpiAsked) {
  EXPECT_EQ(SystemDpi(), ExpectedDpi());
  LOGFONTW lf{};
  GetObjectW(GuiFont(SystemDpi()), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -FontPx(11));
  if (SystemDpi() == kDesignDpi) EXPECT_EQ(GuiFont(SystemDpi()), GetStockObject(DEFAULT_GUI_FONT));
}

class DpiMainWindow : public RecorderWindowTest {
 protected:
  DpiMainWindow() : RecorderWindowTest(L"dpi") {}
};

TEST_F(DpiMainWindow, ToolbarAndViewInView) {
  HWND h = window->hwnd();
  Shot(L"recorder", h);
  const Inspection look(h);
  EXPECT_EQ(look.problems(), "");
  EXPECT_GE(look.controls(), 5);
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(OuterSize(h).cx, 632);
    EXPECT_EQ(OuterSize(h).cy, 478);
  }
  // The view fills the client area beside the scroll bars at any DPI.
  RECT client{};
  GetClientRect(h, &client);
  RECT pic = ChildRect(window->pictureBox());
  EXPECT_EQ(pic.top, Px(42));
  EXPECT_EQ(pic.right, client.right - Px(16));
  EXPECT_EQ(pic.bottom, client.bottom - Px(16));
  RECT tb = ChildRect(window->toolbar().hwnd());
  EXPECT_EQ(tb.bottom, Px(40));
}

// The settings window over the normal preset, both tabs.
class DpiSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    AssignPreset(Preset::Normal, config);
    hotkeys.startPause = {VK_F9, 0};
    hotkeys.stop = {VK_F10, 0};
  }
  void ShowTab(SettingsWindow& w, int index) {
    HWND tab = w.control(kSettingsTab);
    SendMessageW(tab, TCM_SETCURSEL, index, 0);
    NMHDR n{tab, static_cast<UINT_PTR>(kSettingsTab), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(w.hwnd(), WM_NOTIFY, kSettingsTab, reinterpret_cast<LPARAM>(&n));
    PumpFor(200);
  }
  CaptureConfig config;
  HotkeySettings hotkeys;
  SettingsWindowContext ctx{config, hotkeys, {}, {}, {}, {}, {}};
};

TEST_F(DpiSettings, BothTabsFitWithOkAndCancelInView) {
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  PumpFor(200);
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(OuterSize(w.hwnd()).cx, 287);
    EXPECT_EQ(OuterSize(w.hwnd()).cy, 194);
  }
  for (int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    ShowTab(w, tab);
    const Inspection look(w.hwnd());
    EXPECT_EQ(look.problems(), "");
    EXPECT_GE(look.controls(), tab == 0 ? 17 : 16);
    EXPECT_EQ(Covered(w.hwnd(), {IDOK, IDCANCEL}), "");
  }
  ShowTab(w, 0);
  Shot(L"settings", w.hwnd());
}

// The third tab, its boxes ticked, beside the other two: no box cut off, the
// tab's caption in view.
TEST_F(DpiSettings, EffectsTabFits) {
  config.highlightPointer = 1;
  config.showClicks = 1;
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  PumpFor(200);
  ShowTab(w, 2);
  const Inspection look(w.hwnd());
  EXPECT_EQ(look.problems(), "");
  EXPECT_GE(look.controls(), 6);
  EXPECT_EQ(Covered(w.hwnd(), {IDOK, IDCANCEL, kHighlightPointerCheck, kShowClicksCheck, kFinishedPromptCheck}), "");
  for (int id : {kHighlightPointerCheck, kShowClicksCheck, kFinishedPromptCheck})
    EXPECT_TRUE(IsWindowVisible(w.control(id))) << id;
  Shot(L"settings-effects", w.hwnd());
}

// The hotkey tab's frames keep their margins at every DPI: the tab frame's
// against the window's client area, the etched panel's inside the tab frame,
// the two group boxes' inside the panel and apart, the panel's above OK. Each
// is its 96-DPI length scaled, within the pixel that rounding both of its
// edges may add. The tab frame lies one pixel over the client's left edge,
// so that its outer column is cut and its line shows: that pixel is not a
// length and stays one pixel, or the line would go out of view.
TEST_F(DpiSettings, HotkeyTabFramesKeepTheirMargins) {
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  ShowTab(w, 1);
  RECT client{};
  GetClientRect(w.hwnd(), &client);
  const RECT tab = ChildRect(w.control(kSettingsTab));
  std::vector<RECT> panels, groups;
  for (HWND h = GetWindow(w.hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h)) continue;
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const std::wstring cls = ClassOf(h);
    if (!_wcsicmp(cls.c_str(), L"Static") && (style & SS_TYPEMASK) == SS_ETCHEDFRAME) panels.push_back(ChildRect(h));
    if (!_wcsicmp(cls.c_str(), L"Button") && (style & BS_TYPEMASK) == BS_GROUPBOX) groups.push_back(ChildRect(h));
  }
  ASSERT_EQ(panels.size(), 1u);
  ASSERT_EQ(groups.size(), 2u);
  std::sort(groups.begin(), groups.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  const RECT panel = panels[0], first = groups[0], second = groups[1];
  const RECT ok = ChildRect(w.control(IDOK));
  const struct {
    const char* name;
    int at96, now;
    bool overhang;
  } margins[] = {
      {"tab frame, left of the client's edge", -1, tab.left - client.left, true},
      {"tab frame, right", -3, client.right - tab.right, false},
      {"tab frame, bottom", -2, client.bottom - tab.bottom, false},
      {"panel in the tab frame, left", 10, panel.left - tab.left, false},
      {"panel in the tab frame, top", 22, panel.top - tab.top, false},
      {"panel in the tab frame, right", 12, tab.right - panel.right, false},
      {"groups in the panel, left", 7, first.left - panel.left, false},
      {"groups in the panel, top", 3, first.top - panel.top, false},
      {"groups in the panel, right", 8, panel.right - second.right, false},
      {"groups in the panel, bottom", 1, panel.bottom - second.bottom, false},
      {"between the groups", 2, second.top - first.bottom, false},
      {"panel above OK", 3, ok.top - panel.bottom, false},
  };
  for (const auto& m : margins) {
    SCOPED_TRACE(m.name);
    if (m.overhang || SystemDpi() == kDesignDpi) {
      EXPECT_EQ(m.now, m.at96);
    } else {
      EXPECT_NEAR(m.now, m.at96 * SystemDpi() / double{kDesignDpi}, 1.0);
    }
  }
  EXPECT_EQ(second.left - panel.left, first.left - panel.left);
  EXPECT_EQ(first.right, second.right);
  EXPECT_EQ(Covered(w.hwnd(), {IDOK, IDCANCEL}), "");
}

// The captions of the two hotkey groups are drawn: dark text pixels in the
// caption's place on the screen, not the flat colour of the panel beneath.
TEST_F(DpiSettings, HotkeyGroupCaptionsShow) {
  SettingsWindow w(ctx);
  ASSERT_TRUE(w.Create(nullptr));
  ShowTab(w, 1);
  PumpFor(300);
  Shot(L"settings-hotkeys", w.hwnd());
  const ScreenPicture screen = GrabScreen();
  int groups = 0;
  for (HWND h = GetWindow(w.hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h) || (GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX ||
        _wcsicmp(ClassOf(h).c_str(), L"Button"))
      continue;
    ++groups;
    const std::wstring caption = TextOf(h);
    SCOPED_TRACE(Narrow(caption));
    const Extent e = Measure(h, caption);
    RECT r{};
    GetWindowRect(h, &r);
    // The caption is indented from the corner; the frame's line runs through its middle.
    const COLORREF fill = GetSysColor(COLOR_BTNFACE);
    const int line = r.top + e.height / 2;
    int ink = 0;
    for (int y = r.top; y < r.top + e.height && y < screen.height; ++y) {
      if (y >= line - 2 && y <= line + 1) continue;
      for (int x = r.left; x < r.left + Px(12) + e.width && x < screen.width; ++x) {
        const std::uint32_t c = screen.At(x, y);
        const int d = std::abs(static_cast<int>((c >> 16) & 0xFF) - GetRValue(fill)) +
                      std::abs(static_cast<int>((c >> 8) & 0xFF) - GetGValue(fill)) +
                      std::abs(static_cast<int>(c & 0xFF) - GetBValue(fill));
        if (d > 90) ++ink;
      }
    }
    EXPECT_GE(ink, static_cast<int>(caption.size()) * Px(3)) << "pixels of text";
  }
  EXPECT_EQ(groups, 2);
}

// Runs `look` on the thread's window of that title once it shows, inside the
// modal loop that shows it. `look` may let messages run: it is not entered
// again meanwhile.
void WhenShown(const wchar_t* title, std::function<void(HWND)> look) {
  auto busy = std::make_shared<bool>(false);
  RunSoon([=] {
    HWND window = *busy ? nullptr : FindThreadWindow(title);
    if (!window) return false;
    *busy = true;
    look(window);
    return true;
  });
}

TEST(DpiPrompt, SummaryAndButtonsFit) {
  TempFolder folder("dpi-prompt");
  const std::filesystem::path file = folder / L"recording.exe";
  {
    // The size shows in the summary: nine digits, as a long recording has.
    ScopedHandle f(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    LARGE_INTEGER size{};
    size.QuadPart = 123456789;
    SetFilePointerEx(f.get(), size, nullptr, FILE_BEGIN);
    SetEndOfFile(f.get());
  }
  std::string problems = "not shown";
  std::string covered;
  SIZE size{};
  std::wstring summary;
  WhenShown(kFinishedPromptTitle, [&](HWND prompt) {
    PumpFor(200);
    problems = Inspection(prompt).problems();
    covered = Covered(prompt, {kIdPromptOpenFolder, kIdPromptPlay, kIdPromptClose});
    size = OuterSize(prompt);
    summary = TextOf(GetDlgItem(prompt, kIdPromptSummary));
    Shot(L"prompt", prompt);
    PostMessageW(GetDlgItem(prompt, kIdPromptClose), BM_CLICK, 0, 0);
  });
  ShowFinishedPrompt(nullptr, file.wstring(), 3723000);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(covered, "");
  EXPECT_EQ(summary, L"录制完毕；用时：1:2:3；大小：123456789");
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(size.cx, 346);
    EXPECT_EQ(size.cy, 103);
  }
}

// Closes a window that Esc left open, so that the test goes on.
bool aboutForced = false;
void CALLBACK CloseAbout(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (HWND about = FindThreadWindow(kAboutTitle)) {
    aboutForced = true;
    PostMessageW(about, WM_CLOSE, 0, 0);
  }
}

// Pixels of the group box's inside, around the notes, that are not the
// dialog colour: an inside left unpainted shows as a dark frame.
int MarkedAroundNotes(HWND about) {
  const ScreenPicture screen = GrabScreen();
  const COLORREF fill = GetSysColor(COLOR_BTNFACE);
  RECT group{}, notes{};
  GetWindowRect(GetDlgItem(about, kIdAboutGroup), &group);
  GetWindowRect(FindDescendant(about, kIdAboutNotes), &notes);
  const Extent caption = Measure(GetDlgItem(about, kIdAboutGroup), L"说明");
  int marked = 0;
  for (int y = group.top + caption.height + Px(2); y < group.bottom - Px(3) && y < screen.height; ++y) {
    for (int x = group.left + Px(3); x < group.right - Px(3) && x < screen.width; ++x) {
      if (x >= notes.left && x < notes.right && y >= notes.top && y < notes.bottom) continue;
      const std::uint32_t c = screen.At(x, y);
      if (std::abs(static_cast<int>((c >> 16) & 0xFF) - GetRValue(fill)) + std::abs(static_cast<int>((c >> 8) & 0xFF) - GetGValue(fill)) +
              std::abs(static_cast<int>(c & 0xFF) - GetBValue(fill)) >
          90)
        ++marked;
    }
  }
  return marked;
}

// Esc closes the about window; the notes fit it at every DPI, inside a
// group box drawn as the settings window's are.
TEST(DpiAbout, NotesFitAndEscCloses) {
  std::string problems = "not shown";
  SIZE size{};
  LONG titleHeight = 0;
  int marked = -1;
  WhenShown(kAboutTitle, [&](HWND about) {
    PumpFor(200);
    problems = Inspection(about).problems();
    marked = MarkedAroundNotes(about);
    size = OuterSize(about);
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(about, kIdAboutTitle), WM_GETFONT, 0, 0)), sizeof lf,
               &lf);
    titleHeight = lf.lfHeight;
    Shot(L"about", about);
    // As the keyboard gives it: the modal loop's dialog keys see the key.
    PostMessageW(about, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(about, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    aboutForced = false;
    SetTimer(nullptr, 0, 5000, CloseAbout);
  });
  AboutWindow window;
  window.Run(nullptr);
  EXPECT_FALSE(aboutForced) << "Esc left the about window open";
  EXPECT_EQ(problems, "");
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(titleHeight, -FontPx(21));
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(size.cx, 305);
    EXPECT_EQ(size.cy, 216);
  }
}

// The export window while it exports (a bar part-way, "取消") and once it is
// done ("打开所在目录" and "关闭").
TEST(DpiExport, ProgressAndDoneFit) {
  std::atomic<bool> finish{false};
  ExportSeams seams;
  seams.exporter = [&](const std::filesystem::path&, const std::filesystem::path&, const VideoExportOptions&,
                       const ExportProgress& progress) {
    VideoExportResult r;
    while (!finish) {
      if (!progress(1234, 2000)) {
        r.cancelled = true;
        return r;
      }
      Sleep(10);
    }
    r.ok = true;
    r.frames = 2000;
    r.durationMs = 200000;
    return r;
  };
  std::string exporting = "not shown", done = "not shown", exportingCovered, doneCovered;
  SIZE size{};
  auto step = std::make_shared<int>(0);
  RunSoon([&, step] {
    HWND w = FindThreadWindow(kExportTitle, kExportClass);
    if (!w) return false;
    // PumpFor runs this action again inside: a step is taken before it pumps.
    if (*step == 0) {
      if (SendMessageW(GetDlgItem(w, kIdExportBar), PBM_GETPOS, 0, 0) <= 0) return false;
      *step = 1;
      PumpFor(200);
      exporting = Inspection(w).problems();
      exportingCovered = Covered(w, {IDCANCEL});
      size = OuterSize(w);
      Shot(L"export-progress", w);
      finish = true;
      *step = 2;
      return false;
    }
    if (*step != 2 || !IsWindowVisible(GetDlgItem(w, kIdExportOpenFolder))) return false;
    *step = 3;
    PumpFor(200);
    done = Inspection(w).problems();
    doneCovered = Covered(w, {kIdExportOpenFolder, IDCANCEL});
    Shot(L"export-done", w);
    PostMessageW(GetDlgItem(w, IDCANCEL), BM_CLICK, 0, 0);
    return true;
  });
  TempFolder folder("dpi-export");
  ExportWindow window({folder / L"meeting.exe", folder / L"meeting.mp4", {}}, seams);
  EXPECT_TRUE(window.Run(nullptr).ok);
  EXPECT_EQ(exporting, "");
  EXPECT_EQ(exportingCovered, "");
  EXPECT_EQ(done, "");
  EXPECT_EQ(doneCovered, "");
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(size.cx, 360);
    EXPECT_EQ(size.cy, 124);
  }
}

TEST(DpiPlayer, ControlWindowAndToolbarInView) {
  const int w = 640, h = 480;
  RecordingRecipe layout;
  layout.playerImage = PlayerImageBytes();
  layout.width = w;
  layout.height = h;
  layout.intervalMs = 50;
  layout.titleGbk = Utf8ToGbk("正在播放");
  layout.durationMs = 100;
  layout.keyFrame = MakeRecord({{0, 0, RawPayload(w, h, Solid({40, 90, 160}))}});
  layout.frames = {MakeRecord({})};
  const auto path = TempFilePath(L"dpi.exe");
  ASSERT_TRUE(WriteRecording(path, layout));

  PlayerProcess p({player::kMainClass, player::kControlClass, player::kCanvasId, player::kControlBarId,
                   player::kMsgQuery, player::kCmdExit});
  ASSERT_TRUE(p.Start(path));
  ASSERT_TRUE(p.WaitReady());
  ASSERT_TRUE(WaitFor([&] { return p.Query(player::Query::PlaysEnded) >= 1; }));
  Shot(L"player", p.main);
  for (HWND window : {p.control, p.main}) {
    const Inspection look(window);
    EXPECT_EQ(look.problems(), "");
  }
  // Every toolbar button in view, the exit button last.
  RECT exit{};
  ASSERT_TRUE(ToolbarItemScreenRect(p.process.pi.hProcess, p.toolbar, 5, exit));
  EXPECT_TRUE(Contains(ScreenClient(p.control), exit));
  EXPECT_TRUE(Contains(ScreenClient(p.control), InView(p.controlBar)));
  RECT client{};
  GetClientRect(p.control, &client);
  RECT bar = InView(p.controlBar);
  EXPECT_EQ(bar.bottom - bar.top, Px(16));
  if (SystemDpi() == kDesignDpi) {
    EXPECT_EQ(OuterSize(p.control).cx, 234);
    EXPECT_EQ(OuterSize(p.control).cy, 72);
  }
}

}  // namespace
}  // namespace korv::test
