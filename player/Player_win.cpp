#include "player/Player_win.h"

#include <commctrl.h>

#include <new>
#include <string>

#include "base/Gbk.h"
#include "framework/MessageBox_win.h"
#include "player/PlayerIds.h"
#include "format/RecordingFile.h"

namespace korv {
namespace {

using namespace korv::player;

// Design sizes (outer sizes of windows, in pixels).
constexpr int kMainX = 50, kMainY = 50, kMainWidth = 325, kMainHeight = 219;
constexpr int kMainClientHeight = 218;
constexpr int kCanvasX = 8, kCanvasY = 8, kCanvasWidth = 192, kCanvasHeight = 144;
constexpr int kLoadingWidth = 507, kLoadingHeight = 24;
constexpr int kLoadItemWidth = 506, kLoadItemHeight = 24;
constexpr int kControlWidth = 234, kControlHeight = 72;
constexpr int kToolbarHeight = 28;
constexpr int kControlBarX = 7, kControlBarY = 28, kControlBarWidth = 212, kControlBarHeight = 16;
constexpr int kInterpolationHighQualityBicubic = 7;

struct ThreadStart {
  Player* player;
  std::uint32_t generation;
};

std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

std::u16string Decimal(std::size_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

template <typename T>
T* FromWindow(HWND hwnd) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Stores the object given to CreateWindowEx so the static procedure finds it.
template <typename T>
T* Bind(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return FromWindow<T>(hwnd);
}

// A read-only view of a whole file; falls back to reading it when it cannot
// be mapped. Mapping keeps the compressed bytes out of the private memory.
class FileBytes {
 public:
  bool Open(const wchar_t* path) {
    file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file_ != INVALID_HANDLE_VALUE;
  }
  // False when the bytes could not be read (too large for memory).
  bool Read() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size) || size.QuadPart > 0x7FFFFFFF) return false;
    size_ = static_cast<std::size_t>(size.QuadPart);
    if (size_ == 0) return true;
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_) view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    if (view_) {
      data_ = view_;
      return true;
    }
    try {
      copy_.resize(size_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::size_t done = 0;
    while (done < size_) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size_ - done, 1u << 24));
      if (!ReadFile(file_, copy_.data() + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    size_ = done;
    data_ = copy_.data();
    return true;
  }
  ~FileBytes() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  const std::uint8_t* view_ = nullptr;
  Bytes copy_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// 16x16 toolbar pictures drawn at run time: play/pause, slow, fast, exit.
HIMAGELIST MakeToolImages() {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0);
  if (!list) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  const COLORREF maskColour = RGB(255, 0, 255);
  HBRUSH mask = CreateSolidBrush(maskColour);
  HBRUSH ink = CreateSolidBrush(RGB(32, 64, 160));
  HBRUSH red = CreateSolidBrush(RGB(200, 32, 32));
  for (int i = 0; i < 4; ++i) {
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, mask);
    HGDIOBJ oldBrush = SelectObject(dc, i == 3 ? red : ink);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    if (i == 0) {
      RECT a{3, 2, 7, 14}, b{9, 2, 13, 14};
      FillRect(dc, &a, ink);
      FillRect(dc, &b, ink);
    } else if (i == 1) {
      POINT t[3] = {{12, 2}, {12, 14}, {4, 8}};
      Polygon(dc, t, 3);
    } else if (i == 2) {
      POINT t1[3] = {{1, 2}, {1, 14}, {8, 8}};
      POINT t2[3] = {{8, 2}, {8, 14}, {15, 8}};
      Polygon(dc, t1, 3);
      Polygon(dc, t2, 3);
    } else {
      POINT x1[4] = {{2, 4}, {4, 2}, {14, 12}, {12, 14}};
      POINT x2[4] = {{12, 2}, {14, 4}, {4, 14}, {2, 12}};
      Polygon(dc, x1, 4);
      Polygon(dc, x2, 4);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    ImageList_AddMasked(list, bmp, maskColour);
    DeleteObject(bmp);
  }
  DeleteObject(mask);
  DeleteObject(ink);
  DeleteObject(red);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

const wchar_t* ToolTip(UINT_PTR id) {
  switch (id) {
    case kToolPlay: return L"暂停播放";
    case kToolSlow: return L"放慢速度播放";
    case kToolFast: return L"加快速度播放";
    case kToolExit: return L"退出播放";
  }
  return L"";
}

}  // namespace

Player::Player() { wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

Player::~Player() {
  // The exit routine has joined the thread; this covers a failed start.
  if (playThread_) {
    abort_ = true;
    stopFlag_ = 1;
    SetEvent(wake_);
    WaitForSingleObject(playThread_, INFINITE);
    CloseHandle(playThread_);
  }
  if (menu_) DestroyMenu(menu_);
  if (toolImages_) ImageList_Destroy(toolImages_);
  if (wake_) CloseHandle(wake_);
}

bool Player::RegisterClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);

