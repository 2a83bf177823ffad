#pragma once
// A test fixture with the real main window, opened on the quick recording
// settings, and a fresh recording path removed again afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/MainWindow_win.h"
#include "app/Recorder_win.h"
#include "app/Startup_win.h"
#include "app/tests/RecorderDriver_win.h"
#include "testing/MessagePump_win.h"
#include "testing/TempFolder.h"

namespace korv::test {

class RecorderWindowTest : public ::testing::Test {
 protected:
  explicit RecorderWindowTest(const wchar_t* pathPrefix) : pathPrefix_(pathPrefix) {}

  void SetUp() override {
    OpenWindow();
    path = TempFilePath(std::wstring(pathPrefix_) + L".exe");
  }
  void TearDown() override {
    if (recorder()->session().recordingState() != RecordingState::Idle) recorder()->StopRecording();
    window.reset();
    PumpUntil([] { return true; });
    if (remade_) {
      ShutdownRoutine();
      InitGlobals();
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }

  // Makes the recorder anew with `options` (the session's seams, counters)
  // and opens a fresh main window on it; the next test has a plain one again.
  void RemakeRecorder(const RecorderOptions& options) {
    window.reset();
    PumpUntil([] { return true; });
    ShutdownRoutine();
    InitGlobals(options);
    remade_ = true;
    OpenWindow();
  }

  std::unique_ptr<MainWindow> window;
  std::wstring path;
  // For a recorder remade with them; they outlive it.
  RecordTickCounters counters;

 private:
  void OpenWindow() {
    // Raw 8-bit frames keep the tests quick; the formats have tests of their own.
    SaveQuickRecordingSettings();
    // The creation handler loads these settings and registers the two keys.
    window = std::make_unique<MainWindow>(*recorder());
    ASSERT_TRUE(window->Open());
    PumpUntil([] { return true; });
    recorder()->session().SetSkipFinishedPrompt(true);
  }

  const wchar_t* pathPrefix_;
  bool remade_ = false;
};

}  // namespace korv::test
