#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "settings/Presets.h"
#include "settings/tests/DyingFiles.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  Bytes FileBytes() const { return test::ReadFileBytes(path_); }
  void PutFile(const Bytes& b) const { test::WriteFileBytes(path_, b); }
  // Builds the form the store reads: GBK text first, then the compressed block. PutFile alone
  // plants raw bytes, which is how a file that is not a valid block is made.
  void PutPacked(const std::string& utf8Ini) const { PutFile(Compress(ToBytes(Utf8ToGbk(utf8Ini)))); }
  std::string UnpackedUtf8() const { return GbkToUtf8(AsView(Decompress(FileBytes()))); }

  test::TempFolder dir_{"settings"};
  // Must stay below dir_: members are initialised in declaration order, and this path is built
  // from the folder.
  fs::path path_ = dir_ / "korv.ini";
};

// The twelve keys SaveSettings writes, in SettingsKey order with CRLF line ends. "取消提示" is absent
// because a save does not write it. 120 and 121 are the virtual key codes of F9 and F10.
const char kNormalFile[] =
    "[配置]\r\n位深=16\r\n帧数=20\r\n图像质量=30\r\n图片格式=2\r\n加速模式=真\r\n"
    "窗口标题=正在播放\r\n录制间隔=100\r\n录制透明体=真\r\n播放键=120\r\n播放功能键=0\r\n"
    "停止键=121\r\n停止功能键=0\r\n";

TEST_F(SettingsStoreTest, FirstRunWritesPackedNormalPresetAndDefaultKeys) {
  CaptureConfig config;
  HotkeySettings hotkeys;
  ASSERT_FALSE(SettingsFileExists(path_));
  int applied = 0;
  ApplyFirstRunDefaults(config, hotkeys, [&] {
    ++applied;
    EXPECT_EQ(config.intervalMs, 100);  // preset assigned before the apply step
    SaveSettings(path_, config, hotkeys);
  });
  EXPECT_EQ(applied, 1);
  Bytes file = FileBytes();
  // Stops the test on a short file before the magic number is read from its data.
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(LoadU32(file.data(), file.size(), 0), kCompressedBlockMagic);
  EXPECT_EQ(UnpackedUtf8(), kNormalFile);
  // The temporary file has been moved over the settings file, so nothing may remain under its
  // name.
  EXPECT_FALSE(fs::exists(SettingsTempPath(path_)));
}

TEST_F(SettingsStoreTest, MissingKeysTakeTheirDefaults) {
  PutPacked("[配置]\r\n帧数=7\r\n");
  CaptureConfig config;
  // The starting values differ from the missing-key defaults on purpose: a field that must stay
  // shows its old value, while hotkeys {1, 2} and {3, 4} must turn into 120 and 121 without
  // modifiers.
  config.bitDepth = 0;
  config.quality = 55;  // no key: stays
  config.playerTitle = "keep";
  HotkeySettings hotkeys;
  hotkeys.startPause = {1, 2};
  hotkeys.stop = {3, 4};
  bool skip = true;
  LoadSettings(path_, config, hotkeys, skip);
  EXPECT_EQ(config.rowStep, 7);
  EXPECT_EQ(config.bitDepth, 0);
  EXPECT_EQ(config.quality, 55);
  EXPECT_EQ(config.playerTitle, "keep");
  EXPECT_EQ(hotkeys.startPause.key, 120);
  EXPECT_EQ(hotkeys.startPause.modifiers, 0);
  EXPECT_EQ(hotkeys.stop.key, 121);
  EXPECT_EQ(hotkeys.stop.modifiers, 0);
  EXPECT_FALSE(skip);
}

TEST_F(SettingsStoreTest, ValuesConvertAsTheFileSays) {
  // A key that is present is converted even when its value is odd. "1" is not "真" and gives 0, an
  // empty title replaces "old", "3abc" stops at the letter and gives 3, and " -40" loses its
  // blank. "x" holds no number, so the hotkey becomes 0 and not the missing-key default 120.
  PutPacked("[配置]\r\n加速模式=1\r\n录制透明体=真\r\n窗口标题=\r\n图片格式=3abc\r\n"
            "录制间隔= -40\r\n播放键=x\r\n取消提示=真\r\n");
  CaptureConfig config;
  config.accelerate = 1;
  config.playerTitle = "old";
  HotkeySettings hotkeys;
  bool skip = false;
  LoadSettings(path_, config, hotkeys, skip);
  EXPECT_EQ(config.accelerate, 0);
  EXPECT_EQ(config.captureLayered, 1);
  EXPECT_EQ(config.playerTitle, "");
  EXPECT_EQ(config.imageFormat, 3);
  EXPECT_EQ(config.intervalMs, -40);
  EXPECT_EQ(hotkeys.startPause.key, 0);
  EXPECT_TRUE(skip);
}