  wc.lpfnWndProc = MainProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainClass;
  if (!RegisterClassExW(&wc)) return false;

  // The view paints the canvas; erasing it first would only flicker.
  wc.lpfnWndProc = CanvasProc;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kCanvasClass;
  if (!RegisterClassExW(&wc)) return false;

  wc.lpfnWndProc = ControlProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kControlClass;
  if (!RegisterClassExW(&wc)) return false;

  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kLoadingClass;
  return RegisterClassExW(&wc) != 0;
}

int Player::Run(HINSTANCE instance) {
  instance_ = instance;
  if (!RegisterClasses()) return 1;
  CreatePopupMenu();
  HWND main = CreateWindowExW(0, kMainClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kMainX, kMainY,
                              kMainWidth, kMainHeight, nullptr, nullptr, instance_, this);
  if (!main) {
    if (loading_) DestroyWindow(loading_);
    return 1;
  }
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void Player::CreatePopupMenu() {
  menu_ = ::CreatePopupMenu();
  AppendMenuW(menu_, MF_STRING, kCmdTogglePlay, L"暂停(&B)");
  AppendMenuW(menu_, MF_STRING, kCmdReplay, L"重新播放(&N)");
  AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu_, MF_STRING, kCmdSlowDown, L"减速(&M)");
  AppendMenuW(menu_, MF_STRING, kCmdSpeedUp, L"加速(&S)");
  AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu_, MF_STRING, kCmdToggleControl, L"控制窗口");
  AppendMenuW(menu_, MF_STRING | MF_UNCHECKED, kCmdAutoExit, L"播放完自动退出");
  AppendMenuW(menu_, MF_STRING, kCmdExit, L"退出");
}

void Player::CreateLoadingWindow() {
  const int x = (GetSystemMetrics(SM_CXSCREEN) - kLoadingWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kLoadingHeight) / 2;
  loading_ = CreateWindowExW(WS_EX_TOOLWINDOW, kLoadingClass, L"", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, x, y,
                             kLoadingWidth, kLoadingHeight, nullptr, nullptr, instance_, nullptr);
  if (!loading_) return;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  loadBar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                             kLoadItemWidth, kLoadItemHeight, loading_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLoadBarId)), instance_, nullptr);
  SendMessageW(loadBar_, PBM_SETRANGE32, 0, 100);
  loadLabel_ = CreateWindowExW(0, L"STATIC", L"正在载入...", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_CENTERIMAGE,
                               0, 0, kLoadItemWidth, kLoadItemHeight, loading_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLoadLabelId)), instance_, nullptr);
  SendMessageW(loadLabel_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // The label lies over the bar until the frames are copied.
  SetWindowPos(loadLabel_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ShowWindow(loading_, SW_SHOWNOACTIVATE);
  UpdateWindow(loading_);
}

void Player::CreateControlWindow() {
  control_ = CreateWindowExW(WS_EX_TOOLWINDOW, kControlClass, L"控制", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                             kControlWidth, kControlHeight, main_, nullptr, instance_, this);
  if (!control_) return;
  RECT client{};
  GetClientRect(control_, &client);
  toolbar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                             WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                 CCS_NODIVIDER | CCS_NOPARENTALIGN,
                             0, 0, client.right, kToolbarHeight, control_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kToolbarId)), instance_, nullptr);
  SendMessageW(toolbar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  toolImages_ = MakeToolImages();
  SendMessageW(toolbar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(toolImages_));
  const BYTE show = BTNS_BUTTON | BTNS_AUTOSIZE;
  const BYTE check = BTNS_CHECK | BTNS_AUTOSIZE;
  TBBUTTON buttons[6] = {
      {0, kToolPlay, TBSTATE_ENABLED, show, {0}, 0, reinterpret_cast<INT_PTR>(L"暂停")},
      {0, 0, TBSTATE_ENABLED, BTNS_SEP, {0}, 0, 0},
      {1, kToolSlow, TBSTATE_ENABLED, check, {0}, 0, reinterpret_cast<INT_PTR>(L"减速")},
      {2, kToolFast, TBSTATE_ENABLED, check, {0}, 0, reinterpret_cast<INT_PTR>(L"加速")},
      {0, 0, TBSTATE_ENABLED, BTNS_SEP, {0}, 0, 0},
      {3, kToolExit, TBSTATE_ENABLED, show, {0}, 0, reinterpret_cast<INT_PTR>(L"退出")},
  };
  SendMessageW(toolbar_, TB_ADDBUTTONSW, 6, reinterpret_cast<LPARAM>(buttons));
  controlBar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, kControlBarX, kControlBarY,
                                kControlBarWidth, kControlBarHeight, control_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlBarId)), instance_, nullptr);
  SendMessageW(controlBar_, PBM_SETRANGE32, 0, 100);
  PlaceControlWindow();
}

