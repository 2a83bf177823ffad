// Modal windows and the quit they hand on.
#include "framework/ModalWindow_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "framework/Window_win.h"
#include "framework/tests/WindowFixture_win.h"

namespace korv {
namespace {

class QuitOnShow : public ModalWindow {
 protected:
  void OnCreate() override { PostQuitMessage(3); }
};

TEST_F(WindowFixture, ModalWindowDisablesOwnerAndHandsQuitOn) {
  RegisterWindowClass(L"KorvTestModal");
  WindowSpec layout;
  layout.className = L"KorvTestModal";
  layout.title = L"modal";
  layout.style = WS_POPUP | WS_CAPTION;
  layout.width = 100;
  layout.height = 80;
  QuitOnShow w;
  w.RunModal(owner, layout);
  // WM_QUIT ended the modal loop; the owner is usable again and the quit
  // is still there for the outer loop.
  EXPECT_EQ(w.hwnd(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
}

}  // namespace
}  // namespace korv