TEST_F(SettingsStoreTest, LoadWithoutFileKeepsConfigAndCreatesNothing) {
  CaptureConfig config;
  AssignPreset(Preset::High, config);
  CaptureConfig before = config;
  HotkeySettings hotkeys;
  bool skip = true;
  LoadSettings(path_, config, hotkeys, skip);
  EXPECT_EQ(config.rowStep, before.rowStep);
  EXPECT_EQ(config.playerTitle, before.playerTitle);
  EXPECT_EQ(hotkeys.stop.key, 121);
  EXPECT_FALSE(skip);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesTheSameRecords) {
  // Fields in declaration order: bit depth 8, row step 3, layered 0, quality 77, format 3,
  // accelerate 0, title, interval 250. The title's inner blank and quotes must survive the INI
  // text unchanged.
  CaptureConfig config{8, 3, 0, 77, 3, 0, Utf8ToGbk("我的 录像\"x\""), 250};
  HotkeySettings hotkeys{{65, 7}, {-1, 2}};
  ASSERT_TRUE(SaveSettings(path_, config, hotkeys));
  CaptureConfig loaded;
  HotkeySettings loadedKeys;
  // Starts true so that the false checked below can only come from the load; the save wrote no
  // "取消提示" key.
  bool skip = true;
  LoadSettings(path_, loaded, loadedKeys, skip);
  EXPECT_EQ(loaded.bitDepth, 8);
  EXPECT_EQ(loaded.rowStep, 3);
  EXPECT_EQ(loaded.captureLayered, 0);
  EXPECT_EQ(loaded.quality, 77);
  EXPECT_EQ(loaded.imageFormat, 3);
  EXPECT_EQ(loaded.accelerate, 0);
  EXPECT_EQ(loaded.playerTitle, config.playerTitle);
  EXPECT_EQ(loaded.intervalMs, 250);
  EXPECT_EQ(loadedKeys.startPause.key, 65);
  EXPECT_EQ(loadedKeys.startPause.modifiers, 7);
  EXPECT_EQ(loadedKeys.stop.key, -1);
  EXPECT_EQ(loadedKeys.stop.modifiers, 2);
  EXPECT_FALSE(skip);
}

TEST_F(SettingsStoreTest, SkipPromptWithoutFileHoldsOnlyThatKey) {
  ASSERT_TRUE(StoreSkipFinishedPrompt(path_));
  EXPECT_EQ(UnpackedUtf8(), "[配置]\r\n取消提示=真\r\n");
  // The next save adds the other keys and keeps the flag.
  CaptureConfig config;
  AssignPreset(Preset::Normal, config);
  ASSERT_TRUE(SaveSettings(path_, config, HotkeySettings{{120, 0}, {121, 0}}));
  // sizeof counts the closing zero, so minus 1 gives the byte length of the section line. Skipping
  // that much of kNormalFile leaves the twelve key lines, which must follow the flag already in
  // the file.
  EXPECT_EQ(UnpackedUtf8(), std::string("[配置]\r\n取消提示=真\r\n") + (kNormalFile + sizeof("[配置]\r\n") - 1));
}

TEST_F(SettingsStoreTest, PlainTextFileReadsAsEmptyAndIsReplacedByTwelveKeys) {
  std::string plain = Utf8ToGbk("[配置]\r\n位深=32\r\n取消提示=真\r\n");
  // Written unpacked, so it is readable but not a valid block. The 32 and the flag are therefore
  // ignored on load, and the save starts from empty text and drops them. An unreadable file is
  // treated differently: there the save is refused.
  PutFile(ToBytes(plain));
  CaptureConfig config;
  config.bitDepth = 4;
  HotkeySettings hotkeys;
  bool skip = true;
  LoadSettings(path_, config, hotkeys, skip);
  EXPECT_EQ(config.bitDepth, 4);
  EXPECT_FALSE(skip);
  AssignPreset(Preset::Normal, config);
  ASSERT_TRUE(SaveSettings(path_, config, HotkeySettings{{120, 0}, {121, 0}}));
  EXPECT_EQ(UnpackedUtf8(), kNormalFile);
}

