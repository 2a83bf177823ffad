/*
 * Turns bytes into a length-prefixed zlib block and back, whole or in pieces. Decompress collects
 * what DecompressStream hands out, which in turn runs a BlockInflater; Compress calls compress2,
 * while BlockCompressor drives deflate under the same output limit. Both classes keep their
 * progress in a State: the header comes first, then the data through Feed, then one Finish for the
 * verdict. A failed Feed is remembered, so later calls return false too.
 */
#include "format/CompressedBlock.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace korv {
namespace {

// Output buffer size of both pumps, hence the most a sink receives in one call.
constexpr std::size_t kChunk = 256 * 1024;
// zlib counts in uInt; larger inputs are fed in slices.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;
// Deflate cannot expand more than about 1032:1, so a declared length beyond
// that is not reserved up front (it may be a lie).
constexpr std::uint64_t kMaxRatio = 1032;

void PutHeader(std::uint8_t* p, std::uint32_t length) {
  StoreU32(p, kCompressedBlockMagic);
  StoreU32(p + 4, length);
}

// The output room compress2 is given; more than that is a failure.
std::uint64_t CompressRoom(std::uint64_t size) { return size + size / 1000 + 1024; }

}  // namespace

// Twice the declared length, or 0 when that is not positive as a signed
// 32-bit number.
std::uint32_t DecompressCap(const std::uint8_t* data, std::size_t size) {
  if (size < 8 || LoadU32(data, size, 0) != kCompressedBlockMagic) return 0;
  // A length of 0x3FFFFFFF doubles to 0x7FFFFFFE and passes; 0x40000000 becomes 0x80000000,
  // negative when signed, and gives 0. A stored length of 0 also gives 0, so the block of an empty
  // input decompresses to empty bytes just as a bad one does.
  const std::uint32_t doubled = LoadU32(data, size, 4) * 2u;
  return static_cast<std::int32_t>(doubled) > 0 ? doubled : 0;
}

