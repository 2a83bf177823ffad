#pragma once
// A visible owner window for the framework's tests, the framework set up.
#include <windows.h>

#include <gtest/gtest.h>

#include "framework/Window_win.h"

namespace korv {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitFramework();
    owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override { DestroyWindow(owner); }
  HWND owner = nullptr;
};

}  // namespace korv
