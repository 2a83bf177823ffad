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
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  Bytes out(n);
  compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

TEST(Compress, EmptyInputIsTheBareHeader) {
  EXPECT_EQ(Compress(Bytes{}), (Bytes{0x0D, 0x0F, 0x3E, 0x03, 0, 0, 0, 0}));
}

TEST(Compress, IsMagicLengthAndTheCompress2Stream) {
  const Bytes data = Sample(100000);
  EXPECT_EQ(Compress(data), Block(kCompressedBlockMagic, 100000, ZlibStream(data)));
  EXPECT_EQ(Decompress(Compress(data)), data);
}

TEST(BlockCompressor, GivesTheSameBytesHoweverTheInputIsCut) {
  const Bytes data = Sample(700000, 7);
  const Bytes expected = Compress(data);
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
  ASSERT_TRUE(c.Finish());
  EXPECT_EQ(out, Compress(Bytes{}));
}

TEST(BlockCompressor, FailsWhenTheTotalDiffersOrTheSinkRefuses) {
  const Bytes data = Sample(1000);
  auto keep = [](const std::uint8_t*, std::size_t) { return true; };
  {
    BlockCompressor c(999, keep);
    EXPECT_FALSE(c.Feed(data.data(), data.size()));
  }
  {
    BlockCompressor c(1001, keep);
    EXPECT_TRUE(c.Feed(data.data(), data.size()));
    EXPECT_FALSE(c.Finish());
  }
  {
    BlockCompressor c(1000, [](const std::uint8_t*, std::size_t) { return false; });
    EXPECT_FALSE(c.Feed(data.data(), data.size()) && c.Finish());
  }
}

TEST(Decompress, RejectsBadBlocks) {
  const Bytes data = Sample(5000);
  const Bytes good = Compress(data);
  Bytes truncated(good.begin(), good.end() - 10);
  Bytes badAdler = good;
  badAdler.back() ^= 1;
  Bytes wrongMagic = good;
  wrongMagic[0] ^= 1;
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
  EXPECT_EQ(Decompress(Block(kCompressedBlockMagic, 2500, ZlibStream(data))), data);
  // Declared longer (even absurdly): what the stream holds, no huge buffer.
  EXPECT_EQ(Decompress(Block(kCompressedBlockMagic, 0x3FFFFFFF, ZlibStream(data))), data);
}

}  // namespace
}  // namespace korv