bool Player::Load(HWND main) {
  main_ = main;
  RECT outer{}, client{};
  GetWindowRect(main_, &outer);
  GetClientRect(main_, &client);
  SetWindowPos(main_, nullptr, 0, 0, outer.right - outer.left,
               (outer.bottom - outer.top) + kMainClientHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
  canvas_ = CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, kCanvasX, kCanvasY, kCanvasWidth,
                            kCanvasHeight, main_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCanvasId)), instance_,
                            this);
  CreateLoadingWindow();

  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  FileBytes file;
  if (n == 0 || n >= std::size(path) || !file.Open(path) || !file.Read()) {
    ShowMessage(u"打开文件失败", MessageIcon::Error);
    return false;
  }

  bool labelGone = false;
  std::int32_t shownPercent = -1;
  LoadResult loaded = LoadRecording(file.data(), file.size(), [&](std::size_t i, std::size_t count) {
    if (!labelGone) {
      // Only the bar stays while the frames are copied.
      if (loadLabel_) DestroyWindow(loadLabel_);
      loadLabel_ = nullptr;
      labelGone = true;
      if (loading_) ShowWindow(loading_, SW_SHOWNOACTIVATE);
    }
    const std::int32_t percent = ScaledPosition(100, static_cast<std::int32_t>(count), static_cast<std::int32_t>(i));
    if (percent != shownPercent && loadBar_) {
      shownPercent = percent;
      SendMessageW(loadBar_, PBM_SETPOS, percent, 0);
      UpdateWindow(loadBar_);
    }
  });
  if (loaded.error == LoadError::ContainerPieces) {
    ShowMessage(u"不能载入的播放文件！ 错误:#" + Decimal(loaded.pieces), MessageIcon::Error);
    return false;
  }
  if (loaded.error == LoadError::PayloadPieces) {
    ShowMessage(u"内部错误#" + Decimal(loaded.pieces), MessageIcon::Error);
    return false;
  }

  LoadedRecording& rec = loaded.recording;
  const std::u16string title = GbkToUtf16(rec.title);
  SetWindowTextW(main_, (W(title) + kCaptionSuffix).c_str());
  playerView_.Attach(canvas_, rec.width, rec.height, true, 1, kInterpolationHighQualityBicubic, 1);

  frameList_ = std::move(rec.frames);
  keyFrame_ = std::move(rec.keyFrame);
  frameInterval_ = rec.intervalMs;
  durationMs_ = rec.durationMs;
  if (loading_) DestroyWindow(loading_);
  loading_ = nullptr;
  loadBar_ = nullptr;

  const PixelSize size =
      PlayerWindowSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), rec.width, rec.height);
  SetWindowPos(main_, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER);

  CreateControlWindow();
  if (control_) ShowWindow(control_, SW_SHOWNOACTIVATE);
  ShowWindow(main_, SW_SHOW);
  LayoutCanvas();
  PlaceControlWindow();

  frameCount_ = static_cast<std::int32_t>(frameList_.size());
  currentFrame_ = 0;
  totalTimeText_ = TotalTimeText(durationMs_);

  ShowKeyFrame();
  StartPlayThread();
  return true;
}

