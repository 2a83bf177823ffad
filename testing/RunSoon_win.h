#pragma once
// An action run from a thread timer, so that it also runs inside a modal
// loop (message box, pop-up menu, modal window, file dialog) that the test
// enters afterwards.
#include <functional>

namespace korv::test {

// The action returns false while what it waits for is not there yet; it is
// then tried again every 50 ms, at most `tries` times. One action at a time:
// a new one replaces the one still pending.
void RunSoon(std::function<bool()> action, int tries = 200);

}  // namespace korv::test
