/*
 * Inflates deflate data from a ByteSource piece by piece and can take it up again at a block
 * boundary. Start comes first: it binds the source and checks the two header bytes; Resume may
 * then move to a point, and Inflate is called in a loop. They share one State, where `pos` says
 * how far the input is read: Load turns it into a pointer, and Inflate moves it on by what zlib
 * consumed. Point, AtFlushMarker and InLastBlock read the flags that call left in data_type.
 */
#include "format/ResumableInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace korv {
namespace {

// zlib counts in uInt.
constexpr std::size_t kMaxSlice = std::size_t{1} << 30;
constexpr std::size_t kWindow = 32768;
// Room in front of each zlib allocation for its byte count, wide enough that the address handed to
// zlib keeps malloc's alignment.
constexpr std::size_t kAllocHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                     : sizeof(std::size_t);

}  // namespace

struct ResumableInflater::State {
  z_stream zs{};
  bool initialised = false;
  const ByteSource* source = nullptr;
  std::uint64_t offset = 0;  // of the stream in the source
  std::uint64_t size = 0;
  std::uint64_t pos = 0;  // next byte to read, in the stream
  // The input at hand: [inAt, inAt + inLength) of the stream, in place or
  // read into `buffer`.
  const std::uint8_t* in = nullptr;
  std::uint64_t inAt = 0;
  std::size_t inLength = 0;
  Bytes buffer;
  bool checkTrailer = false;
  uLong adler = 1;
  std::size_t allocated = 0;

  // Counts what zlib holds, so that callers can bound it.
  static voidpf Alloc(voidpf opaque, uInt items, uInt size) {
    const std::size_t n = static_cast<std::size_t>(items) * size;
    // Matters where size_t is 32 bits: 65536 items of 65536 bytes wrap to 0, and 0 / 65536 is not
    // 65536.
    if (size != 0 && n / size != items) return Z_NULL;
    void* p = std::malloc(n + kAllocHeader);
    if (!p) return Z_NULL;
    *static_cast<std::size_t*>(p) = n;
    static_cast<State*>(opaque)->allocated += n;
    return static_cast<char*>(p) + kAllocHeader;
  }
  static void Free(voidpf opaque, voidpf address) {
    if (!address) return;
    void* p = static_cast<char*>(address) - kAllocHeader;
    static_cast<State*>(opaque)->allocated -= *static_cast<std::size_t*>(p);
    std::free(p);
  }

  ~State() {
    if (initialised) inflateEnd(&zs);
  }

  // A raw inflater, made once and reset after that (the window stays).
  bool Reset() {
    if (initialised) return inflateReset2(&zs, -15) == Z_OK;
    // zlib allocates inside inflateInit2, so these are set before it. It keeps `opaque`, so the
    // State must stay at one address.
    zs.zalloc = Alloc;
    zs.zfree = Free;
    zs.opaque = this;
    if (inflateInit2(&zs, -15) != Z_OK) return false;
    initialised = true;
    return true;
  }

  void Drop() {
    in = nullptr;
    inAt = pos;
    inLength = 0;
  }

  // Makes the input at hand start at pos; false at the end of the stream or
  // when the source cannot be read there.
  bool Load() {
    // Input at hand is kept while it covers pos: inAt 2 with inLength 131072 serves up to 131073,
    // and pos 131074 fetches anew.
    if (in && pos >= inAt && pos < inAt + inLength) return true;
    if (pos >= size) return false;
    const std::uint64_t left = size - pos;
    if (const std::uint8_t* view = source->View(offset + pos)) {
      in = view;
      inLength = static_cast<std::size_t>(std::min<std::uint64_t>(left, kMaxSlice));
    } else {
      if (buffer.empty()) buffer.resize(kInputBuffer);
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      inLength = source->Read(offset + pos, buffer.data(), want);
      in = buffer.data();
      if (inLength == 0) {
        in = nullptr;
        return false;
      }
    }
    inAt = pos;
    return true;
  }