// ---------------------------------------------------------------- play thread

DWORD WINAPI Player::PlayThreadProc(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  Player* player = start->player;
  const std::uint32_t generation = start->generation;
  delete start;
  try {
    player->PlayLoop(generation);
  } catch (...) {
    // A failed frame ends playback as a pause would.
    player->stopFlag_ = 1;
    PostMessageW(player->main_, kMsgPlayEnded, 1, generation);
  }
  return 0;
}

void Player::PlayLoop(std::uint32_t generation) {
  for (;;) {
    if (abort_) return;
    const std::int32_t next = currentFrame_ + 1;
    // Checked before the list is read: a recording without delta frames (or
    // a position past the end) ends at once with the key frame on screen.
    if (next > frameCount_) {
      EndOfRecording(generation);
      return;
    }
    currentFrame_ = next;
    playerView_.ShowFrame(frameList_[static_cast<std::size_t>(next - 1)]);
    ++framesShown_;
    PostMessageW(main_, kMsgFrameShown, static_cast<WPARAM>(next), generation);
    {
      std::lock_guard<std::mutex> hold(stopMutex_);
      shownFrame_ = next;
      if (abort_) return;
      // The end comes first, so a pause on the last frame still leaves the
      // player ready to start again from the key frame.
      if (next >= frameCount_) {
        EndOfRecording(generation);
        return;
      }
      if (stopFlag_) return;
    }
    WaitForSingleObject(wake_, static_cast<DWORD>(FrameWait(frameInterval_, speedDelta_)));
  }
}

void Player::EndOfRecording(std::uint32_t generation) {
  stopFlag_ = 1;
  currentFrame_ = 0;
  PostMessageW(main_, kMsgPlayEnded, 0, generation);
}

void Player::StartPlayThread() {
  ResetEvent(wake_);
  abort_ = false;
  ++generation_;
  auto* start = new (std::nothrow) ThreadStart{this, generation_};
  if (start) playThread_ = CreateThread(nullptr, 0, PlayThreadProc, start, 0, nullptr);
  if (!playThread_) {
    delete start;
    stopFlag_ = 1;
    SetPlayButtonText(L"播放");
  }
}

void Player::JoinPlayThread() {
  if (!playThread_ || joining_) return;
  joining_ = true;
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &playThread_, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) {
      WaitForSingleObject(playThread_, INFINITE);
      break;
    }
  }
  CloseHandle(playThread_);
  playThread_ = nullptr;
  joining_ = false;
}

// ----------------------------------------------------------------- operations

void Player::ShowKeyFrame() {
  playerView_.ShowFrame(keyFrame_);
  ++keyFrameShows_;
}

void Player::TogglePlay() {
  if (exiting_ || joining_) return;
  if (stopFlag_ == 0) {
    {
      std::lock_guard<std::mutex> hold(stopMutex_);
      stopFlag_ = 1;
      framesAtPause_ = shownFrame_;
    }
    SetEvent(wake_);
    SetPlayButtonText(L"播放");
    return;
  }
  JoinPlayThread();
  if (exiting_) return FinishExit();
  stopFlag_ = 0;
  SetPlayButtonText(L"暂停");
  if (currentFrame_ == 0) {
    shownFrame_ = 0;
    ShowKeyFrame();
  }
  StartPlayThread();
}

void Player::Replay() {
  if (exiting_ || joining_) return;
  abort_ = true;
  SetEvent(wake_);
  JoinPlayThread();
  if (exiting_) return FinishExit();
  stopFlag_ = 0;
  SetPlayButtonText(L"暂停");
  currentFrame_ = 0;
  shownFrame_ = 0;
  ShowKeyFrame();
  StartPlayThread();
}

SpeedButtons Player::ReadSpeedButtons() const {
  SpeedButtons s;
  if (!toolbar_) return s;
  s.slow = (SendMessageW(toolbar_, TB_GETSTATE, kToolSlow, 0) & TBSTATE_CHECKED) != 0;
  s.fast = (SendMessageW(toolbar_, TB_GETSTATE, kToolFast, 0) & TBSTATE_CHECKED) != 0;
  s.delta = speedDelta_;
  return s;
}

