/*
 * Drives the live writer, the scan and the finisher against a file held in memory, and checks the
 * resulting bytes against a payload assembled separately here. Seeded generators make picture-like
 * payloads, which become frame entries and go through the writer, while the tests keep the same
 * entries as the expected frame stream. The sink can run out of room or be cut at an offset, after
 * which the frames still readable are compared with that stream. Entry order matters throughout,
 * since flush points and frame counts are derived from running sums of entry sizes.
 */
#include "format/LiveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "base/Gbk.h"
#include "format/CompressedBlock.h"
#include "format/FrameRecordWriter.h"
#include "format/RecordingStream.h"
#include "format/ResumableInflater.h"
#include "format/Separators.h"

namespace korv {
namespace {

// The space after \x90 ends the hex escape; a letter a directly behind it would be read as another
// hex digit. BlockOf relies on this image's length to find the block.
const Bytes kPlayer = ToBytes("MZ\x90 a stand-in player image");

// A file in memory that holds at most `room` bytes: a write beyond goes in
// part and reports a full disk.
class MemorySink : public RecordingSink {
 public:
  Bytes file;
  // An absolute file size, not the bytes still free, so overwriting earlier parts of the file
  // succeeds even when the disk counts as full.
  std::uint64_t room = UINT64_MAX;
  int syncs = 0;
  SinkStatus WriteAt(std::uint64_t at, const std::uint8_t* p, std::size_t n) override {
    // With room 100, a write of 30 bytes at 90 ends at 100: 10 bytes go in and DiskFull comes
    // back. A write at 120 gets end 120 and copies nothing; without the inner max, end - at would
    // wrap below zero.
    const std::uint64_t end = std::min<std::uint64_t>(at + n, std::max<std::uint64_t>(room, at));
    // Only ever grows the file: writing the block's length near the start must leave everything
    // behind it in place.
    if (file.size() < end) file.resize(static_cast<std::size_t>(end));
    std::memcpy(file.data() + at, p, static_cast<std::size_t>(end - at));
    return end == at + n ? SinkStatus::Ok : SinkStatus::DiskFull;
  }
  bool Truncate(std::uint64_t size) override {
    file.resize(static_cast<std::size_t>(size));
    return true;
  }
  bool Sync() override {
    ++syncs;
    return true;
  }
};

// A linear congruential generator, so one seed gives the same bytes on every run. The top byte is
// taken because the low bits of such a generator repeat after short periods, which deflate could
// exploit.
Bytes Noise(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return b;
}
// Stand-ins of the payload kinds: a PNG's bytes look random after the
// signature, a raw bitmap's repeat.
Bytes Png(std::size_t n, std::uint32_t seed) {
  // The signature overwrites the first 8 bytes, so n must be at least 8.
  Bytes b = Noise(n, seed);
  const std::uint8_t sig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(sig), std::end(sig), b.begin());
  return b;
}
// A PNG made of chunks (CRCs left zero): a header and a palette that repeat
// from picture to picture, then IDATs of noise; `declared` overstates the
// last IDAT's length (a cut picture).
Bytes ChunkedPng(const std::vector<std::size_t>& idats, std::uint32_t seed, std::uint32_t declared = 0) {
  // With `declared` zero every length is true and an IEND closes the picture. Otherwise the last
  // IDAT claims `declared` bytes whatever its real size, and the picture stops there without an
  // IEND.
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&](const char* type, const Bytes& data, std::uint32_t length) {
    // Chunk lengths are big-endian: 13 goes out as 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(length >> shift));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), 4, 0);
  };
  chunk("IHDR", Bytes(13, 7), 13);
  Bytes palette(48);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 5);
  chunk("PLTE", palette, 48);
  for (std::size_t i = 0; i < idats.size(); ++i) {
    const Bytes rows = Noise(idats[i], seed + static_cast<std::uint32_t>(i));
    chunk("IDAT", rows, declared && i + 1 == idats.size() ? declared : static_cast<std::uint32_t>(rows.size()));
  }
  if (!declared) chunk("IEND", {}, 0);
  return b;
}
Bytes Jpeg(std::size_t n, std::uint32_t seed) {
  Bytes b = Noise(n, seed);
  b[0] = 0xFF;
  b[1] = 0xD8;
  return b;
}
// Runs of seven equal bytes stepping through 0, 40, 80, 120 and 160, so the pattern repeats every
// 35 bytes. With seed 1, bytes 2 to 6 are 40 and 7 to 13 are 80. The seed only shifts the phase:
// seeds 0 and 5 give the same picture.
Bytes Raw(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i / 7 + seed) % 5 * 40);
  b[0] = 'B';
  b[1] = 'M';
  return b;
}

