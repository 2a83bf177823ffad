/*
 * Builds heads from sample tables and parses the bytes back with a small box reader, so the layout
 * is checked apart from the writer's own code. Walk fills a map from path to byte range, and the
 * tests then read fields at fixed offsets from a box's body. For full boxes those offsets include
 * the 4 bytes of version and flags. No sample data exists; the sizes alone give the expected
 * offsets.
 */
#include "export/Mp4Writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korv {
namespace {

// Reads four bytes without a bounds check, so `at + 3` must lie inside `b`.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The boxes a reader meets on its way down, by path ("moov/trak/tkhd"),
// each as the offset of its body and its end.
struct Box {
  std::size_t body, end;
};
// Records the boxes between `from` and `to` and recurses into containers with the path extended. A
// second box of the same path overwrites the first, so this suits a file with a single track.
void Walk(const Bytes& b, std::size_t from, std::size_t to, const std::string& prefix,
          std::map<std::string, Box>& out) {
  static const std::vector<std::string> kContainers = {"moov", "trak", "mdia", "minf", "stbl", "dinf"};
  while (from + 8 <= to) {
    std::uint64_t size = Be32(b, from);
    const std::string type(b.begin() + from + 4, b.begin() + from + 8);
    std::size_t body = from + 8;
    // A size of 1 means the real size follows the type as 64 bits, which moves the body from 8 to
    // 16 bytes in. Head writes mdat this way.
    if (size == 1) {
      size = static_cast<std::uint64_t>(Be32(b, from + 8)) << 32 | Be32(b, from + 12);
      body = from + 16;
    }
    // The size counts the box's own header; a size of 0 would keep `from` from advancing and the
    // loop from ending.
    ASSERT_GE(size, body - from) << type;
    const std::string path = prefix + type;
    const std::size_t end = from + static_cast<std::size_t>(size);
    out[path] = {body, end};
    for (const auto& c : kContainers) {
      if (type == c) Walk(b, body, std::min(end, to), path + "/", out);
    }
    // stsd is a full box with an entry count, so its children start 8 bytes into the body.
    if (type == "stsd") Walk(b, body + 8, end, path + "/", out);
    if (type == "mdat") return;  // the samples follow the head
    from = end;
  }
}

TEST(Mp4Writer, TheHeadDescribesTheSamplesThatFollowIt) {
  struct Case {
    std::vector<std::uint32_t> sizes, durations;
    std::vector<bool> keys;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // stts
  };
  const std::vector<Case> cases = {
      {{500}, {100}, {true}, {{1, 100}}},
      {{900, 20, 20, 700, 15}, {100, 100, 100, 100, 250}, {true, false, false, true, false}, {{4, 100}, {1, 250}}},
      {{10, 11, 12}, {30, 40, 40}, {true, false, false}, {{1, 30}, {2, 40}}},
  };
  const Bytes sps = {0x67, 0x64, 0x00, 0x28, 0xAC}, pps = {0x68, 0xEE, 0x3C};
  for (const Case& c : cases) {
    Mp4Writer w;
    std::uint64_t total = 0, bytes = 0;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      w.AddSample(c.sizes[i], c.durations[i], c.keys[i]);
      total += c.durations[i];
      bytes += c.sizes[i];
    }
    Mp4Video video;
    video.width = 1920;
    video.height = 1080;
    video.sps = sps;
    video.pps = pps;
    const Bytes head = w.Head(video);
    std::map<std::string, Box> boxes;
    Walk(head, 0, head.size(), "", boxes);
    ASSERT_TRUE(boxes.count("ftyp") && boxes.count("mdat"));
    // mdat is last and holds exactly the samples.
    EXPECT_EQ(boxes["mdat"].body, head.size());
    EXPECT_EQ(boxes["mdat"].end, head.size() + bytes);

    EXPECT_EQ(Be32(head, boxes["moov/mvhd"].body + 12), 1000u);  // timescale
    EXPECT_EQ(Be32(head, boxes["moov/mvhd"].body + 16), total);
    // Version and flags, two times, the track id and a reserved word put the duration at 20. After
    // its 4 bytes come 8 + 8 + 36 more, which puts the width at 76.
    EXPECT_EQ(Be32(head, boxes["moov/trak/tkhd"].body + 20), total);
    EXPECT_EQ(Be32(head, boxes["moov/trak/tkhd"].body + 76), 1920u << 16);
    EXPECT_EQ(Be32(head, boxes["moov/trak/tkhd"].body + 80), 1080u << 16);
    EXPECT_EQ(Be32(head, boxes["moov/trak/mdia/mdhd"].body + 16), total);

    const std::string stbl = "moov/trak/mdia/minf/stbl/";
    const Box avcc = boxes[stbl + "stsd/avc1"];
    // operator[] yields a zeroed Box for a missing path, so this catches an absent avc1.
    ASSERT_GT(avcc.end, 0u);
    // avcC follows the 78 bytes of the visual sample entry.
    const std::size_t cfg = avcc.body + 78 + 8;
    EXPECT_EQ(std::string(head.begin() + avcc.body + 78 + 4, head.begin() + avcc.body + 78 + 8), "avcC");
    EXPECT_EQ(head[cfg + 1], 0x64);  // the SPS's profile
    EXPECT_EQ(head[cfg + 4], 0xFF);  // 4-byte lengths
    EXPECT_EQ(Bytes(head.begin() + cfg + 8, head.begin() + cfg + 8 + sps.size()), sps);

    const std::size_t stts = boxes[stbl + "stts"].body;
    ASSERT_EQ(Be32(head, stts + 4), c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(Be32(head, stts + 8 + i * 8), c.runs[i].first);
      EXPECT_EQ(Be32(head, stts + 12 + i * 8), c.runs[i].second);
    }
    const std::size_t stsz = boxes[stbl + "stsz"].body;
    ASSERT_EQ(Be32(head, stsz + 8), c.sizes.size());
    const std::size_t stco = boxes[stbl + "stco"].body;
    ASSERT_EQ(Be32(head, stco + 4), c.sizes.size());
    std::uint64_t offset = head.size();
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(Be32(head, stsz + 12 + i * 4), c.sizes[i]);
      EXPECT_EQ(Be32(head, stco + 8 + i * 4), offset);
      offset += c.sizes[i];
      // stss numbers samples from 1: the second case expects 1 and 4.
      if (c.keys[i]) keys.push_back(static_cast<std::uint32_t>(i + 1));
    }
    const std::size_t stss = boxes[stbl + "stss"].body;
    ASSERT_EQ(Be32(head, stss + 4), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Be32(head, stss + 8 + i * 4), keys[i]);
  }
}

TEST(Mp4Writer, OffsetsBeyondFourGigabytesAreWide) {
  Mp4Writer w;
  // AddSample only records numbers, so no gigabytes are needed. The first two sizes add up to
  // 0x110000000, so only the third sample starts beyond 32 bits, yet the whole table gets 64-bit
  // entries.
  w.AddSample(0xF0000000u, 100, true);
  w.AddSample(0x20000000u, 100, false);
  w.AddSample(16, 100, false);
  const Bytes head = w.Head(Mp4Video{640, 480, 1000, {0x67, 0x42, 0, 30}, {0x68}});
  std::map<std::string, Box> boxes;
  Walk(head, 0, head.size(), "", boxes);
  const std::string stbl = "moov/trak/mdia/minf/stbl/";
  ASSERT_TRUE(boxes.count(stbl + "co64"));
  EXPECT_FALSE(boxes.count(stbl + "stco"));
  const std::size_t co64 = boxes[stbl + "co64"].body;
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint64_t>(Be32(head, co64 + 8 + i * 8)) << 32 | Be32(head, co64 + 12 + i * 8);
  };
  EXPECT_EQ(at(0), head.size());
  EXPECT_EQ(at(2), head.size() + 0x110000000ull);
}

}  // namespace
}  // namespace korv
