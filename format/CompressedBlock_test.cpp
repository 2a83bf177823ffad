/*
 * Pins the byte layout of a compressed block and checks that the streaming classes agree with the
 * one-shot functions. Block and ZlibStream build expected blocks from zlib's own calls, so those
 * do not come from the code under test. Compress is compared with them, then serves as the
 * reference for BlockCompressor, while Decompress is the reference for BlockInflater. The
 * streaming tests collect the sink's output in a vector and vary the size of the pieces fed.
 */
#include "format/CompressedBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace korv {
namespace {

Bytes Sample(std::size_t n, unsigned seed = 1) {
  // Compressible but not trivial, like screen pixels.
  std::mt19937 rng(seed);
  Bytes b(n);
  // Every seventh byte is random; the others hold i / 64, so they change slowly and start again at
  // 0 after 64 * 256 = 16384 bytes. A fixed seed gives the same bytes on every run.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i % 7 == 0) ? rng() : (i / 64));
  return b;
}

Bytes Block(std::uint32_t magic, std::uint32_t length, const Bytes& stream) {
  Bytes b;
  PutU32(b, magic);
  PutU32(b, length);
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

Bytes ZlibStream(const Bytes& data) {
  // compressBound gives the worst case, so compress2 cannot run out of room. n goes in as the
  // capacity and comes back as the size used, which the resize below relies on.
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes out(n);
  compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

TEST(Compress, EmptyInputIsTheBareHeader) {
  // Empty input gets no zlib stream at all, not even an empty one: four magic bytes and a length
  // of 0.
  EXPECT_EQ(Compress(Bytes{}), (Bytes{0x0D, 0x0F, 0x3E, 0x03, 0, 0, 0, 0}));
}

TEST(Compress, IsMagicLengthAndTheCompress2Stream) {
  const Bytes data = Sample(100000);
  // Compares bytes rather than a round trip, so a compression setting that changes the stream
  // fails here even if it still decompresses.
  EXPECT_EQ(Compress(data), Block(kCompressedBlockMagic, 100000, ZlibStream(data)));
  EXPECT_EQ(Decompress(Compress(data)), data);
}

TEST(BlockCompressor, GivesTheSameBytesHoweverTheInputIsCut) {
  const Bytes data = Sample(700000, 7);
  const Bytes expected = Compress(data);
  // 1 << 20 exceeds the input and gives a single Feed; 13 gives 53847 of them, the last with 2
  // bytes.
  for (std::size_t piece : {std::size_t{1} << 20, std::size_t{65536}, std::size_t{1000}, std::size_t{13}}) {
    Bytes out;
    BlockCompressor c(static_cast<std::uint32_t>(data.size()), [&](const std::uint8_t* p, std::size_t n) {
      out.insert(out.end(), p, p + n);
      return true;
    });
    for (std::size_t at = 0; at < data.size(); at += piece)
      ASSERT_TRUE(c.Feed(data.data() + at, std::min(piece, data.size() - at)));
    ASSERT_TRUE(c.Finish());
    EXPECT_EQ(out, expected) << "pieces of " << piece;
  }
}

TEST(BlockCompressor, EmptyGivesTheBareHeader) {
  Bytes out;
  BlockCompressor c(0, [&](const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  // Finish has to write the header itself here, since no Feed came before it.
  ASSERT_TRUE(c.Finish());
  EXPECT_EQ(out, Compress(Bytes{}));
}

TEST(BlockCompressor, FailsWhenTheTotalDiffersOrTheSinkRefuses) {
  const Bytes data = Sample(1000);
  auto keep = [](const std::uint8_t*, std::size_t) { return true; };
  {
    BlockCompressor c(999, keep);
    // One byte more than the declared 999 is already known to be wrong in Feed.
    EXPECT_FALSE(c.Feed(data.data(), data.size()));
  }
  {
    BlockCompressor c(1001, keep);
    EXPECT_TRUE(c.Feed(data.data(), data.size()));
    // One byte too few shows only at the end, so Feed succeeds and Finish has to report it.
    EXPECT_FALSE(c.Finish());
  }
  {
    BlockCompressor c(1000, [](const std::uint8_t*, std::size_t) { return false; });
    // Output may be held back until Finish, so the refusal may surface in either call; the test
    // accepts both.
    EXPECT_FALSE(c.Feed(data.data(), data.size()) && c.Finish());
  }
}

TEST(BlockCompressor, FullFlushKeepsTheBytesAndLeavesTheMarker) {
  const Bytes data = Sample(300000, 3);
  Bytes out;
  BlockCompressor c(static_cast<std::uint32_t>(data.size()), [&](const std::uint8_t* p, std::size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  ASSERT_TRUE(c.Feed(data.data(), 100000));
  ASSERT_TRUE(c.FullFlush());
  ASSERT_TRUE(c.FullFlush());  // a second one in a row adds nothing and does no harm
  const std::size_t flushedAt = out.size();
  ASSERT_TRUE(c.Feed(data.data() + 100000, data.size() - 100000));
  ASSERT_TRUE(c.Finish());
  EXPECT_EQ(Decompress(out), data);
  // Guards the step back by 4 bytes in the next check.
  ASSERT_GE(flushedAt, 4u);
  // A full flush ends with an empty stored block: length 0 as 00 00, then its complement FF FF.
  EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(flushedAt) - 4, out.begin() + static_cast<std::ptrdiff_t>(flushedAt)),
            (Bytes{0x00, 0x00, 0xFF, 0xFF}));

  // No back-reference crosses the marker: a raw inflater started there gives
  // the rest of the data.
  z_stream zs{};
  // Negative window bits select raw deflate, as there is no zlib header at the marker. The
  // inflater starts with an empty window, so a reference to earlier data would fail.
  ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
  // Larger than the 200000 bytes expected, so one call with Z_FINISH can reach the end of the
  // stream.
  Bytes rest(data.size());
  zs.next_in = out.data() + flushedAt;
  zs.avail_in = static_cast<uInt>(out.size() - flushedAt);
  zs.next_out = rest.data();
  zs.avail_out = static_cast<uInt>(rest.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  rest.resize(rest.size() - zs.avail_out);
  inflateEnd(&zs);
  EXPECT_EQ(rest, Bytes(data.begin() + 100000, data.end()));
}

TEST(BlockInflater, AgreesWithDecompressHoweverTheBlockIsCut) {
  const Bytes data = Sample(70000, 5);
  const Bytes good = Compress(data);
  Bytes badAdler = good;
  // The last byte belongs to the Adler-32 checksum, so the data still inflates and only the final
  // check can fail.
  badAdler.back() ^= 1;
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3});
  const Bytes blocks[] = {
      good,
      Bytes(good.begin(), good.end() - 3),
      badAdler,
      trailing,
      Block(kCompressedBlockMagic, 1000, ZlibStream(data)),  // cut at twice the declared length
      Block(kCompressedBlockMagic, 100, Bytes(50, 0xAB)),
      Bytes(good.begin(), good.begin() + 8),
      Bytes(good.begin(), good.begin() + 5),
  };
  for (std::size_t k = 0; k < std::size(blocks); ++k) {
    const Bytes expected = Decompress(blocks[k]);
    // Pieces of 1 split the header between all its bytes; size + 1 hands over the whole block at
    // once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, blocks[k].size() + 1}) {
      Bytes out;
      BlockInflater inflater([&](const std::uint8_t* p, std::size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
      });
      // Feed's result is ignored on purpose: a damaged block may fail early or late, and the
      // verdict compared is that of Finish.
      for (std::size_t at = 0; at < blocks[k].size(); at += piece)
        inflater.Feed(blocks[k].data() + at, std::min(piece, blocks[k].size() - at));
      const bool ok = inflater.Finish();
      // Decompress reports failure as an empty result. That is unambiguous here because none of
      // the blocks holds a valid empty payload.
      EXPECT_EQ(ok, !expected.empty()) << "block " << k << ", pieces of " << piece;
      // Output is compared only on success, since the sink may already have received bytes before
      // the damage was found.
      if (ok) {
        EXPECT_EQ(out, expected) << "block " << k << ", pieces of " << piece;
      }
    }
  }
}

TEST(Decompress, RejectsBadBlocks) {
  const Bytes data = Sample(5000);
  const Bytes good = Compress(data);
  // Removes the 4 checksum bytes and the last 6 bytes of deflate data.
  Bytes truncated(good.begin(), good.end() - 10);
  Bytes badAdler = good;
  badAdler.back() ^= 1;
  Bytes wrongMagic = good;
  wrongMagic[0] ^= 1;
  // The two overflow cases follow from doubling in 32 bits: 0x40000000 becomes 0x80000000,
  // negative when signed, and 0x80000000 becomes 0.
  const struct {
    const char* name;
    Bytes block;
  } cases[] = {
      {"empty", {}},
      {"short", Bytes(good.begin(), good.begin() + 7)},
      {"wrong magic", wrongMagic},
      {"length 0", Block(kCompressedBlockMagic, 0, ZlibStream(data))},
      {"doubled length negative", Block(kCompressedBlockMagic, 0x40000000, ZlibStream(data))},
      {"doubled length wraps to 0", Block(kCompressedBlockMagic, 0x80000000, ZlibStream(data))},
      {"truncated stream", truncated},
      {"bad checksum", badAdler},
      {"not zlib", Block(kCompressedBlockMagic, 100, Bytes(50, 0xAB))},
      {"header only", Block(kCompressedBlockMagic, 100, {})},
  };
  for (const auto& c : cases) EXPECT_TRUE(Decompress(c.block).empty()) << c.name;
}

TEST(Decompress, ReadsUpToTwiceTheDeclaredLength) {
  const Bytes data = Sample(5000);
  // Declared shorter: the output is cut at twice the declared length.
  EXPECT_EQ(Decompress(Block(kCompressedBlockMagic, 1000, ZlibStream(data))),
            Bytes(data.begin(), data.begin() + 2000));
  // The exact limit: 2 * 2500 = 5000, so nothing is cut.
  EXPECT_EQ(Decompress(Block(kCompressedBlockMagic, 2500, ZlibStream(data))), data);
  // Declared longer (even absurdly): what the stream holds, no huge buffer.
  EXPECT_EQ(Decompress(Block(kCompressedBlockMagic, 0x3FFFFFFF, ZlibStream(data))), data);
}

}  // namespace
}  // namespace korv
