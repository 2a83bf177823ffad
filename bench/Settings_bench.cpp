// Cost of one settings save and load (unpack, edit, pack, replace through a
// temporary file) and of one hotkey poll tick with the two registrations.
//   Settings_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "settings/HotkeyRegistry.h"
#include "settings/Presets.h"
#include "settings/SettingsStore.h"
#include "testing/TempFolder.h"

using namespace korv;
namespace fs = std::filesystem;

namespace {

// Times a settings save, a settings load and a hotkey poll, and prints the median and 95th
// percentile of each. Every run is timed by itself and the times are sorted, so a few slow runs
// hardly move the median. Report needs n to be at least 1, because it indexes the sorted times.
// The saves come first, since the loads read the file they leave.
template <typename F>
void Report(const char* name, int n, F f) {
  std::vector<double> us;
  us.reserve(n);
  for (int i = 0; i < n; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f(i);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  // With 500 runs these are elements 250 and 475 of the sorted times.
  std::printf("%-28s median %9.2f us   p95 %9.2f us   (%d runs)\n", name, us[us.size() / 2],
              us[us.size() * 95 / 100], n);
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 500;
  // Text that is not a number gives 0 from atoi and is raised to 1 here as well.
  if (n < 1) n = 1;
  const test::TempFolder dir("settings-bench");
  const fs::path path = dir / "korv.ini";

  CaptureConfig low, high;
  AssignPreset(Preset::Low, low);
  AssignPreset(Preset::High, high);
  HotkeySettings keys{{120, 0}, {121, 0}};
  // Alternating presets make consecutive saves write different settings.
  Report("SaveSettings", n, [&](int i) { SaveSettings(path, i % 2 ? high : low, keys); });
  Report("LoadSettings", n, [&](int) {
    CaptureConfig c;
    HotkeySettings k;
    bool skip = false;
    LoadSettings(path, c, k, skip);
  });

  int queries = 0;
  // The key query reports no key as down, so the callbacks stay idle and a tick costs just its
  // checks; the counter shows how many queries that takes.
  HotkeyRegistry registry([&](std::int32_t) { ++queries; return std::int16_t{0}; }, [] { return true; });
  registry.AddHotkey([](const Text&) {}, 120, 0);
  registry.AddHotkey([](const Text&) {}, 121, 0);
  Report("PollHotkeys (no key hit)", n * 100, [&](int) { registry.PollHotkeys(); });
  std::printf("key-state queries per tick: %d\n", queries / (n * 100));
  return 0;
}
