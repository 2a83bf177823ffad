#include "recording/RecordingControl_win.h"

#include <windows.h>

#include <string>

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainWindow_win.h"
#include "capture/CaptureEngine_win.h"
#include "framework/Menu_win.h"
#include "framework/MessageBox_win.h"
#include "framework/Window_win.h"
#include "player/PlayerImage.h"
#include "recording/FinishedPrompt_win.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "settings/SettingsFilePath_win.h"
#include "settings/SettingsFiles_win.h"
#include "settings/SettingsStore.h"
#include "view/FrameView_win.h"

namespace korv {
namespace {

// The path chosen when the current (or last) run started; other users of the
// shared file dialog do not change it.
std::wstring outputPath;
// Set while a start or a stop is between its first and last step, so that a
// command arriving through a nested message loop does not run it twice.
bool transitionRunning = false;
// A failed append is reported once per run.
bool writeFailureShown = false;
RecordTickCounters* tickCounters = nullptr;

constexpr int kPresetItems[] = {kCmdPresetLow, kCmdPresetNormal, kCmdPresetHigh};

std::u16string Wide16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

void SetRecordCommandText(const wchar_t* caption, const wchar_t* menuText) {
  mainWindow->toolbar().SetCaption(kItemRecord, caption);
  SetMenuItemText(mainWindow->menuBar(), kCmdToggleRecording, menuText);
}

void SetRunCommandsEnabled(bool runExists) {
  HMENU menu = mainWindow->menuBar();
  mainWindow->toolbar().Enable(kItemStop, runExists);
  EnableMenuItemById(menu, kCmdStopRecording, runExists);
  for (int id : kPresetItems) EnableMenuItemById(menu, id, !runExists);
}

void CentreMainWindow() {
  HWND w = mainWindow->hwnd();
  RECT r{};
  GetWindowRect(w, &r);
  int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(w, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

UINT TimerPeriod() { return captureConfig->intervalMs > 0 ? static_cast<UINT>(captureConfig->intervalMs) : 0; }

void StartRecording() {
  mainWindow->liveViewTimer.SetPeriod(0);
  CheckMenuItemById(mainWindow->menuBar(), kCmdLiveView, false);

  FileDialog& dialog = mainWindow->fileDialog;
  dialog.filter = L"录像文件(EXE)|*.exe|所有程序(*.*)|*.*";
  dialog.defaultExt = L"exe";
  dialog.fileName = L"录像1";
  dialog.title = L"保存录像文件";
  if (!dialog.ShowSave(mainWindow->hwnd())) return;

  // Opened before any state changes, so that a path that cannot be written
  // leaves no half-made run behind.
  HANDLE file = CreateFileW(dialog.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ShowMessage(u"无法写入录像文件：\r\n" + Wide16(dialog.path), MessageIcon::Error);
    return;
  }
  outputPath = dialog.path;
  writeFailureShown = false;

  recordingState = RecordingState::Recording;
  screenSizeText = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + std::string(FrameSeparator()) +
                   std::to_string(GetSystemMetrics(SM_CYSCREEN));
  SetRunCommandsEnabled(true);
  outputFile = file;
  ShowWindow(mainWindow->hwnd(), SW_HIDE);
  ApplyCaptureConfig();
  elapsedMs = 0;
  segmentStartMs = GetTickCount();
  keyFrame.clear();
  captureEngine->CaptureKeyFrame(keyFrame);
  mainWindow->blinkTimer.SetPeriod(700);
  mainWindow->recordTimer.SetPeriod(TimerPeriod());
  SetRecordCommandText(L"暂停", L"&F.暂停");
}

void PauseRecording() {
  SetRecordCommandText(L"继续", L"&F.继续");
  recordingState = RecordingState::Paused;
  elapsedMs += static_cast<std::int32_t>(GetTickCount() - segmentStartMs);
  mainWindow->recordTimer.SetPeriod(0);
  mainWindow->blinkTimer.SetPeriod(0);
  mainWindow->SetTrayIcon(TrayImage::Paused, L"暂停中");
}

void ResumeRecording() {
  SetRecordCommandText(L"暂停", L"&F.暂停");
  recordingState = RecordingState::Recording;
  segmentStartMs = GetTickCount();
  mainWindow->blinkTimer.SetPeriod(700);
  mainWindow->recordTimer.SetPeriod(TimerPeriod());
}

}  // namespace

void SetRecordTickCounters(RecordTickCounters* counters) { tickCounters = counters; }

void ToggleRecording() {
  if (!mainWindow || !captureConfig || transitionRunning) return;
  if (recordingState == RecordingState::Paused) {
    ResumeRecording();
  } else if (recordingState == RecordingState::Idle && !mainWindow->recordTimer.running()) {
    transitionRunning = true;
    StartRecording();
    transitionRunning = false;
  } else if (recordingState == RecordingState::Recording) {
    PauseRecording();
  }
}

void StopRecording() {
  if (recordingState == RecordingState::Idle || !mainWindow || transitionRunning) return;
  transitionRunning = true;
  mainWindow->SetTrayIcon(TrayImage::Normal, kMainTitle);
  mainWindow->recordTimer.SetPeriod(0);
  mainWindow->blinkTimer.SetPeriod(0);
  if (outputFile) CloseHandle(static_cast<HANDLE>(outputFile));
  outputFile = nullptr;
  if (recordingState == RecordingState::Recording)
    elapsedMs += static_cast<std::int32_t>(GetTickCount() - segmentStartMs);

  RecordingTrailer trailer;
  trailer.intervalMs = captureConfig->intervalMs;
  trailer.playerTitle = captureConfig->playerTitle;
  trailer.screenSizeText = screenSizeText;
  trailer.elapsedMs = elapsedMs;
  trailer.keyFrame = keyFrame;
  auto image = PlayerImage();
  bool built = BuildRecordingFile(outputPath, Bytes(image.begin(), image.end()), trailer);

  SetRecordCommandText(L"开始录像", L"&F.开始录像");
  SetRunCommandsEnabled(false);
  recordingState = RecordingState::Idle;
  ShowWindow(mainWindow->hwnd(), SW_SHOW);
  CentreMainWindow();
  transitionRunning = false;

  if (!built) {
    // The raw frames are still at the path; say so rather than report a
    // recording that does not exist.
    ShowMessage(u"录像文件未能完成，原始帧数据保留在：\r\n" + Wide16(outputPath), MessageIcon::Error);
    return;
  }
  if (!skipFinishedPrompt && ShowFinishedPrompt(mainWindow->hwnd(), outputPath, elapsedMs)) {
    skipFinishedPrompt = true;
    StoreSkipFinishedPrompt(SettingsFilePath(), Win32SettingsFiles());
  }
}

void RecordTick() {
  if (recordingState != RecordingState::Recording || !outputFile) return;
  LARGE_INTEGER started{};
  if (tickCounters) QueryPerformanceCounter(&started);
  Bytes frame;
  captureEngine->CaptureDeltaFrame(frame);
  std::string_view sep = FrameSeparator();
  frame.insert(frame.end(), sep.begin(), sep.end());
  // One write per tick: a frame entry is never left half appended by us.
  DWORD written = 0;
  BOOL ok = WriteFile(static_cast<HANDLE>(outputFile), frame.data(), static_cast<DWORD>(frame.size()), &written,
                      nullptr);
  bool complete = ok && written == frame.size();
  if (tickCounters) {
    LARGE_INTEGER ended{};
    QueryPerformanceCounter(&ended);
    tickCounters->startCounts.push_back(started.QuadPart);
    tickCounters->endCounts.push_back(ended.QuadPart);
    tickCounters->bytes.push_back(frame.size());
  }
  frame = Bytes();
  if (!complete && !writeFailureShown) {
    writeFailureShown = true;
    ShowMessage(u"无法写入录像文件：\r\n" + Wide16(outputPath), MessageIcon::Error);
  }
  PumpPendingMessages();
}

void BlinkTick() {
  if (!mainWindow) return;
  mainWindow->SetTrayIcon(trayBlinkPhase ? TrayImage::Blink : TrayImage::Normal, L"正在录像");
  trayBlinkPhase = !trayBlinkPhase;
}

void ApplyCaptureConfig() {
  if (!mainWindow || !captureConfig || !captureEngine) return;
  mainWindow->liveViewTimer.SetPeriod(0);
  captureEngine->Release();
  PumpPendingMessages();
  const CaptureConfig& c = *captureConfig;
  if (!captureEngine->Setup(c.bitDepth, c.rowStep, c.captureLayered != 0, c.accelerate != 0, c.quality,
                            c.imageFormat))
    ShowMessage(u"无法录像，建议重新安装！", MessageIcon::Error, u"启动失败");
  if (IsMenuItemChecked(mainWindow->menuBar(), kCmdLiveView))
    mainWindow->liveViewTimer.SetPeriod(TimerPeriod());
  else
    RefreshView();
  SaveSettings();
}

void RefreshView() {
  if (!captureEngine || !frameView) return;
  Bytes frame;
  captureEngine->CaptureKeyFrame(frame);
  frameView->ShowFrame(frame);
}

}  // namespace korv