  // n bytes of the stream at `at`, wherever they are.
  bool Copy(std::uint64_t at, std::uint8_t* out, std::size_t n) const {
    // A subtraction, because at + n could overflow. Bytes only partly at hand come from the source
    // and not through Load, so zlib's pending input stays as it is.
    if (at > size || size - at < n) return false;
    if (in && at >= inAt && at + n <= inAt + inLength) {
      std::memcpy(out, in + (at - inAt), n);
      return true;
    }
    return source->Read(offset + at, out, n) == n;
  }
};

ResumableInflater::ResumableInflater() : state_(new (std::nothrow) State) {}
ResumableInflater::~ResumableInflater() = default;

ResumableInflater::Status ResumableInflater::Start(const ByteSource& source, std::uint64_t offset, std::uint64_t size,
                                                   bool checkTrailer) {
  State* s = state_.get();
  if (!s) return Status::NoMemory;
  s->source = &source;
  s->offset = offset;
  s->size = size;
  s->checkTrailer = checkTrailer;
  s->adler = adler32(0, Z_NULL, 0);
  s->pos = 0;
  // Bytes at hand may belong to an earlier source, and Copy below would take the header from them.
  s->Drop();
  if (!s->Reset()) return Status::NoMemory;
  // The header checks of zlib's inflate: deflate with a window of at most
  // 32 KiB, the check bits, and no preset dictionary (which a block never has).
  std::uint8_t h[2];
  if (!s->Copy(0, h, 2)) return Status::Truncated;
  const unsigned cmf = h[0], flg = h[1];
  // 78 9C passes: 0x789C is 30876 = 31 x 996, the low nibble 8 is deflate, 7 + 8 gives 15 window
  // bits, and bit 0x20 is clear.
  if (((cmf << 8) | flg) % 31 != 0 || (cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) + 8 > 15 || (flg & 0x20) != 0)
    return Status::Corrupt;
  s->pos = 2;
  return Status::Ok;
}

ResumableInflater::Status ResumableInflater::Resume(const InflatePoint& point) {
  State* s = state_.get();
  if (!s || !s->initialised) return Status::NoMemory;
  if (point.in > s->size || point.bits > 7 || (point.bits > 0 && point.in == 0) || point.window.size() > kWindow)
    return Status::Corrupt;
  if (!s->Reset()) return Status::NoMemory;
  s->pos = point.in;
  if (point.bits > 0) {
    std::uint8_t last = 0;
    if (!s->Copy(point.in - 1, &last, 1)) return Status::Truncated;
    // Deflate fills bytes from the low bit, so the unread bits are the high ones: with 3 bits of
    // 0xB4 (10110100) left, the shift by 5 gives 101.
    if (inflatePrime(&s->zs, point.bits, last >> (8 - point.bits)) != Z_OK) return Status::Corrupt;
  }
  if (!point.window.empty() &&
      inflateSetDictionary(&s->zs, point.window.data(), static_cast<uInt>(point.window.size())) != Z_OK)
    return Status::Corrupt;
  return Status::Ok;
}

