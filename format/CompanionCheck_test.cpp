/*
 * Feeds CheckRunCompanion companions with one field changed at a time, then ones whose key frame
 * cannot be read, and tests PictureHeaderSize on hand-made headers. The table test builds its key
 * frame with the real record writer, so the path from record to region to picture header is
 * covered as well.
 */
#include "format/CompanionCheck.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/Gbk.h"
#include "format/BitmapHeader.h"
#include "format/FrameRecordWriter.h"
#include "format/Separators.h"

namespace korv {
namespace {

// A key frame whose one region is a 24-bit bitmap header of 640x480.
Bytes KeyFrame640x480() {
  Bytes payload = MakeRawFileHeader(640 * 480 * 3, 24);
  const Bytes info = MakeBitmapInfoHeader(24, 640, 480);
  payload.insert(payload.end(), info.begin(), info.end());
  // Sixteen zero bytes follow the headers, far fewer than the 921600 pixel bytes declared. That is
  // enough because only the header is read for the size.
  payload.resize(payload.size() + 16);
  FrameRecordWriter w;
  w.Start(1);
  w.Append(0, 0, payload.data(), static_cast<std::int32_t>(payload.size()));
  return w.Finish();
}

Text Size(const std::string& w, const std::string& h) { return w + std::string(FrameSeparator()) + h; }

// One companion and what must come out of it. The key frame is not a column, since the rows share
// the 640x480 one.
struct Row {
  const char* what;
  std::int32_t intervalMs;
  Text title;
  Text size;
  std::optional<std::int32_t> intervalKept;  // empty: refused
  Text titleKept;
  Text sizeKept;
  bool sizeFromKeyFrame;
};

TEST(CompanionCheck, EachFieldAsTheSettingsFileIsChecked) {
  const Text good = Utf8ToGbk("会议");
  const Text fallback = Utf8ToGbk("正在播放");
  const Text own = Size("640", "480");
  // The intervals sit on both sides of the limits: 29 and 801 are refused, 30 and 800 kept. In the
  // undecodable title, 0x81 is a GBK lead byte but 0x7F is no valid second byte. The oversized
  // rows exceed the key frame in one direction only, so width and height are each proved to count.
  const Row rows[] = {
      {"good companion", 100, good, Size("640", "480"), 100, good, own, false},
      {"smaller than the key frame", 30, good, Size("320", "200"), 30, good, Size("320", "200"), false},
      {"interval 800", 800, good, own, 800, good, own, false},
      {"empty title", 100, "", own, 100, "", own, false},
      {"title with field separator", 100, "a" + std::string(FieldSeparator()) + "b", own, 100, fallback, own, false},
      {"title with frame separator", 100, std::string(FrameSeparator()), own, 100, fallback, own, false},
      {"title GBK cannot decode", 100, "ab\x81\x7F", own, 100, fallback, own, false},
      {"interval 0", 0, good, own, std::nullopt, good, own, false},
      {"interval -100", -100, good, own, std::nullopt, good, own, false},
      {"interval 29", 29, good, own, std::nullopt, good, own, false},
      {"interval 801", 801, good, own, std::nullopt, good, own, false},
      {"size 99999 by -3", 100, good, Size("99999", "-3"), 100, good, own, true},
      {"size 0 by 0", 100, good, Size("0", "0"), 100, good, own, true},
      {"size without separator", 100, good, "640480", 100, good, own, true},
      {"wider than the key frame", 100, good, Size("641", "480"), 100, good, own, true},
      {"taller than the key frame", 100, good, Size("640", "1080"), 100, good, own, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const RunCompanion c{r.intervalMs, r.title, r.size, KeyFrame640x480()};
    const CheckedCompanion checked = CheckRunCompanion(c);
    EXPECT_EQ(checked.intervalMs, r.intervalKept);
    EXPECT_EQ(checked.playerTitle, r.titleKept);
    // The flag must be set exactly where the title changed, so it needs no column; the empty title
    // is kept and expects false.
    EXPECT_EQ(checked.titleReplaced, r.titleKept != r.title);
    // Must stop the test here when empty, because the next line dereferences it.
    ASSERT_TRUE(checked.screenSizeText);
    EXPECT_EQ(*checked.screenSizeText, r.sizeKept);
    EXPECT_EQ(checked.sizeFromKeyFrame, r.sizeFromKeyFrame);
  }
}

// Without a picture size from the key frame there is nothing to fall back on, so a bad size leaves
// the field empty.
TEST(CompanionCheck, BadSizeWithoutReadableKeyFrameIsRefused) {
  const RunCompanion bad{100, "t", Size("99999", "-3"), Bytes{1, 2, 3}};
  EXPECT_FALSE(CheckRunCompanion(bad).screenSizeText);
  // A positive size cannot be held against a key frame that gives none.
  const RunCompanion kept{100, "t", Size("800", "600"), Bytes{1, 2, 3}};
  EXPECT_EQ(CheckRunCompanion(kept).screenSizeText, Size("800", "600"));
}

TEST(PictureHeaderSize, ReadsBmpPngAndJpegHeaders) {
  std::int32_t w = 0, h = 0;
  // Cut off right after the IHDR height. PNG stores the sides big-endian, width first: 0x0780 is
  // 1920 and 0x0438 is 1080.
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                     0,    0,   7,   0x80, 0,  0,    4,    0x38};
  ASSERT_TRUE(PictureHeaderSize(png.data(), png.size(), w, h));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  // SOI, an APP0 segment of 4 bytes, then SOF0: precision 8, height 600, width 800.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0x02, 0x58, 0x03, 0x20, 3};
  // The size is found only by stepping over the APP0 segment, whose length of 4 includes the two
  // length bytes.
  ASSERT_TRUE(PictureHeaderSize(jpeg.data(), jpeg.size(), w, h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // A negative height marks a bitmap stored top row first; the size reported must be the positive
  // 16. No pixel bytes follow the headers.
  Bytes topDown = MakeRawFileHeader(0, 24);
  const Bytes info = MakeBitmapInfoHeader(24, 32, -16);
  topDown.insert(topDown.end(), info.begin(), info.end());
  ASSERT_TRUE(PictureHeaderSize(topDown.data(), topDown.size(), w, h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  // A well-formed header with width 0 and height 1080: one side that is not positive is enough to
  // refuse it.
  const Bytes zeroWide = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                          0,    0,   0,   0,    0,    0,    4,    0x38};
  EXPECT_FALSE(PictureHeaderSize(zeroWide.data(), zeroWide.size(), w, h));
  // The start of a GIF signature, which is none of the three formats read.
  const Bytes junk = {'G', 'I', 'F', '8'};
  EXPECT_FALSE(PictureHeaderSize(junk.data(), junk.size(), w, h));
}

}  // namespace
}  // namespace korv