// The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int before the
// minus is applied. "-2147483648" is in range and converts exactly, while the eleven-digit values
// saturate. In "- 3" the blank after the sign ends the number, giving 0.
TEST(SettingsConversions, Integers) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {{"12", 12},          {"  -5x", -5},         {"+7", 7},
               {"abc", 0},          {"", 0},               {"0012", 12},
               {"- 3", 0},          {"\t9", 9},            {"99999999999", 2147483647},
               {"-2147483648", -2147483647 - 1}, {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(ParseSettingsInt(c.text), c.value) << c.text;
  EXPECT_EQ(FormatSettingsInt(-15), "-15");
  EXPECT_EQ(FormatSettingsInt(0), "0");
}

TEST(SettingsConversions, Booleans) {
  EXPECT_TRUE(ParseSettingsBool(Utf8ToGbk("真")));
  // The whole value must match: a leading blank or a doubled "真" already makes it false.
  for (const char* t : {"1", "true", "", "假", " 真", "真真"})
    EXPECT_FALSE(ParseSettingsBool(Utf8ToGbk(t))) << t;
  EXPECT_EQ(FormatSettingsBool(false), Utf8ToGbk("假"));
}

TEST(SettingsKeys, GbkNames) {
  // Spelled as bytes so that these two checks do not depend on Utf8ToGbk.
  EXPECT_EQ(SettingsSection(), "\xC5\xE4\xD6\xC3");
  EXPECT_EQ(SettingsKeyName(SettingsKey::BitDepth), "\xCE\xBB\xC9\xEE");
  EXPECT_EQ(SettingsKeyName(SettingsKey::SkipPrompt), Utf8ToGbk("取消提示"));
}

// A save that dies at any file operation, or in the middle of writing,
// leaves the old packed file or the new one, never plain text or nothing.
TEST_F(SettingsStoreTest, InterruptedSaveNeverLeavesPlainOrEmptyFile) {
  CaptureConfig oldConfig;
  AssignPreset(Preset::Low, oldConfig);
  HotkeySettings keys{{120, 0}, {121, 0}};
  CaptureConfig newConfig;
  AssignPreset(Preset::High, newConfig);
  ASSERT_TRUE(SaveSettings(path_, newConfig, keys));
  // Taken from an undisturbed save, as the reference for the "new" outcome. Unpacked text is
  // compared, so the test does not rely on equal packed bytes.
  const Bytes newText = Decompress(FileBytes());
  bool sawNew = false, sawOld = false;
  for (std::size_t keep : {std::size_t{0}, std::size_t{5}, std::size_t{40}}) {
    // Has no fixed end: dieAt rises until a save finishes before reaching it, so the loop adapts
    // when the store gains or loses a file operation. Each round first restores the old settings
    // through the ordinary files.
    for (int dieAt = 1;; ++dieAt) {
      ASSERT_TRUE(SaveSettings(path_, oldConfig, keys));
      const Bytes oldText = Decompress(FileBytes());
      DyingFiles dying(PortableSettingsFiles(), dieAt, keep);
      bool ok = SaveSettings(path_, newConfig, keys, dying);
      Bytes now = Decompress(FileBytes());
      ASSERT_FALSE(now.empty()) << "die at " << dieAt;
      EXPECT_TRUE(now == oldText || now == newText) << "die at " << dieAt;
      if (now == newText) sawNew = true; else sawOld = true;
      // The save got through before the failure point, so it must report success, and later points
      // would add nothing.
      if (!dying.Dead()) {
        EXPECT_TRUE(ok);
        break;
      }
      EXPECT_FALSE(ok);
    }
  }
  // Guards the test itself: both outcomes must have occurred, or the failure points were never
  // really exercised.
  EXPECT_TRUE(sawNew && sawOld);
}

TEST_F(SettingsStoreTest, FailedWriteLeavesFileUnchanged) {
  CaptureConfig config;
  AssignPreset(Preset::Low, config);
  ASSERT_TRUE(SaveSettings(path_, config, {}));
  Bytes before = FileBytes();
  fs::create_directories(SettingsTempPath(path_));  // the temporary file cannot be made
  AssignPreset(Preset::High, config);
  EXPECT_FALSE(SaveSettings(path_, config, {}));
  EXPECT_EQ(FileBytes(), before);
}

// Exists, but every read fails (locked by another program).
class UnreadableFiles final : public SettingsFiles {
 public:
  bool Exists(const fs::path& p) override { return PortableSettingsFiles().Exists(p); }
  // Failing here while Exists still answers truthfully is what separates this case from a missing
  // file, which a save may create.
  std::optional<Bytes> Read(const fs::path&) override { return std::nullopt; }
  bool Write(const fs::path& p, const Bytes& b) override { return PortableSettingsFiles().Write(p, b); }
  bool Replace(const fs::path& f, const fs::path& t) override { return PortableSettingsFiles().Replace(f, t); }
  void Remove(const fs::path& p) override { PortableSettingsFiles().Remove(p); }
};

// If a failed read counted as empty text during a save, the new file would lose the stored "取消提示"
// flag. Both writing functions must therefore refuse and leave the bytes as they were.
TEST_F(SettingsStoreTest, UnreadableFileIsNotRewrittenFromNothing) {
  ASSERT_TRUE(StoreSkipFinishedPrompt(path_));
  Bytes before = FileBytes();
  UnreadableFiles files;
  CaptureConfig config;
  AssignPreset(Preset::Normal, config);
  EXPECT_FALSE(SaveSettings(path_, config, {}, files));
  EXPECT_FALSE(StoreSkipFinishedPrompt(path_, files));
  EXPECT_EQ(FileBytes(), before);
  // Loading reads it as empty: every key takes its missing-key default.
  HotkeySettings keys;
  bool skip = true;
  LoadSettings(path_, config, keys, skip, files);
  EXPECT_FALSE(skip);
  // The Normal preset's row step, untouched because a missing key leaves the field as it is.
  EXPECT_EQ(config.rowStep, 20);
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// The highlight keys: off when absent and then not written, so files from
// before them stay as they were; written once on, and kept once there.
TEST_F(SettingsStoreTest, HighlightKeysAreWrittenOnceOnAndReadBack) {
  CaptureConfig config;
  AssignPreset(Preset::Normal, config);
  const HotkeySettings keys{{120, 0}, {121, 0}};
  ASSERT_TRUE(SaveSettings(path_, config, keys));
  EXPECT_EQ(UnpackedUtf8(), kNormalFile);

  config.highlightPointer = 1;
  ASSERT_TRUE(SaveSettings(path_, config, keys));
  EXPECT_EQ(UnpackedUtf8(), std::string(kNormalFile) + "突出指针=真\r\n");
  config.highlightPointer = 0;
  config.showClicks = 1;
  ASSERT_TRUE(SaveSettings(path_, config, keys));
  EXPECT_EQ(UnpackedUtf8(), std::string(kNormalFile) + "突出指针=假\r\n显示点击=真\r\n");

  CaptureConfig loaded;
  HotkeySettings loadedKeys;
  bool skip = true;
  LoadSettings(path_, loaded, loadedKeys, skip);
  EXPECT_EQ(loaded.highlightPointer, 0);
  EXPECT_EQ(loaded.showClicks, 1);
  EXPECT_EQ(SettingsKeyName(SettingsKey::HighlightPointer), Utf8ToGbk("突出指针"));
  EXPECT_EQ(SettingsKeyName(SettingsKey::ShowClicks), Utf8ToGbk("显示点击"));
}

// The window's prompt box turns the prompt off and back on in the file.
TEST_F(SettingsStoreTest, FinishedPromptShownIsTheSkipFlagTurnedRound) {
  PutPacked(kNormalFile);
  for (bool shown : {false, true, false}) {
    SCOPED_TRACE(shown);
    ASSERT_TRUE(StoreFinishedPromptShown(path_, shown));
    EXPECT_EQ(UnpackedUtf8(), std::string(kNormalFile) + (shown ? "取消提示=假\r\n" : "取消提示=真\r\n"));
    CaptureConfig config;
    HotkeySettings keys;
    bool skip = shown;
    LoadSettings(path_, config, keys, skip);
    EXPECT_EQ(skip, !shown);
  }
}

}  // namespace
}  // namespace korv
