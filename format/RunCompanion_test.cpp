/*
 * Tests the companion's coding and the frame scan, largely on records built by FrameRecordWriter,
 * so that the scan is held to what the writer produces. Tables carry a name per case, which a
 * failed check prints. In companion sizes 28 is the fixed part, header plus CRC; in stream ends 14
 * is the length of FrameSeparator.
 */
#include "format/RunCompanion.h"

#include <gtest/gtest.h>

#include "format/CompressedBlock.h"
#include "format/FrameRecordWriter.h"
#include "format/Separators.h"

namespace korv {
namespace {

Bytes Record(std::initializer_list<std::size_t> payloadSizes) {
  FrameRecordWriter w;
  w.Start(static_cast<std::int32_t>(payloadSizes.size()));
  std::int32_t x = 0;
  for (std::size_t n : payloadSizes) {
    const Bytes payload(n, static_cast<std::uint8_t>(0x40 + x));
    w.Append(x * 16, x * 8, payload.data(), static_cast<std::int32_t>(n));
    ++x;
  }
  return w.Finish();
}

RunCompanion Sample() {
  RunCompanion c;
  c.intervalMs = 125;
  c.playerTitle = "\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5";
  // A separator inside this field shows that the stored lengths, and not separators, delimit the
  // fields.
  c.screenSizeText = "1920" + std::string(FrameSeparator()) + "1080";
  c.keyFrame = Record({300});
  return c;
}

void ExpectSame(const RunCompanion& a, const RunCompanion& b) {
  EXPECT_EQ(a.intervalMs, b.intervalMs);
  EXPECT_EQ(a.playerTitle, b.playerTitle);
  EXPECT_EQ(a.screenSizeText, b.screenSizeText);
  EXPECT_EQ(a.keyFrame, b.keyFrame);
}

TEST(RunCompanion, RoundTrips) {
  RunCompanion empty;
  // The other extreme to Sample: three empty fields, 28 bytes in all, and an interval that must
  // come back signed.
  empty.intervalMs = -1;
  for (const RunCompanion& c : {Sample(), empty}) {
    const Bytes bytes = EncodeRunCompanion(c);
    ASSERT_EQ(bytes.size(), 28 + c.playerTitle.size() + c.screenSizeText.size() + c.keyFrame.size());
    EXPECT_EQ(AsView(bytes).substr(0, 8), std::string_view("KRUN\x01\0\0\0", 8));
    RunCompanion back;
    ASSERT_TRUE(DecodeRunCompanion(bytes.data(), bytes.size(), back));
    ExpectSame(back, c);
  }
}

TEST(RunCompanion, RefusesEveryTruncationExtensionAndDamage) {
  const Bytes good = EncodeRunCompanion(Sample());
  RunCompanion out = Sample();
  // Sample's own interval is 125, so a refusal that still wrote a decoded companion to `out` would
  // not leave this 7.
  out.intervalMs = 7;
  for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(DecodeRunCompanion(good.data(), n, out)) << n;
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_FALSE(DecodeRunCompanion(longer.data(), longer.size(), out));
  for (std::size_t i = 0; i < good.size(); ++i) {
    // Lowest and highest bit of each byte, the stored CRC included. A CRC-32 catches any single
    // flipped bit, so damage inside the title is refused too.
    for (std::uint8_t flip : {0x01, 0x80}) {
      Bytes bad = good;
      bad[i] ^= flip;
      EXPECT_FALSE(DecodeRunCompanion(bad.data(), bad.size(), out)) << i;
    }
  }
  EXPECT_EQ(out.intervalMs, 7);  // untouched
  EXPECT_FALSE(DecodeRunCompanion(nullptr, 0, out));
}

// A header with a correct checksum that still must not be believed.
Bytes Crafted(std::uint32_t version, std::uint32_t title, std::uint32_t sizeText, std::uint32_t keyFrame,
              std::size_t bodyBytes) {
  // bodyBytes is independent of the declared lengths. As the CRC is right, a refusal must come
  // from the version, limit or size checks.
  Bytes b = ToBytes("KRUN");
  PutU32(b, version);
  PutI32(b, 100);
  PutU32(b, title);
  PutU32(b, sizeText);
  PutU32(b, keyFrame);
  b.resize(b.size() + bodyBytes, 'x');
  PutU32(b, Crc32(b.data(), b.size()));
  return b;
}

TEST(RunCompanion, RefusesOtherVersionsAndOversizedFields) {
  // The version cases would decode if they said 1. The long size text declares 65 bytes and has
  // them, so only the limit of 64 refuses it; a title of 4 with 2 bytes present is within the
  // limits and fails on the total.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"version 2", Crafted(2, 1, 0, 0, 1)},
      {"version 0", Crafted(0, 1, 0, 0, 1)},
      {"huge title", Crafted(1, 0xFFFFFFF0u, 8, 8, 16)},
      {"huge key frame", Crafted(1, 0, 0, kMaxCompanionKeyFrame + 1, 0)},
      {"declares more than is there", Crafted(1, 4, 0, 0, 2)},
      {"long size text", Crafted(1, 0, kMaxCompanionSizeText + 1, 0, kMaxCompanionSizeText + 1)},
  };
  for (const auto& c : cases) {
    RunCompanion out;
    EXPECT_FALSE(DecodeRunCompanion(c.bytes.data(), c.bytes.size(), out)) << c.name;
  }
  RunCompanion big = Sample();
  big.screenSizeText.assign(kMaxCompanionSizeText + 1, '1');
  EXPECT_TRUE(EncodeRunCompanion(big).empty());
}

TEST(RunCompanion, SitsBesideTheOutputAndGivesTheStopsTrailer) {
  EXPECT_EQ(CompanionPathFor(std::filesystem::path("rec") / "meeting.exe"),
            std::filesystem::path("rec") / "meeting.exe.korvrun");
  // 40 ticks of 125 ms are 5000 ms; 2^30 of them would be 134,217,728,000 and stop at INT32_MAX.
  const RecordingTrailer t = TrailerFromCompanion(Sample(), 40);
  EXPECT_EQ(t.intervalMs, 125);
  EXPECT_EQ(t.elapsedMs, 5000);
  EXPECT_EQ(t.playerTitle, Sample().playerTitle);
  EXPECT_EQ(t.screenSizeText, Sample().screenSizeText);
  EXPECT_EQ(t.keyFrame, Sample().keyFrame);
  EXPECT_EQ(TrailerFromCompanion(Sample(), std::size_t{1} << 30).elapsedMs, INT32_MAX);
}

// ---- whole frames ----------------------------------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(WholeFrames, EndAfterTheLastSeparator) {
  const Bytes sep = ToBytes(FrameSeparator());
  const Bytes a = Record({40, 7}), b = Record({}), c = Record({1000});
  const Bytes ab = Cat({a, sep, b, sep});
  // With 13 of 14 separator bytes present, `c` is still torn. Nine stray separator bytes and a
  // whole separator add 23 to `a`; the nine belong to the frame, so it no longer counts as a
  // record. Cutting one byte off `a` puts its end at a.size() - 1 + 14. Two leading separators are
  // two empty ticks, 28 bytes, and both count as records.
  const struct {
    const char* name;
    Bytes stream;
    std::size_t end, frames, records;
  } cases[] = {
      {"empty", {}, 0, 0, 0},
      {"whole frames", Cat({ab, c, sep}), ab.size() + c.size() + 14, 3, 3},
      {"torn inside a record", Cat({ab, Bytes(c.begin(), c.begin() + 500)}), ab.size(), 2, 2},
      {"torn inside its separator", Cat({ab, c, Bytes(sep.begin(), sep.begin() + 13)}), ab.size(), 2, 2},
      {"ticks without bytes", Cat({sep, sep, a, sep}), 28 + a.size() + 14, 3, 3},
      {"separator-like bytes inside", Cat({a, Bytes(sep.begin(), sep.begin() + 9), sep}), a.size() + 23, 1, 0},
      {"a record cut short", Cat({Bytes(a.begin(), a.end() - 1), sep, b, sep}), a.size() + 13 + b.size() + 14, 2, 1},
      {"text", ToBytes("hello\n" + std::string(FrameSeparator()) + "world"), 20, 1, 0},
      {"no separator", ToBytes("hello world"), 0, 0, 0},
  };
  for (const auto& k : cases) {
    const WholeFrames whole = FindWholeFrames(k.stream.data(), k.stream.size());
    EXPECT_EQ(whole.end, k.end) << k.name;
    EXPECT_EQ(whole.frames, k.frames) << k.name;
    EXPECT_EQ(whole.records, k.records) << k.name;
    // Handed over a byte at a time, the scan finds the same.
    WholeFrameScanner bytewise;
    // Every separator is now split between calls, so matched_, head_ and fed_ have to carry over.
    for (std::uint8_t byte : k.stream) bytewise.Feed(&byte, 1);
    EXPECT_EQ(bytewise.result().end, k.end) << k.name;
    EXPECT_EQ(bytewise.result().records, k.records) << k.name;
  }
}

TEST(WholeFrames, LayoutOfARecord) {
  // The marker of a one-region record is at 12; two bytes in front move it to 14, and 14 % 12 is
  // 2.
  Bytes shifted = Cat({{0, 0}, Record({3})});  // marker not at a multiple of 12
  Bytes negative = Record({0});
  StoreI32(negative.data() + 8, -1);
  const struct {
    const char* name;
    Bytes record;
    bool laidOut;
  } cases[] = {
      {"key frame", Record({5000}), true},
      {"no regions", Record({}), true},
      {"empty tick", {}, true},
      {"empty payloads", Record({0, 0}), true},
      {"one byte more", Cat({Record({5}), {0}}), false},
      {"shifted marker", shifted, false},
      {"negative length", negative, false},
      {"no marker", ToBytes("0123456789abcdef"), false},
  };
  // The empty tick's data() may be null; a size of 0 returns before the pointer is used.
  for (const auto& c : cases) EXPECT_EQ(IsLaidOutAsFrameRecord(c.record.data(), c.record.size()), c.laidOut) << c.name;
}

}  // namespace
}  // namespace korv
