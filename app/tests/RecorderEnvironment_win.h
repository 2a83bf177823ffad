#pragma once
// The recorder's process state around a whole test program that drives the
// main window in-process: framework, globals and GDI+ up before the first
// test, the shutdown routine after the last.
#include <gtest/gtest.h>

#include "app/Startup_win.h"
#include "framework/GdiPlusApi_win.h"
#include "framework/Window_win.h"

namespace korv::test {

class RecorderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitFramework();
    InitGlobals();
    StartGdiPlus();
  }
  void TearDown() override { ShutdownRoutine(); }
};

}  // namespace korv::test
