#include "settings/SettingsRunStore.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"
#include "settings/SettingsStore.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

// Reads fail as a locked file's do; everything else is the real thing.
class UnreadableFiles final : public SettingsFiles {
 public:
  bool Exists(const fs::path& path) override { return PortableSettingsFiles().Exists(path); }
  std::optional<Bytes> Read(const fs::path&) override { return std::nullopt; }
  bool Write(const fs::path& path, const Bytes& bytes) override {
    ++writes;
    return PortableSettingsFiles().Write(path, bytes);
  }
  bool Replace(const fs::path& from, const fs::path& to) override { return PortableSettingsFiles().Replace(from, to); }
  void Remove(const fs::path& path) override { PortableSettingsFiles().Remove(path); }
  int writes = 0;
};

class SettingsRunStoreTest : public ::testing::Test {
 protected:
  test::TempFolder dir_{"runstore"};
  fs::path path_ = dir_ / "korv.ini";
  SettingsRunStore store_{path_, PortableSettingsFiles()};
};

TEST_F(SettingsRunStoreTest, ThePathComesBackAndForgettingClearsItWhileTheOtherKeysStay) {
  CaptureConfig config;
  config.intervalMs = 250;
  ASSERT_TRUE(SaveSettings(path_, config, HotkeySettings{}));
  const struct {
    const char* name;
    std::wstring path;
    bool gbk;
  } cases[] = {
      {"GBK", L"C:\\录像\\第一.exe", true},
      {"no GBK", L"C:\\\uD55C\u00FE.exe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(store_.RememberUnfinishedRun(c.path));
    EXPECT_EQ(store_.UnfinishedRunPath(), c.path);
    const Text stored = ReadSettingsText(path_).GetString(SettingsSection(), Utf8ToGbk("未完成录像"), "");
    EXPECT_EQ(stored, c.gbk ? Utf16ToGbk(std::u16string(c.path.begin(), c.path.end())) : UnfinishedKeyValue(c.path));
    EXPECT_EQ(stored[0] == '*', !c.gbk);
    ASSERT_TRUE(store_.RememberUnfinishedRun(L""));
    EXPECT_EQ(store_.UnfinishedRunPath(), L"");
  }
  CaptureConfig loaded;
  HotkeySettings hotkeys;
  bool skip = true;
  LoadSettings(path_, loaded, hotkeys, skip);
  EXPECT_EQ(loaded.intervalMs, 250);
  EXPECT_FALSE(skip);
  ASSERT_TRUE(store_.StoreSkipFinishedPrompt());
  LoadSettings(path_, loaded, hotkeys, skip);
  EXPECT_TRUE(skip);
}

TEST_F(SettingsRunStoreTest, AFileThatCannotBeReadIsLeftAlone) {
  ASSERT_TRUE(SaveSettings(path_, CaptureConfig{}, HotkeySettings{}));
  UnreadableFiles files;
  SettingsRunStore locked(path_, files);
  EXPECT_FALSE(locked.RememberUnfinishedRun(L"C:\\a.exe"));
  EXPECT_FALSE(locked.StoreSkipFinishedPrompt());
  EXPECT_EQ(files.writes, 0);
}

TEST_F(SettingsRunStoreTest, ABadHexValueGivesNoPath) {
  EXPECT_EQ(PathFromUnfinishedKeyValue("*00410042"), L"AB");
  EXPECT_EQ(PathFromUnfinishedKeyValue("*0041004G"), L"");
}

TEST_F(SettingsRunStoreTest, TheLeftoverOfAKilledSaveIsRemoved) {
  test::WriteFileBytes(SettingsTempPath(path_), ToBytes("half a save"));
  store_.RemoveLeftoverTemporary();
  EXPECT_FALSE(fs::exists(SettingsTempPath(path_)));
}

}  // namespace
}  // namespace korv
