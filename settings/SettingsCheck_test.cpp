#include "settings/SettingsCheck.h"

#include <gtest/gtest.h>

#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/Separators.h"
#include "settings/HostileSettingsFiles.h"
#include "settings/Presets.h"
#include "testing/FileBytes.h"

namespace korv {
namespace {

namespace fs = std::filesystem;
using test::BaseRecords;
using test::KeyEdit;
using test::PackedSettings;
using test::SettingsRecords;

class SettingsCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests running at the same time do not touch
    // each other's file.
    dir_ = fs::temp_directory_path() /
           ("korv-check-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an aborted run may have left; the missing-file test relies on finding no file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "korv.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  Bytes FileBytes() const { return test::ReadFileBytes(path_); }
  void PutFile(const Bytes& b) const { test::WriteFileBytes(path_, b); }
  // Starts from records that no case expects, so every field must be loaded.
  SettingsRecords Load(bool* rewritten = nullptr) const {
    SettingsRecords r;
    r.config = {3, 99, 7, 500, 9, 7, "junk", 5};
    r.hotkeys = {{-3, 40}, {-3, 40}};
    r.skipFinishedPrompt = true;
    bool wrote = LoadCheckedSettings(path_, r.config, r.hotkeys, r.skipFinishedPrompt);
    if (rewritten) *rewritten = wrote;
    return r;
  }

  fs::path dir_;
  fs::path path_;
};

// Text for failure messages. The title is converted to UTF-8, like the other GBK texts printed by
// these tests.
std::string Describe(const SettingsRecords& r) {
  const CaptureConfig& c = r.config;
  return "depth " + std::to_string(c.bitDepth) + " step " + std::to_string(c.rowStep) + " layered " +
         std::to_string(c.captureLayered) + " quality " + std::to_string(c.quality) + " format " +
         std::to_string(c.imageFormat) + " accel " + std::to_string(c.accelerate) + " title '" +
         GbkToUtf8(c.playerTitle) + "' interval " + std::to_string(c.intervalMs) + " keys " +
         std::to_string(r.hotkeys.startPause.key) + "+" + std::to_string(r.hotkeys.startPause.modifiers) + " " +
         std::to_string(r.hotkeys.stop.key) + "+" + std::to_string(r.hotkeys.stop.modifiers) + " skip " +
         std::to_string(r.skipFinishedPrompt);
}

TEST_F(SettingsCheckTest, HostileFilesLoadAsValidRecordsAndAreRewrittenValidAndPacked) {
  // Each file in the table must need a repair: the load has to give the expected records and also
  // report a rewrite.
  for (const test::HostileSettingsFile& f : test::HostileSettingsFiles()) {
    SCOPED_TRACE(f.name);
    PutFile(f.bytes);
    bool rewritten = false;
    SettingsRecords loaded = Load(&rewritten);
    EXPECT_TRUE(test::SameRecords(loaded, f.expected)) << Describe(loaded) << "\nwanted " << Describe(f.expected);
    EXPECT_TRUE(rewritten);

    const Bytes packed = FileBytes();
    // An ASSERT, because the next line reads the magic number from the start of the file and has
    // no meaning for a shorter one.
    ASSERT_GE(packed.size(), 8u);
    EXPECT_EQ(LoadU32(packed.data(), packed.size(), 0), kCompressedBlockMagic);
    // The rewritten file holds every key, each as the window would store it.
    SettingsRecords again;
    // False means that no key had to be replaced, so one repair is enough and the next start will
    // not write the file again.
    EXPECT_FALSE(ReadCheckedSettings(ReadSettingsText(path_), again.config, again.hotkeys,
                                     again.skipFinishedPrompt));
    EXPECT_TRUE(test::SameRecords(again, loaded)) << Describe(again);
    // The save must leave no temporary file next to the settings.
    EXPECT_FALSE(fs::exists(SettingsTempPath(path_)));
  }
}

TEST_F(SettingsCheckTest, ValuesTheWindowAcceptsStayAndTheFileIsNotRewritten) {
  // `edits` changes the packed base file and `expect` makes the matching change to BaseRecords.
  // The values sit at the limits, such as intervals 30 and 800 and row steps 1 and 30. The nullopt
  // edit is for a missing skip key, which must load as false without causing a rewrite.
  struct Case {
    std::vector<KeyEdit> edits;
    std::function<void(SettingsRecords&)> expect;
  } cases[] = {
      {{}, [](SettingsRecords&) {}},
      {{{SettingsKey::IntervalMs, "30"}, {SettingsKey::RowStep, "1"}},
       [](SettingsRecords& r) { r.config.intervalMs = 30, r.config.rowStep = 1; }},
      {{{SettingsKey::IntervalMs, "800"}, {SettingsKey::RowStep, "30"}, {SettingsKey::Quality, "0"}},
       [](SettingsRecords& r) { r.config.intervalMs = 800, r.config.rowStep = 30, r.config.quality = 0; }},
      // The window reads the leading number of "12ab" as 12 too.
      {{{SettingsKey::RowStep, " 12ab"}, {SettingsKey::BitDepth, "2"}, {SettingsKey::ImageFormat, "3"}},
       [](SettingsRecords& r) { r.config.rowStep = 12, r.config.bitDepth = 2, r.config.imageFormat = 3; }},
      // Same key, other modifiers: two hotkeys.
      {{{SettingsKey::StopKey, "65"}, {SettingsKey::StopMods, "0"}, {SettingsKey::SkipPrompt, std::nullopt}},
       [](SettingsRecords& r) { r.hotkeys.stop = {65, 0}, r.skipFinishedPrompt = false; }},
  };
  for (const Case& c : cases) {
    PutFile(PackedSettings(c.edits));
    const Bytes before = FileBytes();
    // Starts as true, so the check below passes only if Load stores false.
    bool rewritten = true;
    SettingsRecords loaded = Load(&rewritten);
    SettingsRecords expected = BaseRecords();
    c.expect(expected);
    EXPECT_TRUE(test::SameRecords(loaded, expected)) << Describe(loaded);
    EXPECT_FALSE(rewritten);
    // A failed save would also be reported as false, so the bytes are compared as well.
    EXPECT_EQ(FileBytes(), before);
  }
}

// What the store writes loads back as the store reads it, even where the
// window would not have stored it; only the engine and timer values and the
// title's separators are guarded.
TEST_F(SettingsCheckTest, ValuesLoadAsTheStoreReadsThem) {
  struct Case {
    const char* name;
    std::vector<KeyEdit> edits;
    bool rewritten;
    std::function<void(SettingsRecords&)> expect;
  } cases[] = {
      {"accelerate 1", {{SettingsKey::Accelerate, "1"}}, true, [](SettingsRecords& r) { r.config.accelerate = 0; }},
      {"accelerate true", {{SettingsKey::Accelerate, "true"}}, true,
       [](SettingsRecords& r) { r.config.accelerate = 0; }},
      {"accelerate 真", {{SettingsKey::Accelerate, Utf8ToGbk("真")}}, false,
       [](SettingsRecords& r) { r.config.accelerate = 1; }},
      {"layered 1", {{SettingsKey::CaptureLayered, "1"}}, true, [](SettingsRecords& r) { r.config.captureLayered = 0; }},
      {"layered 真 ", {{SettingsKey::CaptureLayered, Utf8ToGbk("真 ")}}, false,
       [](SettingsRecords& r) { r.config.captureLayered = 1; }},  // the INI read trims the blank
      {"title empty", {{SettingsKey::PlayerTitle, ""}}, false, [](SettingsRecords& r) { r.config.playerTitle = ""; }},
      {"start key 0", {{SettingsKey::StartPauseKey, "0"}}, false, [](SettingsRecords& r) { r.hotkeys.startPause.key = 0; }},
      {"start key 200", {{SettingsKey::StartPauseKey, "200"}}, false,
       [](SettingsRecords& r) { r.hotkeys.startPause.key = 200; }},
      {"start key -1", {{SettingsKey::StartPauseKey, "-1"}}, false,
       [](SettingsRecords& r) { r.hotkeys.startPause.key = -1; }},
      {"stop key 32 (space)", {{SettingsKey::StopKey, "32"}}, false, [](SettingsRecords& r) { r.hotkeys.stop.key = 32; }},
      {"stop mask 9", {{SettingsKey::StopMods, "9"}}, false, [](SettingsRecords& r) { r.hotkeys.stop.modifiers = 9; }},
      {"start mask -1", {{SettingsKey::StartPauseMods, "-1"}}, false,
       [](SettingsRecords& r) { r.hotkeys.startPause.modifiers = -1; }},
      {"stop mask 8 on the start key", {{SettingsKey::StopKey, "65"}, {SettingsKey::StopMods, "8"}}, false,
       [](SettingsRecords& r) { r.hotkeys.stop = {65, 8}; }},
      // The guarded values still take the Normal preset's.
      {"row step 0", {{SettingsKey::RowStep, "0"}}, true, [](SettingsRecords& r) { r.config.rowStep = 20; }},
      {"interval 5", {{SettingsKey::IntervalMs, "5"}}, true, [](SettingsRecords& r) { r.config.intervalMs = 100; }},
      {"depth 7", {{SettingsKey::BitDepth, "7"}}, true, [](SettingsRecords& r) { r.config.bitDepth = 16; }},
      {"format 0", {{SettingsKey::ImageFormat, "0"}}, true, [](SettingsRecords& r) { r.config.imageFormat = 2; }},
      {"quality 101", {{SettingsKey::Quality, "101"}}, true, [](SettingsRecords& r) { r.config.quality = 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(PackedSettings(c.edits));
    const Bytes before = FileBytes();
    bool rewritten = !c.rewritten;
    SettingsRecords loaded = Load(&rewritten);
    SettingsRecords expected = BaseRecords();
    c.expect(expected);
    EXPECT_TRUE(test::SameRecords(loaded, expected)) << Describe(loaded);
    EXPECT_EQ(rewritten, c.rewritten);
    if (!c.rewritten) EXPECT_EQ(FileBytes(), before);
    // Whatever was written back reads as the same records and needs no more.
    SettingsRecords again;
    EXPECT_FALSE(ReadCheckedSettings(ReadSettingsText(path_), again.config, again.hotkeys, again.skipFinishedPrompt));
    EXPECT_TRUE(test::SameRecords(again, loaded)) << Describe(again);
  }
}

TEST_F(SettingsCheckTest, RepairKeepsTheSkipFlagAndOtherKeysOfAPackedFile) {
  // An interval of 0 is below the minimum of 30. This one bad value forces the rewrite, and it
  // must come back as Normal's 100.
  Bytes file = Decompress(PackedSettings({{SettingsKey::IntervalMs, "0"}}));
  const std::string extra = "[other]\r\nkept=1\r\n";
  file.insert(file.end(), extra.begin(), extra.end());
  // The foreign section is added to the unpacked text and the whole is packed again, so that it is
  // part of the block that gets read.
  PutFile(Compress(file));
  bool rewritten = false;
  SettingsRecords loaded = Load(&rewritten);
  EXPECT_TRUE(rewritten);
  EXPECT_TRUE(loaded.skipFinishedPrompt);
  IniText ini = ReadSettingsText(path_);
  EXPECT_EQ(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::SkipPrompt)), Utf8ToGbk("真"));
  EXPECT_EQ(ini.Find(SettingsSection(), SettingsKeyName(SettingsKey::IntervalMs)), "100");
  // The rewrite must keep sections that the settings code does not use.
  EXPECT_EQ(ini.Find("other", "kept"), "1");
}

// No PutFile here: Load itself has to create the file, and the second read shows that the result
// needs no further repair.
TEST_F(SettingsCheckTest, MissingFileIsCreatedWithTheNormalPreset) {
  bool rewritten = false;
  SettingsRecords loaded = Load(&rewritten);
  EXPECT_TRUE(rewritten);
  EXPECT_TRUE(test::SameRecords(loaded, test::NormalRecords())) << Describe(loaded);
  SettingsRecords again;
  EXPECT_FALSE(ReadCheckedSettings(ReadSettingsText(path_), again.config, again.hotkeys, again.skipFinishedPrompt));
}

TEST(SettingsCheck, RecordsInMemoryAreCheckedLikeTheWindow) {
  CaptureConfig normal;
  AssignPreset(Preset::Normal, normal);
  CaptureConfig c{24, 30, 1, 100, 3, 0, Utf8ToGbk("好"), 800};
  EXPECT_FALSE(CheckCaptureConfig(c));
  EXPECT_EQ(c.bitDepth, 24);
  EXPECT_EQ(c.accelerate, 0);

  CaptureConfig bad{0, 0, 2, 101, 0, -1, std::string(FieldSeparator()), 29};
  EXPECT_TRUE(CheckCaptureConfig(bad));
  EXPECT_EQ(bad.bitDepth, normal.bitDepth);
  EXPECT_EQ(bad.rowStep, normal.rowStep);
  EXPECT_EQ(bad.captureLayered, normal.captureLayered);
  EXPECT_EQ(bad.quality, normal.quality);
  EXPECT_EQ(bad.imageFormat, normal.imageFormat);
  EXPECT_EQ(bad.accelerate, normal.accelerate);
  EXPECT_EQ(bad.playerTitle, normal.playerTitle);
  EXPECT_EQ(bad.intervalMs, normal.intervalMs);

  struct Keys {
    HotkeySettings in, out;
  } keys[] = {
      {{{90, 7}, {112, 0}}, {{90, 7}, {112, 0}}},
      // Keys outside the lists are used as they are; a mask outside 0 to 7 never fires.
      {{{-1, 0}, {123, 8}}, {{-1, 0}, {123, 8}}},
      {{{64, 0}, {91, -1}}, {{64, 0}, {91, -1}}},
      {{{121, 0}, {-1, 0}}, {{121, 0}, {-1, 0}}},
      {{{70, 2}, {70, 2}}, {{120, 0}, {121, 0}}},
      {{{200, 9}, {200, 9}}, {{120, 0}, {121, 0}}},
  };
  for (const Keys& k : keys) {
    HotkeySettings h = k.in;
    const bool same = SameHotkey(h.startPause, k.out.startPause) && SameHotkey(h.stop, k.out.stop);
    EXPECT_EQ(CheckHotkeySettings(h), !same);
    EXPECT_TRUE(SameHotkey(h.startPause, k.out.startPause) && SameHotkey(h.stop, k.out.stop))
        << h.startPause.key << "+" << h.startPause.modifiers << " " << h.stop.key << "+" << h.stop.modifiers;
  }
}

TEST(SettingsCheck, TitlesWithASeparatorAreNotPlayable) {
  const std::string field(FieldSeparator());
  struct Case {
    std::string title;
    bool playable;
  } cases[] = {
      {Utf8ToGbk("正在播放"), true},
      {"", true},  // a recording with an empty title plays
      {field, false},
      {"a" + std::string(ContainerSeparator()) + "b", false},
      {Utf8ToGbk("录像") + std::string(FrameSeparator()), false},
      {field.substr(0, 12), true},  // one "…" short
      {field.substr(1), true},
      {Utf16ToGbk(u"(*^__^*) 1……"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlayableTitle(c.title), c.playable) << GbkToUtf8(c.title);
    EXPECT_EQ(PlayableTitle(c.title), c.playable ? c.title : DefaultPlayerTitle()) << GbkToUtf8(c.title);
  }
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

// The highlight keys are checked as the other booleans are when present;
// absent (a file from before them) they read off and repair nothing.
TEST(SettingsCheck, HighlightKeysAreCheckedWhenPresent) {
  const std::string valid = GbkToUtf8(AsView(Decompress(PackedSettings({}))));
  struct Case {
    const char* added;
    int pointer, clicks;
    bool replaced;
  } cases[] = {
      {"", 0, 0, false},
      {"突出指针=真\r\n", 1, 0, false},
      {"突出指针=假\r\n显示点击=真\r\n", 0, 1, false},
      {"显示点击=1\r\n", 0, 0, true},
      {"突出指针=\r\n", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    CaptureConfig config;
    config.highlightPointer = config.showClicks = 5;
    HotkeySettings hotkeys;
    bool skip = false;
    const IniText ini(Utf8ToGbk(valid + c.added));
    EXPECT_EQ(ReadCheckedSettings(ini, config, hotkeys, skip), c.replaced);
    EXPECT_EQ(config.highlightPointer, c.pointer);
    EXPECT_EQ(config.showClicks, c.clicks);
  }
}

}  // namespace
}  // namespace korv