// Builds what Append takes: one record followed by its FrameSeparator. Entries joined in order are
// therefore field 1 exactly as the payload holds it. An empty list gives a record without regions,
// a tick in which nothing changed.
Bytes Entry(const std::vector<Bytes>& payloads) {
  FrameRecordWriter w;
  w.Start(static_cast<int>(payloads.size()));
  for (std::size_t i = 0; i < payloads.size(); ++i)
    w.Append(static_cast<std::int32_t>(10 * i), 0, payloads[i].data(), static_cast<std::int32_t>(payloads[i].size()));
  Bytes e = w.Finish();
  e.insert(e.end(), FrameSeparator().begin(), FrameSeparator().end());
  return e;
}

RecordingTrailer Trailer(std::int32_t elapsedMs) {
  RecordingTrailer t;
  t.intervalMs = 100;
  t.playerTitle = Utf8ToGbk("正在播放");
  t.screenSizeText = "64" + std::string(FrameSeparator()) + "48";
  t.elapsedMs = elapsedMs;
  t.keyFrame = Entry({Png(300, 9)});
  // The key frame is a bare record, so the separator that Entry added comes off again.
  t.keyFrame.resize(t.keyFrame.size() - FrameSeparator().size());
  return t;
}

// The expected payload, built without the live writer: the stream and its FieldSeparator, then
// five fields each followed by one, six separators in all. With no frames it starts directly with
// a separator.
Bytes PayloadOf(const Bytes& stream, const RecordingTrailer& t) {
  Bytes p = stream;
  auto add = [&](const void* d, std::size_t n) {
    p.insert(p.end(), static_cast<const std::uint8_t*>(d), static_cast<const std::uint8_t*>(d) + n);
    p.insert(p.end(), FieldSeparator().begin(), FieldSeparator().end());
  };
  p.insert(p.end(), FieldSeparator().begin(), FieldSeparator().end());
  std::uint8_t i32[4];
  StoreI32(i32, t.intervalMs);
  add(i32, 4);
  add(t.playerTitle.data(), t.playerTitle.size());
  add(t.screenSizeText.data(), t.screenSizeText.size());
  // The buffer can be used again because add has already copied the interval out of it.
  StoreI32(i32, t.elapsedMs);
  add(i32, 4);
  // The key frame is a compressed block of its own inside the payload, so the writer must compress
  // it to the same bytes as Compress for the comparison to hold.
  const Bytes key = Compress(t.keyFrame);
  add(key.data(), key.size());
  return p;
}

// Assumes a file that starts with kPlayer and reaches at least past the separator; a shorter one
// would give a reversed range.
Bytes BlockOf(const Bytes& file) {
  const std::size_t at = kPlayer.size() + ContainerSeparator().size();
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
}

// Payload offsets right after each full flush marker of the block.
std::set<std::uint64_t> FlushPoints(const Bytes& block) {
  std::set<std::uint64_t> points;
  SpanSource source(block.data(), block.size());
  ResumableInflater inf;
  // The zlib stream starts behind the block's 8-byte header, whose second half is the payload
  // length.
  EXPECT_EQ(inf.Start(source, 8, block.size() - 8, true), ResumableInflater::Status::Ok);
  Bytes buf(1 << 16);
  std::uint64_t out = 0;
  for (;;) {
    std::size_t got = 0;
    const auto st = inf.Inflate(buf.data(), buf.size(), got, true);
    // Added before the marker is looked at, because a flush point lies after the bytes this call
    // delivered.
    out += got;
    if (st == ResumableInflater::Status::BlockEnd && inf.AtFlushMarker()) points.insert(out);
    // The end of the stream and a damaged stream both leave the loop here. The set then holds the
    // points up to that place, and it is the comparison of the whole payload that shows damage.
    if (st != ResumableInflater::Status::Ok && st != ResumableInflater::Status::BlockEnd) break;
  }
  return points;
}

