// Our INI text against the system's private-profile calls: what one writes the
// other reads, key by key.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/Gbk.h"
#include "settings/IniText.h"
#include "settings/SettingsStore.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"

namespace korv {
namespace {

// A new name for every file: the profile calls cache files by name.
std::string FreshPath() {
  // One folder serves the whole run. The counter names the files p1.ini, p2.ini and so on, so no
  // two calls return the same path.
  static const test::TempFolder dir("profile");
  static int n = 0;
  return (dir / ("p" + std::to_string(++n) + ".ini")).string();
}

void PutFile(const std::string& path, const std::string& bytes) { test::WriteFileBytes(path, ToBytes(bytes)); }
std::string GetFile(const std::string& path) { return std::string(AsView(test::ReadFileBytes(path))); }

// Uses the ANSI call because the texts are GBK bytes. The count it returns leaves out the
// terminating null, so the string is built from buffer and count.
std::string SystemRead(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& fallback) {
  std::vector<char> buf(IniText::kValueBufferSize);
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), buf.data(),
                                     static_cast<DWORD>(buf.size()), path.c_str());
  return std::string(buf.data(), n);
}

// "Extra" and "EXTRA" differ only in case, and the system matches key names without regard to
// case. The last entry is looked up but not written: the write loops below stop one short of the
// end.
std::vector<Text> AllKeys() {
  std::vector<Text> keys;
  for (int k = 0; k < kSettingsKeyCount; ++k) keys.push_back(SettingsKeyName(static_cast<SettingsKey>(k)));
  keys.push_back("Extra");
  keys.push_back("EXTRA");
  return keys;
}

// Values of the kinds the store writes, plus ones that stress trimming.
std::vector<Text> SampleValues() {
  // The system's reader trims blanks around a value and strips one pair of enclosing quotes, so
  // the quoted, padded and empty values show whether IniText does the same.
  return {"16", "-1", "0", Utf8ToGbk("真"), Utf8ToGbk("假"), Utf8ToGbk("正在播放"),
          "", Utf8ToGbk("我的 录像 "), "\"quoted\"", "'x'", "a=b", "  lead", "120"};
}

TEST(ProfileAgreement, CodePage) {
  // The comparison is meant for a Chinese system; say which one ran it.
  std::printf("ANSI code page %u\n", GetACP());
  SUCCEED();
}

TEST(ProfileAgreement, SystemReadsWhatWeWrite) {
  const Text& section = SettingsSection();
  std::vector<Text> values = SampleValues();
  IniText ini;
  std::vector<Text> keys = AllKeys();
  // EXTRA is left unwritten, so reading it must give the value stored under "Extra". The index
  // wraps when there are more keys than values.
  for (std::size_t i = 0; i < keys.size() - 1; ++i) ini.SetString(section, keys[i], values[i % values.size()]);
  ini.SetString(section, keys[3], "overwritten");  // an edit in place
  std::string path = FreshPath();
  PutFile(path, ini.Str());
  for (const Text& key : keys) {
    for (const char* fallback : {"<none>", ""}) {
      EXPECT_EQ(SystemRead(path, section, key, fallback), ini.GetString(section, key, fallback))
          << GbkToUtf8(key);
    }
  }
}

TEST(ProfileAgreement, WeReadWhatTheSystemWrites) {
  const Text& section = SettingsSection();
  std::vector<Text> values = SampleValues();
  std::vector<Text> keys = AllKeys();
  // In round 0 the system creates the file itself; in round 1 it edits a file that IniText wrote.
  for (int start = 0; start < 2; ++start) {
    std::string path = FreshPath();
    IniText ours;
    if (start == 1) {
      // Start from a file of ours, then let the system change it.
      ours.SetString(section, keys[0], "1");
      ours.SetString(section, keys[5], "title");
      PutFile(path, ours.Str());
    }
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
      // The offset of 3 gives each key another value than in the test above: key 0 gets values[3],
      // "真", and not "16". In round 1 this also replaces the "1" and "title" set before.
      const Text& v = values[(i + 3) % values.size()];
      ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), keys[i].c_str(), v.c_str(), path.c_str()));
      // The same edit is made in memory only, so `ours` never sees the system's file and the loop
      // below compares three independent results.
      ours.SetString(section, keys[i], v);
    }
    // Needed because GetFile reads the file directly, past any cache of the profile calls.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // flush
    IniText theirs(GetFile(path));
    for (const Text& key : keys) {
      std::string system = SystemRead(path, section, key, "<none>");
      EXPECT_EQ(theirs.GetString(section, key, "<none>"), system) << GbkToUtf8(key);
      EXPECT_EQ(ours.GetString(section, key, "<none>"), system) << GbkToUtf8(key);
    }
  }
}

// No results are written down here: the system's answer is the expected one. The texts cover bare
// line feeds, blanks around names and values, a key without "=", a repeated key, a section that
// appears twice and an unpaired quote.
TEST(ProfileAgreement, HandEditedTexts) {
  const Text section = SettingsSection();
  const Text k1 = SettingsKeyName(SettingsKey::BitDepth);
  const Text k2 = SettingsKeyName(SettingsKey::PlayerTitle);
  const std::string texts[] = {
      "[" + section + "]\r\n" + k1 + "=16\r\n" + k2 + "=t\r\n",
      "[" + section + "]\n" + k1 + "=16\n" + k2 + "=t\n",
      "  [" + section + "]  \r\n\t" + k1 + " \t=  8 \t\r\n" + k2 + " = \"  q  \" \r\n",
      "; comment\r\n[" + section + "]\r\n" + k1 + "\r\n" + k2 + "=\r\n",
      "[" + section + "]\r\n" + k1 + "=1\r\n" + k1 + "=2\r\n[other]\r\n" + k2 + "=x\r\n",
      "[other]\r\n" + k1 + "=5\r\n[" + section + "]\r\n" + k2 + "=y\r\n[" + section + "]\r\n" + k1 + "=6\r\n",
      "[" + section + "]\r\nEXTRA=Up\r\n" + k1 + "='a'b'\r\n",
      "[" + section + "]\r\n\r\n\r\n" + k1 + "=" + Utf8ToGbk("真") + "\r\n",
  };
  for (const std::string& text : texts) {
    std::string path = FreshPath();
    PutFile(path, text);
    IniText ini(text);
    for (const Text& key : AllKeys()) {
      EXPECT_EQ(ini.GetString(section, key, "<none>"), SystemRead(path, section, key, "<none>"))
          << GbkToUtf8(text) << " key " << GbkToUtf8(key);
    }
  }
}

}  // namespace
}  // namespace korv
