// A procedure put in front of a window's own sees its messages first, passes
// them on, and leaves when it is restored.
#include "framework/Subclass_win.h"

#include <gtest/gtest.h>

#include <string>

namespace korv {
namespace {

constexpr UINT kProbe = WM_APP + 2;

std::string seen;
WNDPROC ownProc = nullptr;

LRESULT CALLBACK Own(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kProbe) {
    seen += "own ";
    return 1;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK InFront(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kProbe) seen += "front ";
  return CallPreviousProc(ownProc, h, msg, wp, lp);
}

TEST(Subclass, TheProcedureInFrontPassesOnAndLeavesWhenRestored) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Own;
  wc.lpszClassName = L"KorvSubclassProbe";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);

  ASSERT_TRUE(InstallWindowProc(w, &InFront, ownProc));
  EXPECT_EQ(ownProc, &Own);
  seen.clear();
  EXPECT_EQ(SendMessageW(w, kProbe, 0, 0), 1);
  EXPECT_EQ(seen, "front own ");

  RestoreWindowProc(w, ownProc);
  seen.clear();
  SendMessageW(w, kProbe, 0, 0);
  EXPECT_EQ(seen, "own ");
  DestroyWindow(w);

  // No window takes nothing; with no predecessor the default procedure answers.
  WNDPROC untouched = &Own;
  EXPECT_FALSE(InstallWindowProc(w, &InFront, untouched));
  EXPECT_EQ(untouched, &Own);
  HWND plain = CreateWindowExW(0, L"STATIC", L"abc", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_EQ(CallPreviousProc(nullptr, plain, WM_GETTEXTLENGTH, 0, 0), 3);
  DestroyWindow(plain);
}

}  // namespace
}  // namespace korv
