// "&E.导出视频..." driven through the real main window in-process: the open
// dialog, the save dialog, the export window while a worker exports, and
// what the command says at the end. The export is a fake that reports
// progress, waits to be cancelled or fails, except in the test of the real one.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/CommandIds.h"
#include "app/ExportWindow_win.h"
#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/tests/RecorderEnvironment_win.h"
#include "app/tests/RecorderWindowTest_win.h"
#include "framework/Menu_win.h"
#include "framework/Window_win.h"
#include "testing/FileDialogs_win.h"
#include "testing/MessagePump_win.h"
#include "testing/RunSoon_win.h"
#include "testing/TempFolder.h"
#include "testing/WindowSearch_win.h"
#include "testing/WindowText_win.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::FileDialogNameBox;
using test::FillFileDialog;
using test::FindMessageBox;
using test::FindThreadWindow;
using test::MessageBoxText;
using test::RunSoon;
using test::TextOf;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new test::RecorderEnvironment);

enum class FakeMode { Succeed, UntilCancelled, Fail };

// What the fake export was asked and saw; it writes a partial output first,
// as an encoder that writes in place would.
struct FakeExport {
  FakeMode mode = FakeMode::Succeed;
  fs::path in, out;
  VideoKind kind = VideoKind::Mp4;
  std::atomic<bool> called{false}, cancelSeen{false};

  VideoExportResult Run(const fs::path& from, const fs::path& to, const VideoExportOptions& options,
                        const ExportProgress& progress) {
    called = true;
    in = from;
    out = to;
    kind = options.kind;
    std::ofstream(to, std::ios::binary) << "partial";
    VideoExportResult r;
    switch (mode) {
      case FakeMode::Succeed:
        for (int i = 1; i <= 4; ++i) progress(i, 4);
        r.ok = true;
        r.frames = 4;
        r.durationMs = 65000;
        return r;
      case FakeMode::UntilCancelled:
        // Bounded, so that a window that never cancels fails the test instead of hanging it.
        for (int i = 0; i < 20000; ++i) {
          if (!progress(i % 100, 100)) {
            cancelSeen = true;
            r.cancelled = true;
            return r;
          }
          Sleep(5);
        }
        r.error = "never cancelled";
        return r;
      case FakeMode::Fail:
        progress(1, 3);
        fs::remove(to);
        r.error = "录像的第 2 帧已损坏";
        return r;
    }
    return r;
  }
};

// What a run of the command showed.
struct Seen {
  std::wstring proposedName;  // in the save dialog's name box
  std::wstring message;       // of a message box "信息：", if one came
};

class ExportVideoTest : public test::RecorderWindowTest {
 protected:
  ExportVideoTest() : RecorderWindowTest(L"korv_exp_") {}

  void SetUp() override {
    RecorderWindowTest::SetUp();
    std::ofstream(fs::path(path), std::ios::binary) << "a recording";
    recording = path;
  }

  void UseFake(FakeMode mode) {
    fake.mode = mode;
    RecorderOptions options;
    options.exportSeams.exporter = [this](const fs::path& in, const fs::path& out, const VideoExportOptions& o,
                                          const ExportProgress& p) { return fake.Run(in, out, o, p); };
    options.exportSeams.startProgram = [this](const std::wstring& line) { started = line; };
    RemakeRecorder(options);
  }

  // The command as a user goes through it: `recording` in the open
  // dialog, `out` in the save dialog, then `atWindow` on the export window
  // every 50 ms until it returns true. Returns once the command has.
  // `meanwhile` runs at every try (the save dialog's own questions).
  Seen Export(const fs::path& out, std::function<bool(HWND)> atWindow, std::function<void()> meanwhile = [] {}) {
    auto seen = std::make_shared<Seen>();
    auto step = std::make_shared<int>(0);
    const std::wstring recording = this->recording;
    RunSoon(
        [=] {
          meanwhile();
          if (HWND box = FindMessageBox(L"信息：")) {
            seen->message = MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return true;
          }
          if (*step == 0 && FillFileDialog(L"打开录像文件", recording)) {
            *step = 1;
          } else if (*step == 1) {
            if (HWND dialog = FindThreadWindow(kExportTitle, L"#32770")) {
              seen->proposedName = TextOf(FileDialogNameBox(dialog));
              if (FillFileDialog(kExportTitle, out.wstring())) *step = 2;
            }
          } else if (*step == 2) {
            HWND window = FindThreadWindow(kExportTitle, kExportClass);
            if (window && atWindow(window)) *step = 3;
          }
          return false;
        },
        600);
    recorder()->RunCommand(kCmdExportVideo);
    RunSoon([] { return true; });  // the watch ends with the command
    return *seen;
  }

  FakeExport fake;
  std::wstring recording;  // what the open dialog is given
  std::wstring started;  // the command line "打开所在目录" started
  test::TempFolder folder{"korv-export"};
};