void Player::WriteSpeedButtons(const SpeedButtons& s) {
  if (toolbar_) {
    SendMessageW(toolbar_, TB_CHECKBUTTON, kToolSlow, MAKELPARAM(s.slow ? TRUE : FALSE, 0));
    SendMessageW(toolbar_, TB_CHECKBUTTON, kToolFast, MAKELPARAM(s.fast ? TRUE : FALSE, 0));
  }
  speedDelta_ = s.delta;
}

void Player::SlowDownFromMenu() {
  SpeedButtons s = ReadSpeedButtons();
  MenuSlowDown(s);
  WriteSpeedButtons(s);
}

void Player::SpeedUpFromMenu() {
  SpeedButtons s = ReadSpeedButtons();
  MenuSpeedUp(s);
  WriteSpeedButtons(s);
}

void Player::SpeedFromToolbar(bool slowButton) {
  SpeedButtons s = ReadSpeedButtons();
  ToolbarSpeedClick(s, slowButton, slowButton ? s.slow : s.fast);
  WriteSpeedButtons(s);
}

void Player::ToggleControlWindow() {
  if (!control_) return;
  if (IsWindowVisible(control_)) {
    ShowWindow(control_, SW_HIDE);
  } else {
    PlaceControlWindow();
    ShowWindow(control_, SW_SHOWNOACTIVATE);
  }
}

void Player::ToggleAutoExit() {
  autoExit_ = !autoExit_;
  CheckMenuItem(menu_, kCmdAutoExit, MF_BYCOMMAND | (autoExit_ ? MF_CHECKED : MF_UNCHECKED));
}

void Player::Exit() {
  if (exiting_) return;
  stopFlag_ = 1;
  exiting_ = true;
  abort_ = true;
  SetEvent(wake_);
  // A join under way (this call came from inside it) finishes the exit.
  if (joining_) return;
  JoinPlayThread();
  FinishExit();
}

void Player::FinishExit() {
  if (finished_) return;
  finished_ = true;
  if (control_) DestroyWindow(control_);
  control_ = nullptr;
  toolbar_ = nullptr;
  controlBar_ = nullptr;
  if (main_) DestroyWindow(main_);
}