// Frame i depends only on i and the kind, so a failing case repeats exactly. Kind 0 is single
// pictures growing by 97 bytes a frame, kind 1 a JPEG with a small raw region, kind 2 raw only,
// kind 4 chunked pictures, and other kinds give two empty ticks after each frame with content.
std::vector<Bytes> Frames(int n, int kind) {
  std::vector<Bytes> frames;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t s = static_cast<std::uint32_t>(i);
    switch (kind) {
      case 0: frames.push_back(Entry({Png(3000 + 97 * i, s)})); break;
      case 1: frames.push_back(Entry({Jpeg(2500, s), Raw(200, s)})); break;
      case 2: frames.push_back(Entry({Raw(5000, s)})); break;
      case 4:
        // The five shapes cover whole pictures, an empty and a one-byte IDAT, and raw regions
        // before and between pictures. Case 2 claims 9000 bytes where 4000 follow. In case 3 a
        // 32-bit sum of position and length would wrap, and another picture follows in the same
        // entry, so the claimed length must not carry the writer across regions.
        switch (i % 5) {
          case 0: frames.push_back(Entry({ChunkedPng({3000 + 31u * i}, s)})); break;
          case 1: frames.push_back(Entry({ChunkedPng({2000, 0, 900}, s), Raw(300, s), ChunkedPng({1}, s)})); break;
          case 2: frames.push_back(Entry({ChunkedPng({4000}, s, 9000)})); break;
          case 3: frames.push_back(Entry({ChunkedPng({500}, s, 0xFFFFFFF0u), Png(2000, s)})); break;
          default: frames.push_back(Entry({Raw(200, s), ChunkedPng({1500, 1500}, s)})); break;
        }
        break;
      default: frames.push_back(i % 3 ? Entry({}) : Entry({Raw(4000, s), Png(500, s)})); break;
    }
  }
  return frames;
}

struct Written {
  MemorySink sink;
  Bytes stream;
  std::vector<std::uint64_t> promised;  // payload offsets of the flush points the writer made
  // Declared last so that it is destroyed first: the writer holds a reference to `sink` above. For
  // the same reason a Written must stay where it is once Write has filled it.
  std::unique_ptr<LiveRecordingWriter> writer;
};

// Writes the frames, with a flush point of the clock after every
// `flushEvery` entries besides those of the spacing.
void Write(Written& w, const std::vector<Bytes>& frames, std::uint64_t spacing, int flushEvery) {
  // Returns void because the ASSERT macros leave a function with a plain return; the results go
  // out through `w`.
  w.writer = std::make_unique<LiveRecordingWriter>(w.sink, spacing);
  LiveRecordingWriter& writer = *w.writer;
  ASSERT_EQ(writer.Start(kPlayer), SinkStatus::Ok);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Taken before Append, which may reach a flush point by itself through the spacing.
    const std::uint64_t committed = writer.committedBytes();
    ASSERT_EQ(writer.Append(frames[i].data(), frames[i].size()), SinkStatus::Ok);
    w.stream.insert(w.stream.end(), frames[i].begin(), frames[i].end());
    // Zero turns the clock off and also keeps the modulo from dividing by zero. With 3, flush
    // points follow the entries at index 2, 5 and 8.
    if (flushEvery && (i + 1) % flushEvery == 0) {
      ASSERT_EQ(writer.FlushPoint(), SinkStatus::Ok);
    }
    // One comparison catches both kinds of flush point. If the spacing and the clock fall on the
    // same entry, both lie at the same payload offset, so noting it once is enough.
    if (writer.committedBytes() != committed) w.promised.push_back(writer.committedBytes());
    // The file holds whole flush segments only.
    const LiveScan scan = ScanLiveRecording(SpanSource(w.sink.file.data(), w.sink.file.size()));
    EXPECT_EQ(scan.cutPayload, writer.committedBytes());
    EXPECT_TRUE(scan.after.empty());
  }
}