BOOL CALLBACK FindQuestion(HWND h, LPARAM found) {
  if (TextOf(h) != kExportTitle || !GetDlgItem(h, IDYES)) return TRUE;
  *reinterpret_cast<HWND*>(found) = h;
  return FALSE;
}

// The save dialog's question whether to replace a file: it shares the
// dialog's title, and only it has a Yes button.
HWND SaveQuestion() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindQuestion, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring Text(HWND window, int id) { return TextOf(GetDlgItem(window, id)); }

bool Shown(HWND window, int id) { return IsWindowVisible(GetDlgItem(window, id)) != FALSE; }

TEST_F(ExportVideoTest, DoneSaysSoAndOpensTheFolderWithTheFileSelected) {
  UseFake(FakeMode::Succeed);
  const fs::path out = folder / L"clip one.gif";
  std::wstring doneText, closeText;
  bool folderButtonShown = false;
  const Seen seen = Export(out, [&](HWND window) {
    if (!Shown(window, kIdExportOpenFolder)) return false;
    doneText = Text(window, kIdExportText);
    closeText = Text(window, IDCANCEL);
    folderButtonShown = true;
    PostMessageW(GetDlgItem(window, kIdExportOpenFolder), BM_CLICK, 0, 0);
    return true;
  });
  EXPECT_EQ(seen.proposedName, fs::path(path).stem().wstring() + L".mp4");
  EXPECT_EQ(fake.in, fs::path(path));
  EXPECT_EQ(fake.out, out);
  EXPECT_EQ(fake.kind, VideoKind::Gif);
  EXPECT_TRUE(folderButtonShown);
  EXPECT_EQ(doneText, L"导出完毕：clip one.gif（4 帧，1:5）");
  EXPECT_EQ(closeText, L"关闭");
  EXPECT_EQ(started, L"explorer.exe /select,\"" + out.wstring() + L"\"");
  EXPECT_EQ(seen.message, L"");
  EXPECT_EQ(FindThreadWindow(kExportTitle, kExportClass), nullptr);
  EXPECT_TRUE(fs::exists(out));
}

// A name typed without an extension takes the type chosen in the list.
TEST_F(ExportVideoTest, TheChosenTypeGivesTheExtension) {
  UseFake(FakeMode::Succeed);
  auto chosen = std::make_shared<bool>(false);
  const Seen seen = Export(folder / L"typed", [](HWND window) {
    PostMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
    return true;
  }, [chosen] {
    HWND dialog = FindThreadWindow(kExportTitle, L"#32770");
    HWND types = dialog ? GetDlgItem(dialog, 0x470) : nullptr;  // cmb1, the type list
    if (*chosen || !types) return;
    *chosen = true;
    SendMessageW(types, CB_SETCURSEL, 1, 0);
    // As a click in the list ends: the dialog takes the type on CBN_SELENDOK.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(0x470, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
  });
  EXPECT_TRUE(*chosen);
  EXPECT_EQ(fake.out, folder / L"typed.gif");
  EXPECT_EQ(fake.kind, VideoKind::Gif);
}

// The "取消" button and the window's close box both cancel: the worker stops,
// its partial output goes, nothing is said.
TEST_F(ExportVideoTest, CancelStopsTheWorkerAndRemovesTheOutput) {
  const struct {
    const char* name;
    std::function<void(HWND)> cancel;
  } ways[] = {
      {"button", [](HWND w) { PostMessageW(GetDlgItem(w, IDCANCEL), BM_CLICK, 0, 0); }},
      {"close box", [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); }},
  };
  UseFake(FakeMode::UntilCancelled);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    fake.cancelSeen = false;
    const fs::path out = folder / L"cancelled.mp4";
    std::wstring progressText;
    const Seen seen = Export(out, [&](HWND window) {
      // Cancelled while it shows progress.
      if (SendMessageW(GetDlgItem(window, kIdExportBar), PBM_GETPOS, 0, 0) <= 0) return false;
      progressText = Text(window, kIdExportText);
      way.cancel(window);
      return true;
    });
    EXPECT_EQ(fake.kind, VideoKind::Mp4);
    EXPECT_EQ(progressText.rfind(L"正在导出：cancelled.mp4（", 0), 0u) << testing::PrintToString(progressText);
    EXPECT_TRUE(fake.cancelSeen);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(seen.message, L"");
    EXPECT_EQ(FindThreadWindow(kExportTitle, kExportClass), nullptr);
  }
}

