/*
 * Checks how records are taken apart and how their payloads are completed and checked. Entry,
 * kMarker and Cat build records by hand, so directories can hold lengths that are zero, negative
 * or far too large. The expected payloads are pointers into the record, which shows that parsing
 * copies nothing. The last test instead gets its bitmap from FrameRecordWriter, completes it and
 * then spoils one header field at a time.
 */
#include "format/FrameRecordReader.h"

#include <gtest/gtest.h>

#include "format/FrameRecordWriter.h"
#include "format/Palettes.h"

namespace korv {
namespace {

const Bytes kMarker(kFrameMarker, kFrameMarker + 9);

// One 12-byte directory entry: position, then payload length, which need not match the data that
// follows.
Bytes Entry(std::int32_t x, std::int32_t y, std::int32_t len) {
  Bytes b;
  PutI32(b, x);
  PutI32(b, y);
  PutI32(b, len);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A raw payload: file header, info header, then `pixels`.
Bytes Raw(int bits, std::int32_t w, std::int32_t h, const Bytes& pixels) {
  return Cat({MakeRawFileHeader(static_cast<std::uint32_t>(pixels.size()), bits),
              MakeBitmapInfoHeader(static_cast<std::uint16_t>(bits), w, h), pixels});
}

TEST(ParseFrameRecord, SeventyNineByteRecordOfOnePixel) {
  // One 24-bit pixel takes 3 bytes and a padding byte; with 54 header bytes that makes 58.
  const Bytes payload = Raw(24, 1, 1, {10, 20, 30, 0});
  ASSERT_EQ(payload.size(), 58u);
  const Bytes record = Cat({Entry(5, 7, 58), kMarker, payload});
  ASSERT_EQ(record.size(), 79u);
  const ParsedRecord p = ParseFrameRecord(record.data(), record.size());
  EXPECT_TRUE(p.processed);
  EXPECT_TRUE(p.hasMarker);
  ASSERT_EQ(p.regions.size(), 1u);
  EXPECT_EQ(p.regions[0].x, 5);
  EXPECT_EQ(p.regions[0].y, 7);
  // The payload follows 12 bytes of directory and 9 of marker.
  EXPECT_EQ(p.regions[0].payload, record.data() + 21);
  EXPECT_EQ(p.regions[0].payloadSize, 58u);
  // 24-bit bitmaps need no colour table, so the payload comes back as it was.
  EXPECT_EQ(CompletePayload(p.regions[0].payload, 58), payload);
}

TEST(ParseFrameRecord, ShortOrMarkerlessRecordsGiveNoRegions) {
  // The marker alone has 9 bytes and is too short to be processed. With one byte before it, it is
  // found at position 2, and 2 / 12 gives no regions.
  const struct {
    const char* name;
    Bytes record;
    bool processed, hasMarker;
  } cases[] = {
      {"empty", {}, false, false},
      {"marker only", kMarker, false, false},
      {"ten bytes without marker", Bytes(10, 1), true, false},
      {"marker not first", Cat({Bytes{1}, kMarker}), true, true},
      {"entry without marker", Entry(1, 2, 3), true, false},
  };
  for (const auto& c : cases) {
    const ParsedRecord p = ParseFrameRecord(c.record.data(), c.record.size());
    EXPECT_EQ(p.processed, c.processed) << c.name;
    EXPECT_EQ(p.hasMarker, c.hasMarker) << c.name;
    EXPECT_TRUE(p.regions.empty()) << c.name;
  }
}

TEST(ParseFrameRecord, CutsSkipsAndMovesByTheStoredLength) {
  // Lengths: 3 (normal), 0 (skipped), -2 (skipped, moves back 2), 4, then 1000
  // (runs past the end and is cut), then one more entry whose payload lies
  // beyond the end.
  const Bytes dir = Cat({Entry(0, 0, 3), Entry(1, 0, 0), Entry(2, 0, -2), Entry(3, 0, 4), Entry(4, 0, 1000),
                         Entry(5, 0, 7)});
  const Bytes data = ToBytes("abcdefghij");
  const Bytes record = Cat({dir, kMarker, data});
  // Six entries of 12 bytes and the marker come before the first payload byte.
  const std::uint8_t* d = record.data() + 72 + 9;
  const ParsedRecord p = ParseFrameRecord(record.data(), record.size());
  ASSERT_EQ(p.regions.size(), 6u);
  // The payload positions run 0, 3, 3, 1, 5, 1005. The fourth region thus overlaps the first, and
  // the fifth keeps 5 of its 1000 bytes.
  const struct {
    const std::uint8_t* payload;
    std::size_t size;
  } expected[] = {{d, 3}, {nullptr, 0}, {nullptr, 0}, {d + 1, 4}, {d + 5, 5}, {nullptr, 0}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(p.regions[k].x, static_cast<std::int32_t>(k));
    EXPECT_EQ(p.regions[k].payload, expected[k].payload) << k;
    EXPECT_EQ(p.regions[k].payloadSize, expected[k].size) << k;
  }
}

TEST(ParseFrameRecord, PayloadPositionsOutsideTheRecordGiveEmptyPayloads) {
  // The payloads start at offset 45. -50 moves the position before the
  // record, so the next payload is empty; 10 brings it back to offset 5,
  // inside the directory, which is read as it stands.
  const Bytes back = Cat({Entry(0, 0, -50), Entry(0, 0, 10), Entry(0, 0, 7), kMarker, ToBytes("xyz")});
  ParsedRecord p = ParseFrameRecord(back.data(), back.size());
  ASSERT_EQ(p.regions.size(), 3u);
  // Region 0 is empty because of its own negative length, region 1 because its position is 45 - 50
  // = -5.
  EXPECT_EQ(p.regions[0].payloadSize, 0u);
  EXPECT_EQ(p.regions[1].payloadSize, 0u);
  EXPECT_EQ(p.regions[2].payload, back.data() + 5);
  EXPECT_EQ(p.regions[2].payloadSize, 7u);

  // Sums of huge lengths do not wrap around into the record.
  const Bytes huge = Cat({Entry(0, 0, INT32_MAX), Entry(0, 0, INT32_MAX), Entry(0, 0, INT32_MAX), kMarker,
                          ToBytes("xyz")});
  p = ParseFrameRecord(huge.data(), huge.size());
  ASSERT_EQ(p.regions.size(), 3u);
  EXPECT_EQ(p.regions[0].payloadSize, 3u);
  EXPECT_EQ(p.regions[1].payloadSize, 0u);
  // The third position is 45 + 2 * 2147483647 = 4294967339. In 32 bits it would wrap to 43, inside
  // this 48-byte record, and yield a payload.
  EXPECT_EQ(p.regions[2].payloadSize, 0u);
}

TEST(ParseFrameRecord, RegionCountIsTheMarkerPositionOverTwelve) {
  // Marker at 1-based position 20 (after 19 bytes): n = trunc(20 / 12) = 1.
  Bytes record = Cat({Entry(9, 8, 2), Bytes(7, 0), kMarker, ToBytes("pq")});
  const ParsedRecord p = ParseFrameRecord(record.data(), record.size());
  ASSERT_EQ(p.regions.size(), 1u);
  // The 7 filler bytes before the marker belong to no entry, and the payload still starts right
  // behind the marker.
  EXPECT_EQ(p.regions[0].payloadSize, 2u);
  EXPECT_EQ(p.regions[0].payload[0], 'p');
}

TEST(CompletePayload, InsertsTheTableOfTheDepth) {
  const Bytes pixels(128, 0x42);
  const Bytes raw8 = Raw(8, 16, 8, pixels);
  // 16 x 8 pixels of one byte are 128 bytes, with rows that need no padding, plus 54 bytes of
  // headers.
  ASSERT_EQ(raw8.size(), 182u);
  const Bytes full = CompletePayload(raw8.data(), raw8.size());
  ASSERT_EQ(full.size(), 1206u);
  EXPECT_EQ(Bytes(full.begin(), full.begin() + 54), Bytes(raw8.begin(), raw8.begin() + 54));
  // The table has 256 colours of 4 bytes, so it fills offsets 54 to 1077 and the pixels move back
  // by 1024.
  EXPECT_EQ(Bytes(full.begin() + 54, full.begin() + 1078), Palette256());
  EXPECT_EQ(Bytes(full.begin() + 1078, full.end()), pixels);

  // Tables hold 2, 16 or 256 colours of 4 bytes; deeper bitmaps get none. Four pixel bytes do for
  // each depth, since CompletePayload looks at the bit count and not at the picture's size.
  const struct {
    int bits;
    std::size_t added;
  } cases[] = {{1, 8}, {4, 64}, {8, 1024}, {16, 0}, {24, 0}, {32, 0}};
  for (const auto& c : cases) {
    const Bytes raw = Raw(c.bits, 8, 1, Bytes(4, 0));
    EXPECT_EQ(CompletePayload(raw.data(), raw.size()).size(), raw.size() + c.added) << c.bits;
  }
}

TEST(CompletePayload, LeavesOtherPicturesAlone) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
  const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  EXPECT_EQ(CompletePayload(jpeg.data(), jpeg.size()), jpeg);
  EXPECT_EQ(CompletePayload(png.data(), png.size()), png);
  // A null payload gives an empty result rather than a failure.
  EXPECT_TRUE(CompletePayload(nullptr, 0).empty());
}

TEST(CompletePayload, ShortBitmapReadsMissingBitCountBytesAsZero) {
  // 29 bytes: byte 28 is 8, byte 29 is missing and reads as 0 -> 8 bits.
  Bytes shortBm(29, 0);
  shortBm[0] = 'B';
  shortBm[1] = 'M';
  shortBm[28] = 8;
  const Bytes full = CompletePayload(shortBm.data(), shortBm.size());
  ASSERT_EQ(full.size(), 29u + 1024);
  // With fewer than 54 bytes the whole payload comes first and the table is added behind it.
  EXPECT_EQ(Bytes(full.begin(), full.begin() + 29), shortBm);
  // Two bytes: bit count 0, unchanged.
  const Bytes bm = ToBytes("BM");
  EXPECT_EQ(CompletePayload(bm.data(), 2), bm);
}

TEST(PayloadFitsItsBytes, OnlyBitmapsWhoseRowsLieInsideTheirBytes) {
  // A raw 16 x 8 region at 8 bits, completed with its colour table.
  FrameRecordWriter w;
  std::vector<std::uint8_t> pixels(16 * 8, 7);
  SurfaceView surface{pixels.data(), 16, 8, 16, 8};
  w.Start(1);
  w.AppendRaw(surface, 0, 0, 0, 16, 8);
  Bytes record = w.Finish();
  // With one region the payload starts at offset 12 + 9 = 21 and runs to the end of the record.
  Bytes good = CompletePayload(record.data() + 21, record.size() - 21);
  ASSERT_EQ(good.size(), 1206u);
  EXPECT_TRUE(PayloadFitsItsBytes(good));

  struct Case {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    int width;  // 2 or 4 bytes
  };
  // Each entry breaks one rule. Nine rows of 16 bytes need 144 bytes where 128 are present; a
  // width of 17 pads rows to 20 bytes and needs 160. A pixel offset of 20 would point into the
  // headers, which end at 54.
  const Case cases[] = {
      {"pixel offset far past the end", 10, 0x7FFFFFFF, 4},
      {"pixel offset inside the headers", 10, 20, 4},
      {"more rows than bytes", 22, 9, 4},
      {"wider than the bytes", 18, 17, 4},
      {"no width", 18, 0, 4},
      {"no height", 22, 0, 4},
      {"compressed", 30, 1, 4},
      {"odd bit count", 28, 12, 2},
      {"short info header", 14, 12, 4},
  };
  // Starts from a fresh copy each time, so a refusal comes from the one changed field.
  for (const Case& c : cases) {
    Bytes bad = good;
    if (c.width == 4)
      StoreU32(bad.data() + c.offset, c.value);
    else
      StoreU16(bad.data() + c.offset, static_cast<std::uint16_t>(c.value));
    EXPECT_FALSE(PayloadFitsItsBytes(bad)) << c.name;
  }
  // The pixel rows end exactly at the last byte, so losing one byte is enough to be refused.
  Bytes cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(PayloadFitsItsBytes(cut));
  // Four bytes are no complete picture, yet they pass: without "BM" the check leaves the payload
  // to its decoder.
  const Bytes png = {0x89, 'P', 'N', 'G'};
  EXPECT_TRUE(PayloadFitsItsBytes(png));
}

}  // namespace
}  // namespace korv