TEST(LiveRecording, InflatesToExactlyThePayloadWithFlushPointsWherePromised) {
  const struct {
    const char* name;
    int frames, kind;
    std::uint64_t spacing;
    int flushEvery;  // the writer's clock: a flush point after every n entries
  } cases[] = {
      {"no frames", 0, 0, 0, 0},
      {"pictures, spacing 10000", 40, 0, 10000, 0},
      {"pictures and raw, clock every 3", 30, 1, 1 << 20, 3},
      {"raw, spacing 1", 12, 2, 1, 0},
      {"mixed with empty ticks, both", 60, 3, 20000, 7},
      {"chunked pictures, whole and cut, clock every 4", 40, 4, 30000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> frames = Frames(c.frames, c.kind);
    Written w;
    Write(w, frames, c.spacing, c.flushEvery);
    const RecordingTrailer t = Trailer(c.frames * 100);
    ASSERT_TRUE(w.writer->Finish(t));
    const Bytes& file = w.sink.file;
    EXPECT_TRUE(CheckRecordingBytes(file.data(), file.size()).Valid());
    const Bytes block = BlockOf(file);
    const Bytes payload = PayloadOf(w.stream, t);
    EXPECT_EQ(Decompress(block), payload);
    // Shows that the stop replaced the placeholder length, which inflating alone might not reveal.
    EXPECT_EQ(LoadU32(block.data(), block.size(), 4), payload.size());
    // The clock's and the spacing's flush points, and the one before field 2.
    const std::set<std::uint64_t> points = FlushPoints(block);
    for (std::uint64_t p : w.promised) EXPECT_TRUE(points.count(p)) << "no flush point at " << p;
    // For a recording without frames this is offset 14, right behind the lone separator that ends
    // the empty field 1.
    EXPECT_TRUE(points.count(w.stream.size() + FieldSeparator().size()));
    // The player's quick open finds the trailer at that point.
    RecordingStream stream;
    ASSERT_EQ(stream.Open(file.data(), file.size()), LoadError::None);
    EXPECT_FALSE(stream.checkedWhole());
    EXPECT_EQ(stream.info().durationMs, c.frames * 100);
    EXPECT_EQ(stream.info().keyFrame, t.keyFrame);
  }
}

TEST(LiveRecording, LevelFollowsWhatTheRecordHolds) {
  // In order: pictures 1, raw 6, raw hurried 2, pictures hurried 0. Hurried raw is 2 rather than
  // its default 1, so that a result of 1 can only mean the pictures level.
  const LiveLevels levels{1, 6, 2, 0};
  // The share of raw payload bytes decides: 1000 of 6000 stays at the pictures level, 5000 of 6000
  // goes to the raw level. Entries without payloads have no raw majority and count as pictures.
  const struct {
    const char* name;
    Bytes entry;
    bool hurried;
    int level;
  } cases[] = {
      {"png", Entry({Png(5000, 1)}), false, 1},
      {"jpeg", Entry({Jpeg(5000, 1)}), false, 1},
      {"jpeg, behind", Entry({Jpeg(5000, 1)}), true, 0},
      {"raw", Entry({Raw(5000, 1)}), false, 6},
      {"raw, behind", Entry({Raw(5000, 1)}), true, 2},
      {"mostly jpeg, a raw cursor", Entry({Jpeg(5000, 1), Raw(1000, 1)}), false, 1},
      {"mostly raw", Entry({Png(1000, 1), Raw(5000, 1)}), false, 6},
      {"no change", Entry({}), false, 1},
      {"an empty tick", ToBytes(FrameSeparator()), false, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiveLevelFor(c.entry.data(), c.entry.size(), levels, c.hurried), c.level) << c.name;
}

// Pictures that deflate cannot shrink are stored once a segment shows it,
// and tried again later; pictures that do shrink stay compressed.
TEST(LiveRecording, PicturesAreStoredWhileDeflateGainsTooLittleOnThem) {
  LiveLevels levels;
  levels.storedSegments = 3;
  auto picturesOf = [](bool shrink, int i) {
    // A JPEG whose tables repeat in every region shrinks; noise does not.
    Bytes jpeg = shrink ? Raw(40000, static_cast<std::uint32_t>(i)) : Jpeg(40000, static_cast<std::uint32_t>(i));
    // Gives the repeating bytes a JPEG start in place of the bitmap one, so that they are treated
    // as a picture although deflate shrinks them well. 40000 of the entry's 70000 picture bytes
    // then repeat, far beyond the 5 percent asked for.
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    return Entry({jpeg, Jpeg(30000, static_cast<std::uint32_t>(i + 99))});
  };
  for (const bool shrink : {false, true}) {
    SCOPED_TRACE(shrink ? "pictures that shrink" : "pictures that do not");
    MemorySink sink;
    LiveRecordingWriter writer(sink, kFlushSpacing, levels);
    ASSERT_EQ(writer.Start(kPlayer), SinkStatus::Ok);
    std::vector<int> seen;
    for (int segment = 0; segment < 6; ++segment) {
      const Bytes e = picturesOf(shrink, segment);
      ASSERT_EQ(writer.Append(e.data(), e.size()), SinkStatus::Ok);
      // Ends the segment, so that each turn of the loop measures a single entry.
      ASSERT_EQ(writer.FlushPoint(), SinkStatus::Ok);
      seen.push_back(writer.picturesLevel());
    }
    // Segment 0 is tried at level 1 and gains too little, so 0 is read after it. Segments 1 to 3
    // are stored, and after the third the level is back at 1. Segment 4 is that new try, fails as
    // well, and segment 5 is stored again.
    const std::vector<int> expected = shrink ? std::vector<int>{1, 1, 1, 1, 1, 1} : std::vector<int>{0, 0, 0, 1, 0, 0};
    EXPECT_EQ(seen, expected);
  }
}

// A file cut anywhere (a kill) finishes with every whole frame its flush
// points had put in the file, and plays.
TEST(LiveRecording, ACutFileFinishesWithTheFramesItHolds) {
  const std::vector<Bytes> frames = Frames(30, 3);
  Written w;
  Write(w, frames, 6000, 4);
  const Bytes whole = w.sink.file;
  std::size_t tried = 0;
  // Steps of a 97th of the file give at least 98 cuts, from the empty file onwards. The first ones
  // may end before the zlib header is whole and are skipped below as not live.
  for (std::size_t cut = 0; cut <= whole.size(); cut += std::max<std::size_t>(1, whole.size() / 97)) {
    SCOPED_TRACE(cut);
    MemorySink sink;
    sink.file.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    const SpanSource before(sink.file.data(), sink.file.size());
    const LiveScan scan = ScanLiveRecording(before);
    // Flush points past the cut are lost; none before it.
    std::size_t committed = 0;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // `at` is where entry i ends in the payload. With entries ending at 100, 250 and 400 and a
      // cut at 250, two are committed.
      at += frames[i].size();
      if (scan.live && at <= scan.cutPayload) committed = i + 1;
    }
    if (!scan.live) continue;
    ++tried;
    EXPECT_EQ(scan.framesBeforeCut, committed);
    // The two calls make separate temporaries, but both live until the whole expression ends, so
    // the pointer stays valid while the frames are counted.
    EXPECT_EQ(FindWholeFrames(LiveFrameStream(before).data(), LiveFrameStream(before).size()).frames, scan.frames);
    // The finisher reads while it writes through the sink, and a resize there may move the
    // vector's memory. Reading from a copy keeps the source's pointer valid.
    const Bytes copy = sink.file;
    const SpanSource source(copy.data(), copy.size());
    std::size_t kept = 0;
    ASSERT_TRUE(FinishLiveRecording(source, sink, RunCompanion{100, "t", "64" + std::string(FrameSeparator()) + "48",
                                                               Trailer(0).keyFrame},
                                    &kept));
    // More than the committed frames may survive, since whole frames behind the last flush point
    // that still inflate are kept too.
    EXPECT_GE(kept, committed);
    const LoadResult loaded = LoadRecording(sink.file.data(), sink.file.size());
    ASSERT_EQ(loaded.error, LoadError::None);
    ASSERT_EQ(loaded.recording.frames.size(), kept);
    EXPECT_EQ(loaded.recording.durationMs, static_cast<std::int32_t>(kept * 100));
    for (std::size_t i = 0; i < kept; ++i) {
      const Bytes& f = frames[i];
      EXPECT_EQ(loaded.recording.frames[i], Bytes(f.begin(), f.end() - static_cast<std::ptrdiff_t>(FrameSeparator().size())));
    }
  }
  EXPECT_GT(tried, 80u);
}

// A full disk: the file ends at the flush point before, and once there is
// room the entries since then go again; nothing written is lost.
TEST(LiveRecording, AFullDiskKeepsTheFileWholeAndTheEntriesForLater) {
  const std::vector<Bytes> frames = Frames(20, 1);
  MemorySink sink;
  // A spacing of 1 MiB is far above what these entries add up to, so only the explicit FlushPoint
  // calls and the tries after a failure write anything.
  LiveRecordingWriter writer(sink, 1 << 20);
  ASSERT_EQ(writer.Start(kPlayer), SinkStatus::Ok);
  Bytes stream;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(writer.Append(frames[i].data(), frames[i].size()), SinkStatus::Ok);
    stream.insert(stream.end(), frames[i].begin(), frames[i].end());
  }
  ASSERT_EQ(writer.FlushPoint(), SinkStatus::Ok);
  const Bytes atFlush = sink.file;
  // Leaves 100 bytes, while each of the next entries holds 2500 bytes of noise: the write goes in
  // part and has to be cut back.
  sink.room = sink.file.size() + 100;
  for (int i = 8; i < 12; ++i) {
    // Still Ok although the disk is nearly full, because the entry only waits in memory.
    ASSERT_EQ(writer.Append(frames[i].data(), frames[i].size()), SinkStatus::Ok);
    stream.insert(stream.end(), frames[i].begin(), frames[i].end());
  }
  EXPECT_EQ(writer.FlushPoint(), SinkStatus::DiskFull);
  EXPECT_EQ(sink.file, atFlush);
  EXPECT_EQ(ScanLiveRecording(SpanSource(sink.file.data(), sink.file.size())).frames, 8u);
  EXPECT_EQ(writer.waitingEntries(), 4u);
  // Still full: a try goes, and the entry waits with the others.
  EXPECT_EQ(writer.Append(frames[12].data(), frames[12].size()), SinkStatus::DiskFull);
  EXPECT_EQ(writer.FlushPoint(), SinkStatus::DiskFull);
  EXPECT_EQ(sink.file, atFlush);
  sink.room = UINT64_MAX;
  EXPECT_EQ(writer.FlushPoint(), SinkStatus::Ok);
  // Append reported DiskFull for this entry but had taken it, so it belongs to the expected
  // stream.
  stream.insert(stream.end(), frames[12].begin(), frames[12].end());
  EXPECT_EQ(writer.waitingEntries(), 0u);
  // 13 frames at 100 ms. The finisher works out the recorded time as frames times interval, so
  // this value makes its trailer equal to this one.
  const RecordingTrailer t = Trailer(1300);
  // A full disk at the stop leaves the frames in the file for later.
  sink.room = sink.file.size() + 10;
  EXPECT_FALSE(writer.Finish(t));
  EXPECT_EQ(ScanLiveRecording(SpanSource(sink.file.data(), sink.file.size())).frames, 13u);
  EXPECT_FALSE(CheckRecordingBytes(sink.file.data(), sink.file.size()).Valid());
  sink.room = UINT64_MAX;
  const Bytes copy = sink.file;
  std::size_t kept = 0;
  RunCompanion c{t.intervalMs, t.playerTitle, t.screenSizeText, t.keyFrame};
  ASSERT_TRUE(FinishLiveRecording(SpanSource(copy.data(), copy.size()), sink, c, &kept));
  EXPECT_EQ(kept, 13u);
  // After two failed flushes and a failed stop, the payload is the same as if the disk had never
  // been full.
  EXPECT_EQ(Decompress(BlockOf(sink.file)), PayloadOf(stream, t));
}

// The stop refuses a file the validity rule would: a title holding a
// FieldSeparator; the frames stay in the file for later.
TEST(LiveRecording, TheStopHoldsTheFileToTheRule) {
  MemorySink sink;
  LiveRecordingWriter writer(sink);
  ASSERT_EQ(writer.Start(kPlayer), SinkStatus::Ok);
  const Bytes e = Entry({Png(100, 1)});
  ASSERT_EQ(writer.Append(e.data(), e.size()), SinkStatus::Ok);
  RecordingTrailer t = Trailer(100);
  t.playerTitle = "a" + std::string(FieldSeparator()) + "b";
  RecordingCheck refusal;
  EXPECT_FALSE(writer.Finish(t, nullptr, &refusal));
  EXPECT_EQ(refusal.containerPieces, 2u);
  // Six fields would give six pieces; the separator inside the title splits one of them in two.
  EXPECT_EQ(refusal.payloadPieces, 7u);
  // The test made no flush point itself, so this also shows that a refused stop leaves the waiting
  // entry in the file.
  EXPECT_EQ(ScanLiveRecording(SpanSource(sink.file.data(), sink.file.size())).frames, 1u);
}

}  // namespace
}  // namespace korv