// The owner destroyed while the export runs (the program exits from the tray
// menu): the window goes with it, and the worker is stopped before Run returns.
TEST_F(ExportVideoTest, AnOwnerThatGoesStopsTheExport) {
  RegisterWindowClass(L"KorvExportTestOwner");
  WindowSpec layout;
  layout.className = L"KorvExportTestOwner";
  layout.width = 200;
  layout.height = 100;
  Window owner;
  ASSERT_TRUE(owner.Create(layout));
  fake.mode = FakeMode::UntilCancelled;
  ExportSeams seams;
  seams.exporter = [this](const fs::path& in, const fs::path& out, const VideoExportOptions& o,
                          const ExportProgress& p) { return fake.Run(in, out, o, p); };
  const fs::path out = folder / L"orphan.mp4";
  RunSoon([&] {
    HWND w = FindThreadWindow(kExportTitle, kExportClass);
    if (!w || SendMessageW(GetDlgItem(w, kIdExportBar), PBM_GETPOS, 0, 0) <= 0) return false;
    DestroyWindow(owner.hwnd());
    return true;
  });
  ExportWindow window({fs::path(path), out, {}}, seams);
  const VideoExportResult r = window.Run(owner.hwnd());
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(fake.cancelSeen);
  EXPECT_EQ(owner.hwnd(), nullptr);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExportVideoTest, FailureShowsTheExportsMessage) {
  UseFake(FakeMode::Fail);
  const fs::path out = folder / L"failed.mp4";
  const Seen seen = Export(out, [](HWND) { return false; });
  EXPECT_EQ(seen.message, L"导出失败：录像的第 2 帧已损坏");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(FindThreadWindow(kExportTitle, kExportClass), nullptr);
}

// The recording itself named as the video, and the replace confirmed: the
// export is refused and the recording stays.
TEST_F(ExportVideoTest, TheRecordingItselfIsNoVideoName) {
  UseFake(FakeMode::Succeed);
  std::ofstream(fs::path(path), std::ios::binary) << "a recording";
  auto confirmed = std::make_shared<bool>(false);
  const Seen seen = Export(path, [](HWND) { return false; }, [confirmed] {
    if (*confirmed) return;
    if (HWND question = SaveQuestion()) {
      *confirmed = true;
      PostMessageW(question, WM_COMMAND, IDYES, 0);
    }
  });
  EXPECT_TRUE(*confirmed);
  EXPECT_EQ(seen.message, L"不能用视频覆盖录像文件本身");
  EXPECT_FALSE(fake.called);
  std::ifstream in(fs::path(path), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a recording");
}

// A short recording of the screen, made by the recorder, exported by the
// real export into both kinds; the files are what their kind starts with.
TEST_F(ExportVideoTest, TheRealExportWritesBothKinds) {
  recording = (folder / L"real.exe").wstring();
  RunSoon([&] { return FillFileDialog(L"保存录像文件", recording); });
  recorder()->RunCommand(kCmdToggleRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  test::PumpFor(600);
  recorder()->RunCommand(kCmdStopRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Idle);

  const struct {
    const wchar_t* name;
    std::size_t at;
    std::string head;
  } kinds[] = {{L"real.mp4", 4, "ftyp"}, {L"real.gif", 0, "GIF89a"}};
  for (const auto& kind : kinds) {
    const fs::path out = folder / kind.name;
    SCOPED_TRACE(out.string());
    std::wstring doneText;
    const Seen seen = Export(out, [&](HWND window) {
      if (!Shown(window, kIdExportOpenFolder)) return false;
      doneText = Text(window, kIdExportText);
      PostMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
      return true;
    });
    EXPECT_EQ(seen.message, L"");
    EXPECT_EQ(doneText.rfind(L"导出完毕：" + std::wstring(kind.name) + L"（", 0), 0u) << testing::PrintToString(doneText);
    std::ifstream in(out, std::ios::binary);
    std::string head(kind.at + kind.head.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head.substr(kind.at), kind.head);
  }
}

TEST_F(ExportVideoTest, RefusedWhileARecordingRuns) {
  UseFake(FakeMode::Succeed);
  HMENU bar = window->menuBar();
  EXPECT_TRUE(IsMenuItemEnabled(bar, kCmdExportVideo));
  const std::wstring recordingOut = (folder / L"running.exe").wstring();
  RunSoon([&] { return FillFileDialog(L"保存录像文件", recordingOut); });
  recorder()->RunCommand(kCmdToggleRecording);
  ASSERT_EQ(recorder()->session().recordingState(), RecordingState::Recording);
  EXPECT_FALSE(IsMenuItemEnabled(bar, kCmdExportVideo));

  // The tray menu is the same menu, and a disabled item can still be sent.
  std::wstring message;
  RunSoon([&] {
    HWND box = FindMessageBox(L"信息：");
    if (!box) return false;
    message = MessageBoxText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return true;
  });
  recorder()->RunCommand(kCmdExportVideo);
  EXPECT_EQ(message, L"录像中无法导出！");
  EXPECT_FALSE(fake.called);

  recorder()->RunCommand(kCmdStopRecording);
  EXPECT_TRUE(IsMenuItemEnabled(bar, kCmdExportVideo));
}

}  // namespace
}  // namespace korv