void Player::ShowPopupMenu() {
  if (exiting_) return;
  const SpeedButtons s = ReadSpeedButtons();
  CheckMenuItem(menu_, kCmdToggleControl,
                MF_BYCOMMAND | (control_ && IsWindowVisible(control_) ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu_, kCmdSpeedUp, MF_BYCOMMAND | (s.fast ? MF_CHECKED : MF_UNCHECKED));
  CheckMenuItem(menu_, kCmdSlowDown, MF_BYCOMMAND | (s.slow ? MF_CHECKED : MF_UNCHECKED));
  ModifyMenuW(menu_, kCmdTogglePlay, MF_BYCOMMAND | MF_STRING, kCmdTogglePlay, stopFlag_ ? L"播放" : L"暂停");
  POINT pt{};
  GetCursorPos(&pt);
  // The owner must be in front or the menu does not close when the user
  // clicks elsewhere.
  SetForegroundWindow(main_);
  TrackPopupMenu(menu_, TPM_RIGHTBUTTON, pt.x, pt.y, 0, main_, nullptr);
  PostMessageW(main_, WM_NULL, 0, 0);
}

void Player::SetPlayButtonText(const wchar_t* text) {
  if (!toolbar_) return;
  TBBUTTONINFOW info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = const_cast<wchar_t*>(text);
  SendMessageW(toolbar_, TB_SETBUTTONINFOW, kToolPlay, reinterpret_cast<LPARAM>(&info));
}

void Player::LayoutCanvas() {
  if (!canvas_ || !main_) return;
  // The whole client area: the picture is scaled to it, so none of it is
  // hidden under the window frame.
  RECT client{};
  GetClientRect(main_, &client);
  MoveWindow(canvas_, 0, 0, client.right, client.bottom, TRUE);
}

void Player::PlaceControlWindow() {
  if (!control_ || !main_) return;
  RECT m{}, c{};
  GetWindowRect(main_, &m);
  GetWindowRect(control_, &c);
  const PixelPoint p = ControlWindowPosition(m.left, m.top, m.right - m.left, m.bottom - m.top, c.right - c.left,
                                             c.bottom - c.top);
  SetWindowPos(control_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Player::OnFrameShown(std::int32_t frame) {
  if (!control_) return;
  const auto max = static_cast<std::int32_t>(SendMessageW(controlBar_, PBM_GETRANGE, FALSE, 0));
  SendMessageW(controlBar_, PBM_SETPOS, ScaledPosition(max, frameCount_, frame), 0);
  SetWindowTextW(control_, W(PlayPositionCaption(frame, frameCount_, durationMs_)).c_str());
}

LRESULT Player::Query(WPARAM what) {
  switch (static_cast<player::Query>(what)) {
    case player::Query::CurrentFrame: return currentFrame_;
    case player::Query::FrameCount: return frameCount_;
    case player::Query::StopFlag: return stopFlag_;
    case player::Query::SpeedDelta: return speedDelta_;
    case player::Query::FrameWait: return FrameWait(frameInterval_, speedDelta_);
    case player::Query::ControlVisible: return control_ && IsWindowVisible(control_);
    case player::Query::AutoExit: return autoExit_;
    case player::Query::PlayThreadAlive:
      return playThread_ && WaitForSingleObject(playThread_, 0) == WAIT_TIMEOUT;
    case player::Query::FramesAtPause: return framesAtPause_;
    case player::Query::KeyFrameShows: return keyFrameShows_;
    case player::Query::PlaysEnded: return playsEnded_;
    case player::Query::FramesShown: return framesShown_;
  }
  return -1;
}

// ----------------------------------------------------------- window messages

LRESULT CALLBACK Player::MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Player* self = Bind<Player>(hwnd, msg, lp);
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  try {
    return self->OnMainMessage(hwnd, msg, wp, lp);
  } catch (...) {
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

LRESULT Player::OnMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      if (!Load(hwnd)) {
        loadFailed_ = true;
        if (loading_) DestroyWindow(loading_);
        loading_ = nullptr;
        if (control_) DestroyWindow(control_);
        control_ = nullptr;
        return -1;
      }
      return 0;
    case WM_SIZE:
      LayoutCanvas();
      PlaceControlWindow();
      return 0;
    case WM_MOVE:
      PlaceControlWindow();
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kCmdTogglePlay: TogglePlay(); return 0;
        case kCmdReplay: Replay(); return 0;
        case kCmdSlowDown: SlowDownFromMenu(); return 0;
        case kCmdSpeedUp: SpeedUpFromMenu(); return 0;
        case kCmdToggleControl: ToggleControlWindow(); return 0;
        case kCmdAutoExit: ToggleAutoExit(); return 0;
        case kCmdExit: Exit(); return 0;
      }
      break;
    case kMsgFrameShown:
      if (static_cast<std::uint32_t>(lp) == generation_) OnFrameShown(static_cast<std::int32_t>(wp));
      return 0;
    case kMsgPlayEnded:
      if (static_cast<std::uint32_t>(lp) != generation_) return 0;
      if (wp == 0) ++playsEnded_;
      SetPlayButtonText(L"播放");
      if (wp == 0 && autoExit_) Exit();
      return 0;
    case kMsgQuery:
      return Query(wp);
    case WM_CLOSE:
      Exit();
      return 0;
    case WM_DESTROY:
      main_ = nullptr;
      if (!loadFailed_) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Player::CanvasProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Player* self = Bind<Player>(hwnd, msg, lp);
  try {
    switch (msg) {
      case WM_LBUTTONDOWN:
        if (self) self->TogglePlay();
        return 0;
      case WM_RBUTTONUP:
        if (self) self->ShowPopupMenu();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        // Reached only while the view is not attached: nothing to show yet.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
      }
    }
  } catch (...) {
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Player::ControlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Player* self = Bind<Player>(hwnd, msg, lp);
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  try {
    return self->OnControlMessage(hwnd, msg, wp, lp);
  } catch (...) {
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

LRESULT Player::OnControlMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case kToolPlay: TogglePlay(); return 0;
        case kToolSlow: SpeedFromToolbar(true); return 0;
        case kToolFast: SpeedFromToolbar(false); return 0;
        case kToolExit: Exit(); return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lp);
      if (hdr->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lp);
        info->lpszText = const_cast<wchar_t*>(ToolTip(hdr->idFrom));
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // The close box only hides the window while the player runs.
      if (!exiting_) {
        ShowWindow(hwnd, SW_HIDE);
        return 0;
      }
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace korv