// Makes one inflate() call over one stretch of input, so Ok may come with `got` below `room`, even
// 0, and the caller goes on. After the last block's BlockEnd one more call reaches StreamEnd and
// the trailer check.
ResumableInflater::Status ResumableInflater::Inflate(std::uint8_t* out, std::size_t room, std::size_t& got,
                                                     bool stopAtBlocks) {
  got = 0;
  State* s = state_.get();
  if (!s || !s->initialised) return Status::NoMemory;
  std::size_t inBefore = 0;
  if (s->Load()) {
    inBefore = static_cast<std::size_t>(s->inAt + s->inLength - s->pos);
    s->zs.next_in = const_cast<Bytef*>(s->in + (s->pos - s->inAt));
  } else {
    s->zs.next_in = nullptr;
    // A source that cannot be read where the stream goes on ends it here.
    if (s->pos < s->size) s->size = s->pos;
  }
  s->zs.avail_in = static_cast<uInt>(inBefore);
  room = std::min(room, kMaxSlice);
  s->zs.next_out = out;
  s->zs.avail_out = static_cast<uInt>(room);
  const int rc = inflate(&s->zs, stopAtBlocks ? Z_BLOCK : Z_NO_FLUSH);
  const std::size_t consumed = inBefore - s->zs.avail_in;
  s->pos += consumed;
  got = room - s->zs.avail_out;
  if (s->checkTrailer && got > 0) s->adler = adler32(s->adler, out, static_cast<uInt>(got));
  switch (rc) {
    case Z_STREAM_END: {
      if (!s->checkTrailer) return Status::StreamEnd;
      std::uint8_t t[4];
      if (!s->Copy(s->pos, t, 4)) return Status::Truncated;
      s->pos += 4;
      // Big-endian: 00 62 00 62 is 0x00620062, the Adler-32 of the single byte "a".
      const uLong stored = (uLong{t[0]} << 24) | (uLong{t[1]} << 16) | (uLong{t[2]} << 8) | uLong{t[3]};
      return stored == s->adler ? Status::StreamEnd : Status::Corrupt;
    }
    case Z_OK:
    case Z_BUF_ERROR:
      // A call that moves nothing must not be Ok, or the caller's loop would never end: Truncated
      // when the input is used up, Corrupt when zlib is stuck with input left.
      if (got == 0 && consumed == 0) return s->pos >= s->size ? Status::Truncated : Status::Corrupt;
      if (stopAtBlocks && (s->zs.data_type & 128)) return Status::BlockEnd;
      return Status::Ok;
    case Z_MEM_ERROR:
      return Status::NoMemory;
    default:
      return Status::Corrupt;
  }
}

std::uint64_t ResumableInflater::InPosition() const { return state_ ? state_->pos : 0; }

InflatePoint ResumableInflater::Point(bool withWindow) const {
  InflatePoint p;
  const State* s = state_.get();
  if (!s) return p;
  p.in = s->pos;
  p.bits = static_cast<std::uint8_t>(s->zs.data_type & 7);
  if (withWindow) {
    // inflateGetDictionary is not told the buffer's size, so it gets the full 32 KiB; after 1000
    // bytes of output n comes back as 1000.
    p.window.resize(kWindow);
    uInt n = 0;
    if (inflateGetDictionary(const_cast<z_stream*>(&s->zs), p.window.data(), &n) != Z_OK) n = 0;
    p.window.resize(n);
    p.window.shrink_to_fit();
  }
  return p;
}

bool ResumableInflater::AtFlushMarker() const {
  const State* s = state_.get();
  // A flush ends byte-aligned with an empty stored block, whose length 0000 and complement FFFF
  // are these four bytes. They may lie before the input at hand, hence Copy.
  if (!s || (s->zs.data_type & 128) == 0 || (s->zs.data_type & 7) != 0 || s->pos < 4) return false;
  std::uint8_t m[4];
  if (!s->Copy(s->pos - 4, m, 4)) return false;
  return m[0] == 0x00 && m[1] == 0x00 && m[2] == 0xFF && m[3] == 0xFF;
}

bool ResumableInflater::InLastBlock() const { return state_ && (state_->zs.data_type & 64) != 0; }

std::uint32_t ResumableInflater::Checksum() const { return state_ ? static_cast<std::uint32_t>(state_->adler) : 0; }

// Resume leaves the checksum alone, so after a jump the caller sets the value for the output
// before the point, ahead of the next Inflate.
void ResumableInflater::SetChecksum(std::uint32_t adler) {
  if (state_) state_->adler = adler;
}

std::size_t ResumableInflater::MemoryBytes() const {
  return state_ ? sizeof(State) + state_->allocated + state_->buffer.capacity() : 0;
}

}  // namespace korv