Bytes Compress(const std::uint8_t* data, std::size_t size) {
  try {
    // uLong has 32 bits on some platforms, so the room is checked as 64-bit before it is narrowed
    // below.
    if (size > UINT32_MAX || CompressRoom(size) > ULONG_MAX) return {};
    Bytes out(8);
    PutHeader(out.data(), static_cast<std::uint32_t>(size));
    if (size == 0) return out;
    // compress2 reads this as the space available and overwrites it with the bytes written, which
    // the second resize trims to.
    uLongf room = static_cast<uLongf>(CompressRoom(size));
    out.resize(8 + room);
    if (compress2(out.data() + 8, &room, data, static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
      return {};
    out.resize(8 + room);
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

Bytes Compress(const Bytes& input) { return Compress(input.data(), input.size()); }

struct BlockInflater::State {
  z_stream zs{};
  InflateSink sink;
  bool initialised = false;
  bool failed = false;
  bool done = false;  // the stream ended or the cap was reached
  std::uint8_t header[8];
  std::size_t headerHave = 0;
  std::uint32_t cap = 0;
  std::uint64_t produced = 0;
  Bytes chunk;

  ~State() {
    if (initialised) inflateEnd(&zs);
  }

  bool Start() {
    cap = DecompressCap(header, sizeof header);
    if (cap == 0 || inflateInit(&zs) != Z_OK) return false;
    initialised = true;
    // cap is above 0 here, so the chunk is never empty and inflate always has somewhere to write.
    chunk.resize(std::min<std::size_t>(kChunk, cap));
    return true;
  }

  // Inflates what is buffered in zs until it needs more input.
  bool Pump() {
    for (;;) {
      // With a cap of 300000 the first pass offers 262144 bytes and the second 37856, so produced
      // never exceeds cap.
      const std::uint64_t room = std::min<std::uint64_t>(chunk.size(), cap - produced);
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(room);
      const int rc = inflate(&zs, Z_NO_FLUSH);
      const std::size_t got = static_cast<std::size_t>(room - zs.avail_out);
      produced += got;
      // Output goes out before rc is judged, so the sink may already hold bytes of a stream that
      // then proves corrupt.
      if (got > 0 && !sink(chunk.data(), got)) return false;
      if (rc == Z_STREAM_END || produced == cap) {
        // Output that would run past the doubled length is cut there.
        done = true;
        return true;
      }
      // Z_BUF_ERROR only means this call could make no progress, as when the last one used up the
      // input and exactly filled the chunk.
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
      // A full chunk may leave more output waiting inside zlib, so spare room is required as well
      // before asking for input.
      if (zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
  }
};

BlockInflater::BlockInflater(InflateSink sink) {
  try {
    state_ = std::make_unique<State>();
    state_->sink = std::move(sink);
  } catch (...) {
    // Without a state, Feed and Finish return false, so a failed allocation shows up there.
    state_.reset();
  }
}

BlockInflater::~BlockInflater() = default;

bool BlockInflater::Feed(const std::uint8_t* data, std::size_t size) {
  State* s = state_.get();
  if (!s || s->failed) return false;
  if (s->done) return true;
  try {
    // The header may arrive split: pieces of 3 and 10 bytes give 3 + 5 header bytes, and the
    // remaining 5 go to inflate.
    if (s->headerHave < sizeof s->header) {
      const std::size_t n = std::min(size, sizeof s->header - s->headerHave);
      std::memcpy(s->header + s->headerHave, data, n);
      s->headerHave += n;
      data += n;
      size -= n;
      if (s->headerHave < sizeof s->header) return true;
      if (!s->Start()) {
        s->failed = true;
        return false;
      }
    }
    while (size > 0 && !s->done) {
      const std::size_t slice = std::min(size, kMaxSlice);
      s->zs.next_in = const_cast<Bytef*>(data);
      s->zs.avail_in = static_cast<uInt>(slice);
      if (!s->Pump()) {
        s->failed = true;
        return false;
      }
      // Pump succeeds only when the slice is used up or the stream is done, so skipping the whole
      // slice loses nothing.
      data += slice;
      size -= slice;
    }
    return true;
  } catch (...) {
    s->failed = true;
    return false;
  }
}

bool BlockInflater::Finish() {
  State* s = state_.get();
  if (!s || s->failed) return false;
  // A stream that has not ended when its input does is truncated.
  return s->done;
}

bool DecompressStream(const std::uint8_t* data, std::size_t size, const InflateSink& sink) {
  if (DecompressCap(data, size) == 0) return false;
  BlockInflater inflater(sink);
  return inflater.Feed(data, size) && inflater.Finish();
}

Bytes Decompress(const std::uint8_t* data, std::size_t size) {
  const std::uint32_t cap = DecompressCap(data, size);
  if (cap == 0) return {};
  try {
    Bytes out;
    const std::uint64_t declared = cap / 2;
    // A 108-byte block reserves at most 100 * 1032 + 1024 = 104224 bytes, whatever length it
    // declares.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, (size - 8) * kMaxRatio + 1024)));
    const bool ok = DecompressStream(data, size, [&](const std::uint8_t* p, std::size_t n) {
      out.insert(out.end(), p, p + n);
      return true;
    });
    if (!ok) return {};
    return out;
  } catch (...) {
    return {};
  }
}

Bytes Decompress(const Bytes& block) { return Decompress(block.data(), block.size()); }

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  // Yields the starting value; each slice then continues from the previous result, so slicing does
  // not change the checksum.
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t done = 0; done < size;) {
    const std::size_t slice = std::min(size - done, kMaxSlice);
    crc = crc32(crc, data + done, static_cast<uInt>(slice));
    done += slice;
  }
  return static_cast<std::uint32_t>(crc);
}

struct BlockCompressor::State {
  z_stream zs{};
  Sink sink;
  std::uint32_t total = 0;
  std::uint64_t fed = 0;
  std::uint64_t produced = 0;
  bool started = false;  // header sent, deflate initialised
  bool failed = false;
  bool finished = false;
  Bytes out;

  ~State() {
    if (started && total > 0) deflateEnd(&zs);
  }

  bool Start() {
    if (started) return true;
    std::uint8_t header[8];
    PutHeader(header, total);
    if (total > 0) {
      if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    }
    // Set before the resize and the sink call, which may throw, so that the destructor still
    // releases the deflate state.
    started = true;
    out.resize(kChunk);
    return sink(header, sizeof header);
  }

  // Runs deflate over the current input, handing full output chunks on.
  bool Pump(int flush) {
    for (;;) {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      const int rc = deflate(&zs, flush);
      const std::size_t got = out.size() - zs.avail_out;
      produced += got;
      // For 1000000 input bytes the limit is 1002024, not counting the 8-byte header.
      if (produced > CompressRoom(total)) return false;  // compress2 would run out of room
      if (got > 0 && !sink(out.data(), got)) return false;
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
      // Z_FINISH ends only at Z_STREAM_END above. The other modes stop once the input is gone and
      // output space is left over, since a full buffer may hide pending output.
      if (flush != Z_FINISH && zs.avail_in == 0 && zs.avail_out != 0) return true;
    }
  }
};

BlockCompressor::BlockCompressor(std::uint32_t totalLength, Sink sink) {
  try {
    state_ = std::make_unique<State>();
    state_->total = totalLength;
    state_->sink = std::move(sink);
  } catch (...) {
    state_.reset();
  }
}

BlockCompressor::~BlockCompressor() = default;

bool BlockCompressor::Feed(const std::uint8_t* data, std::size_t size) {
  State* s = state_.get();
  if (!s || s->failed || s->finished) return false;
  try {
    // fed never exceeds total, so the subtraction cannot wrap. Too much data is refused before
    // Start, so an oversized first piece sends no header.
    if (size > s->total - s->fed || !s->Start()) {
      s->failed = true;
      return false;
    }
    while (size > 0) {
      const std::size_t slice = std::min(size, kMaxSlice);
      s->zs.next_in = const_cast<Bytef*>(data);
      s->zs.avail_in = static_cast<uInt>(slice);
      if (!s->Pump(Z_NO_FLUSH)) {
        s->failed = true;
        return false;
      }
      s->fed += slice;
      data += slice;
      size -= slice;
    }
    return true;
  } catch (...) {
    s->failed = true;
    return false;
  }
}

// The bytes a flush adds count towards the limit in Pump, so frequent flushes on poorly
// compressible data can make the stream fail.
bool BlockCompressor::FullFlush() {
  State* s = state_.get();
  if (!s || s->failed || s->finished) return false;
  try {
    if (!s->Start()) {
      s->failed = true;
      return false;
    }
    // A zero total never initialises deflate, so zs must not be used.
    if (s->total == 0) return true;
    s->zs.next_in = nullptr;
    s->zs.avail_in = 0;
    if (!s->Pump(Z_FULL_FLUSH)) {
      s->failed = true;
      return false;
    }
    return true;
  } catch (...) {
    s->failed = true;
    return false;
  }
}

bool BlockCompressor::Finish() {
  State* s = state_.get();
  if (!s || s->failed || s->finished) return false;
  // Set before the work, so a second Finish or a later Feed returns false even if this attempt
  // fails.
  s->finished = true;
  try {
    // Start runs here for a block that was never fed, so a zero total still sends its 8-byte
    // header.
    if (s->fed != s->total || !s->Start()) return false;
    if (s->total == 0) return true;
    s->zs.next_in = nullptr;
    s->zs.avail_in = 0;
    return s->Pump(Z_FINISH);
  } catch (...) {
    return false;
  }
}

}  // namespace korv
