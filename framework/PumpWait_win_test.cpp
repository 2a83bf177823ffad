// Letting the thread's messages run: what ends a wait, and that a WM_QUIT is
// handed back to the loop that owns it.
#include "framework/PumpWait_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "framework/Scoped_win.h"
#include "framework/tests/WindowFixture_win.h"

namespace korv {
namespace {

constexpr UINT kPoke = WM_APP + 1;

// The window the posted message goes to: it counts it and, when asked, sets
// the event from inside the dispatch.
struct Receiver {
  // Static because a window procedure has no object to reach; SetUp and each table case start the
  // count afresh.
  static int pokes;
  static HANDLE setOnPoke;
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPoke) {
      ++pokes;
      if (setOnPoke) SetEvent(setOnPoke);
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
};
int Receiver::pokes = 0;
HANDLE Receiver::setOnPoke = nullptr;

class PumpWait : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Receiver::Proc;
    wc.lpszClassName = L"KorvPumpWaitReceiver";
    // The class stays registered after the first test, so a later call may fail; the window check
    // below is what decides.
    RegisterClassW(&wc);
    // A message-only window: it is never shown, but takes posted messages like any other.
    receiver = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(receiver, nullptr);
    Receiver::pokes = 0;
  }
  void TearDown() override {
    // Cleared first, so that no late message sets an event its test has already closed.
    Receiver::setOnPoke = nullptr;
    DestroyWindow(receiver);
    MSG m;
    // Empties the queue, a leftover WM_QUIT included, so that the next test on this thread starts
    // clean.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    WindowFixture::TearDown();
  }
  HWND receiver = nullptr;
};

// Each case posts one poke, and perhaps a quit, before the wait starts; the row then names how the
// wait must end and whether the poke was dispatched by that time.
TEST_F(PumpWait, EndsAtTheHandleTheTimeOrAQuitThatGoesBackToTheLoop) {
  enum class Event { None, AlreadySet, SetByThePoke, SetByAThreadLater };
  const struct {
    const char* name;
    Event event;
    DWORD timeoutMs;
    int quitCode;  // -1: no WM_QUIT posted
    PumpWaitEnd end;
    // The posted message was dispatched; unset where either is right (Wine
    // may report the waiting input before a handle that was set first).
    std::optional<bool> poked;
  } cases[] = {
      {"set while a message runs", Event::SetByThePoke, INFINITE, -1, PumpWaitEnd::Signalled, true},
      {"set before", Event::AlreadySet, INFINITE, -1, PumpWaitEnd::Signalled, std::nullopt},
      {"no handle: pending messages run", Event::None, 5, -1, PumpWaitEnd::TimedOut, true},
      {"quit without a handle", Event::None, INFINITE, 7, PumpWaitEnd::Quit, true},
      {"quit waits for the handle", Event::SetByAThreadLater, INFINITE, 3, PumpWaitEnd::Quit, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver::pokes = 0;
    // Manual-reset, so the event stays signalled after the wait has seen it and can be checked
    // again below. Event::None leaves the owner empty, which passes a null handle.
    ScopedHandle event(c.event == Event::None ? nullptr : CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (c.event == Event::AlreadySet) SetEvent(event);
    Receiver::setOnPoke = c.event == Event::SetByThePoke ? event.get() : nullptr;
    std::thread later;
    if (c.event == Event::SetByAThreadLater) {
      // The delay lets the wait meet the WM_QUIT while the event is still unset. The thread holds
      // only the raw handle, so it must be joined before the event's owner goes out of scope.
      later = std::thread([h = event.get()] {
        Sleep(50);
        SetEvent(h);
      });
    }
    PostMessageW(receiver, kPoke, 0, 0);
    // Windows hands out WM_QUIT only once the posted messages are gone, so the poke still runs
    // first and the quit cases expect it.
    if (c.quitCode >= 0) PostQuitMessage(c.quitCode);

    // EXPECT and not ASSERT: leaving here would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_EQ(WaitPumpingMessages(event.get(), c.timeoutMs), c.end);
    if (later.joinable()) {
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "returned before the handle was signalled";
      later.join();
    }
    if (c.poked) EXPECT_EQ(Receiver::pokes, *c.poked ? 1 : 0);
    MSG m;
    // Filtered to WM_QUIT, so a poke still queued in the case set beforehand is not mistaken for
    // it.
    const bool quitBack = PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    EXPECT_EQ(quitBack, c.quitCode >= 0);
    if (quitBack) {
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.quitCode));
    }
    // Such a leftover poke must go before the next case, which would otherwise count it as its
    // own.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
}

TEST_F(PumpWait, PendingMessagesRunUpToAQuitWhichStaysQueued) {
  PostMessageW(receiver, kPoke, 0, 0);
  EXPECT_TRUE(PumpPendingMessages());
  EXPECT_EQ(Receiver::pokes, 1);

  // The poke comes out before the quit, so it is counted although the call returns false.
  PostMessageW(receiver, kPoke, 0, 0);
  PostQuitMessage(5);
  EXPECT_FALSE(PumpPendingMessages());
  EXPECT_EQ(Receiver::pokes, 2);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5u);
}

}  // namespace
}  // namespace korv
