// Whole files written and read back, replaced in one step, and the failures
// that must say false (and why) rather than leave a file half made.
#include "base/FileIo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "base/SystemError.h"

namespace korv {
namespace {

namespace fs = std::filesystem;

class FileIo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korv-fileio-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const fs::path& leaf) const { return dir_ / leaf; }

  fs::path dir_;
};

Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return b;
}

TEST_F(FileIo, WrittenBytesReadBackAsTheyWere) {
  const struct {
    const char* name;
    fs::path leaf;
    Bytes bytes;
  } cases[] = {
      {"empty", "empty.bin", {}},
      {"small", "small.bin", ToBytes(std::string_view("BM\0\x01 text\r\n", 11))},
      {"several read chunks", "big.bin", Pattern(300 * 1024 + 5)},
      {"name beyond ASCII", fs::path(u8"屏幕 图片.bmp"), Pattern(100)},
  };
  for (const auto& c : cases) {
    for (const WriteSync sync : {WriteSync::Disk, WriteSync::Cache}) {
      SCOPED_TRACE(std::string(c.name) + (sync == WriteSync::Disk ? ", to the disk" : ", to the cache"));
      ASSERT_TRUE(WriteWholeFile(*this / c.leaf, c.bytes, sync));
      Bytes back = ToBytes("stale");
      ASSERT_TRUE(ReadWholeFile(*this / c.leaf, back));
      EXPECT_EQ(back, c.bytes);
      EXPECT_EQ(fs::file_size(*this / c.leaf), c.bytes.size());
    }
  }
}

TEST_F(FileIo, WritingOverALongerFileLeavesOnlyTheNewBytes) {
  ASSERT_TRUE(WriteWholeFile(*this / "f", Pattern(5000)));
  ASSERT_TRUE(WriteWholeFile(*this / "f", ToBytes("short")));
  Bytes back;
  ASSERT_TRUE(ReadWholeFile(*this / "f", back));
  EXPECT_EQ(back, ToBytes("short"));
}

TEST_F(FileIo, MoveFileOverReplacesAnExistingFileOrMakesANewOne) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over an existing file" : "no file there yet");
    const fs::path to = *this / (existing ? "settings.ini" : "new.ini");
    if (existing) {
      ASSERT_TRUE(WriteWholeFile(to, ToBytes("old contents, longer than the new")));
    }
    ASSERT_TRUE(WriteWholeFile(*this / "settings.ini.tmp", ToBytes("new")));
    ASSERT_TRUE(MoveFileOver(*this / "settings.ini.tmp", to));
    Bytes back;
    ASSERT_TRUE(ReadWholeFile(to, back));
    EXPECT_EQ(back, ToBytes("new"));
    EXPECT_FALSE(fs::exists(*this / "settings.ini.tmp"));
  }
}

TEST_F(FileIo, FailuresSayFalseAndWhy) {
  fs::create_directories(*this / "folder");
  ASSERT_TRUE(WriteWholeFile(*this / "ten", Pattern(10)));
  const struct {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"write into a missing folder", [&] { return WriteWholeFile(*this / "none" / "f.bin", Pattern(10)); }},
      {"write onto a folder", [&] { return WriteWholeFile(*this / "folder", Pattern(10)); }},
      {"read a missing file", [&] { Bytes b; return ReadWholeFile(*this / "missing", b); }},
      {"read a folder", [&] { Bytes b; return ReadWholeFile(*this / "folder", b); }},
      {"move a missing file", [&] { return MoveFileOver(*this / "missing", *this / "ten"); }},
      {"remove a missing file", [&] { return RemoveFile(*this / "missing"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSystemError();
    EXPECT_FALSE(c.call());
    EXPECT_NE(LastSystemError(), "");
  }
  EXPECT_TRUE(fs::is_directory(*this / "folder"));
  EXPECT_EQ(fs::file_size(*this / "ten"), 10u);
}

TEST_F(FileIo, AFileOverTheLimitReadsAsNothing) {
  ASSERT_TRUE(WriteWholeFile(*this / "ten", Pattern(10)));
  Bytes back;
  EXPECT_TRUE(ReadWholeFile(*this / "ten", back, 10));
  EXPECT_EQ(back.size(), 10u);
  EXPECT_FALSE(ReadWholeFile(*this / "ten", back, 9));
  EXPECT_TRUE(back.empty());
}

TEST_F(FileIo, AnOpenFileReadsInPiecesOrAtOffsetsAndStopsAtItsEnd) {
  const Bytes ten = Pattern(10);
  ASSERT_TRUE(WriteWholeFile(*this / "f", ten));
  File f;
  ASSERT_TRUE(f.Open(*this / "f", File::Mode::Read));
  EXPECT_EQ(f.Size(), 10u);
  std::uint8_t piece[6];
  std::size_t got = 0;
  ASSERT_TRUE(f.Read(piece, sizeof piece, got));
  EXPECT_EQ(got, 6u);
  ASSERT_TRUE(f.Read(piece, sizeof piece, got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(Bytes(piece, piece + 4), Bytes(ten.begin() + 6, ten.end()));
  ASSERT_TRUE(f.Read(piece, sizeof piece, got));
  EXPECT_EQ(got, 0u);

  const struct {
    std::uint64_t offset;
    std::size_t got;
  } positional[] = {{8, 2}, {0, 6}, {10, 0}, {1000, 0}};
  for (const auto& c : positional) {
    SCOPED_TRACE(c.offset);
    ASSERT_TRUE(f.ReadAt(c.offset, piece, sizeof piece, got));
    EXPECT_EQ(got, c.got);
    EXPECT_EQ(Bytes(piece, piece + got), Bytes(ten.begin() + std::min<std::size_t>(c.offset, 10),
                                                ten.begin() + std::min<std::size_t>(c.offset, 10) + got));
  }

  File moved = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_TRUE(moved.Close());
  EXPECT_FALSE(moved.Read(piece, sizeof piece, got));
  EXPECT_FALSE(moved.Write(piece, 1));
  EXPECT_FALSE(moved.ReadAt(0, piece, 1, got));
}

}  // namespace
}  // namespace korv
