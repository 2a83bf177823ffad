#include "settings/SettingsRunStore.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "settings/SettingsCheck.h"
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

// The start-up load after the set-aside writes a valid file, so that the run
// is remembered again.
TEST_F(SettingsRunStoreTest, AFileThatCannotBeReadIsSetAsideAndTheRunIsRememberedAgain) {
  Bytes noise(65u << 20);  // beyond the store's read limit
  std::uint32_t x = 2463534242u;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x ^= x << 13, x ^= x >> 17, x ^= x << 5));
  Bytes valid = Compress(ToBytes("[x]\r\n"));
  const struct {
    const char* name;
    Bytes bytes;
    bool setAside;
  } cases[] = {
      {"65 MiB of noise", std::move(noise), true},
      {"plain text", ToBytes(Utf8ToGbk("[配置]\r\n帧数=5\r\n")), true},
      {"cut after the header", Bytes(valid.begin(), valid.begin() + 10), true},
      {"wrong magic", Bytes{1, 2, 3, 4, 0, 0, 0, 0}, true},
      {"empty file", {}, false},
      {"packed empty text", Compress(Bytes()), false},
      {"packed", valid, false},
  };
  const fs::path bad = SetAsideSettingsPath(path_);
  EXPECT_EQ(bad, dir_ / "korv.ini.bad");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(bad, ToBytes("older"));
    test::WriteFileBytes(path_, c.bytes);
    EXPECT_EQ(SetAsideUnreadableSettings(path_), c.setAside);
    EXPECT_EQ(test::ReadFileBytes(bad) == c.bytes, c.setAside);  // over the older one
    EXPECT_EQ(fs::exists(path_), !c.setAside);
    CaptureConfig config;
    HotkeySettings hotkeys;
    bool skip = false;
    LoadCheckedSettings(path_, config, hotkeys, skip);
    EXPECT_TRUE(store_.RememberUnfinishedRun(L"C:\\a.exe"));
    EXPECT_EQ(store_.UnfinishedRunPath(), L"C:\\a.exe");
  }
  EXPECT_FALSE(SetAsideUnreadableSettings(dir_ / "missing.ini"));
  EXPECT_FALSE(fs::exists(dir_ / "missing.ini.bad"));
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

// Killed between the write and the replace: a whole text is what the save
// meant, a cut one is dropped.
TEST_F(SettingsRunStoreTest, AWholeLeftoverIsPutInPlaceAndACutOneRemoved) {
  ASSERT_TRUE(store_.RememberUnfinishedRun(L"C:\\run.exe"));
  const Bytes before = test::ReadFileBytes(path_);
  IniText forgotten = ReadSettingsText(path_);
  forgotten.SetString(SettingsSection(), Utf8ToGbk("未完成录像"), "");
  const Bytes whole = Compress(ToBytes(forgotten.Str()));
  const struct {
    const char* name;
    Bytes left;
    bool putInPlace;
  } cases[] = {
      {"whole", whole, true},
      {"cut in the stream", Bytes(whole.begin(), whole.end() - 3), false},
      {"header only", Bytes(whole.begin(), whole.begin() + 8), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(path_, before);
    test::WriteFileBytes(SettingsTempPath(path_), c.left);
    store_.RemoveLeftoverTemporary();
    EXPECT_FALSE(fs::exists(SettingsTempPath(path_)));
    EXPECT_EQ(test::ReadFileBytes(path_), c.putInPlace ? whole : before);
    EXPECT_EQ(store_.UnfinishedRunPath(), c.putInPlace ? L"" : L"C:\\run.exe");
  }
  EXPECT_TRUE(IsWholeSettingsBlock(Compress(Bytes())));
}

}  // namespace
}  // namespace korv
