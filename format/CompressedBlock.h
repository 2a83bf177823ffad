#pragma once
// The CompressedBlock: U32 magic 0x033E0F0D, U32 uncompressed length, then a
// zlib stream (absent for length 0). Used by the recording payload, the key
// frame and the settings file.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/Bytes.h"

struct z_stream_s;

namespace korv {

inline constexpr std::uint32_t kCompressedBlockMagic = 0x033E0F0D;

// compress2 at the default level into input + input/1000 + 1024 bytes.
// Empty input gives the 8-byte block; a compressor failure gives empty bytes.
Bytes Compress(const Bytes& input);
Bytes Compress(const std::uint8_t* data, std::size_t size);

// Empty when shorter than 8 bytes, wrong magic, doubled length not positive as
// signed 32-bit, or inflation fails. Otherwise what the stream inflates to,
// at most twice the stored length.
Bytes Decompress(const Bytes& block);
Bytes Decompress(const std::uint8_t* data, std::size_t size);
// The most Decompress may return: twice the declared length, or 0 when the
// header already makes the result empty.
std::uint32_t DecompressCap(const std::uint8_t* data, std::size_t size);

// Hands what Decompress would return to `sink` in pieces, without holding it
// whole. Returns false where Decompress would give empty bytes (bad header,
// corrupt or truncated stream, sink refusal); pieces already handed over must
// then be discarded by the caller.
using InflateSink = std::function<bool(const std::uint8_t*, std::size_t)>;
bool DecompressStream(const std::uint8_t* data, std::size_t size, const InflateSink& sink);

// zlib's CRC-32 (the one of PNG and gzip), for small files that guard their bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// DecompressStream over a block handed over in pieces (a file read in
// chunks): the same output and the same answer however the block is cut.
class BlockInflater {
 public:
  explicit BlockInflater(InflateSink sink);
  ~BlockInflater();
  BlockInflater(const BlockInflater&) = delete;
  BlockInflater& operator=(const BlockInflater&) = delete;
  // False once the block has failed (later pieces are then ignored). Bytes
  // after the stream's end or after the length cap are ignored too.
  bool Feed(const std::uint8_t* data, std::size_t size);
  // What DecompressStream would return for everything fed.
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Streaming writer that produces the same bytes as Compress() over the
// concatenation of everything fed to it, given the total length up front.
// Output goes to `sink` in pieces; memory stays bounded.
class BlockCompressor {
 public:
  using Sink = std::function<bool(const std::uint8_t*, std::size_t)>;
  BlockCompressor(std::uint32_t totalLength, Sink sink);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;
  bool Feed(const std::uint8_t* data, std::size_t size);
  // Ends the deflate block and forgets the history (Z_FULL_FLUSH): the stream
  // stays one standard zlib stream, and a raw inflater can start right after
  // the 00 00 FF FF marker this leaves. Costs some bytes and compression.
  bool FullFlush();
  // Flushes the stream; false when zlib or the sink failed, or when the bytes
  // fed differ in total from the declared length.
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korv
