/*
 * Cuts field 1 of a compressed payload into frames while inflating it step by step. Next searches
 * buf_ for a separator and calls Fill when too few unchecked bytes remain; Fill makes room,
 * inflates more and drops what a checkpoint says to skip. Begin sets all positions for the start
 * or a checkpoint, and Seek decides whether to go on or begin again. Throughout, begin_ <= scan_
 * <= end_ holds.
 */
#include "format/FrameCursor.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/Separators.h"

namespace korv {
namespace {

// Length of both separators; Next compares this many bytes with each.
constexpr std::size_t kSep = 14;
// Output per inflate call: small, so that the first frame comes at once.
constexpr std::size_t kStep = 128 * 1024;
constexpr std::size_t kInitialBuffer = 512 * 1024;

using Status = ResumableInflater::Status;

}  // namespace

FrameCursor::FrameCursor(const RecordingStream& stream) : stream_(stream), index_(stream.index()) {}

void FrameCursor::Begin(const RecordingCheckpoint* from) {
  // Failed until the inflater has started, so each early way out leaves the cursor in error.
  state_ = State::Failed;
  inflaterDone_ = false;
  begin_ = scan_ = end_ = 0;
  out_ = from ? from->out : 0;
  skip_ = from ? from->skip : 0;
  next_ = from ? from->frame : 0;
  if (stream_.error() != LoadError::None) return;
  Status st = inf_.Start(stream_.source(), stream_.zlibOffset(), stream_.zlibSize(), false);
  if (st == Status::Ok && from) st = inf_.Resume(from->point);
  if (st == Status::Ok) state_ = State::Running;
}

void FrameCursor::Restart() { Begin(nullptr); }

FrameCursor::Step FrameCursor::Fail() {
  state_ = State::Failed;
  return Step::Error;
}

FrameCursor::Step FrameCursor::Next(ByteSpan& frame) {
  frame = ByteSpan{};
  if (state_ == State::Idle) Begin(nullptr);
  if (state_ == State::Ended) return Step::End;
  if (state_ == State::Failed) return Step::Error;
  const std::string_view field = FieldSeparator();
  const std::string_view frameSep = FrameSeparator();
  try {
    for (;;) {
      const std::uint8_t* b = buf_.data();
      while (end_ - scan_ >= kSep) {
        // One search serves both separators, which therefore must share their first byte. It
        // covers just the positions where a whole separator fits: with scan_ 0 and end_ 20 those
        // are 0 to 6.
        const void* hit = std::memchr(b + scan_, field[0], end_ - kSep + 1 - scan_);
        if (!hit) {
          // The last 13 bytes stay unchecked, as a separator may be split between two fills.
          scan_ = end_ - kSep + 1;
          break;
        }
        const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b);
        if (at - begin_ > stream_.limits().maxFrameBytes) return Fail();
        if (std::memcmp(b + at, frameSep.data(), kSep) == 0) {
          frame = ByteSpan{b + begin_, at - begin_};
          // The buffer is not moved here, so `frame` stays valid until a later call reaches Fill.
          begin_ = scan_ = at + kSep;
          ++next_;
          return Step::Frame;
        }
        if (std::memcmp(b + at, field.data(), kSep) == 0) {
          // Field 1 ends; its remainder is a frame only when not empty.
          state_ = State::Ended;
          if (at == begin_) return Step::End;
          frame = ByteSpan{b + begin_, at - begin_};
          ++next_;
          return Step::Frame;
        }
        scan_ = at + 1;
      }
      // Bytes before scan_ hold no separator, so a record that never ends fails here instead of
      // growing the buffer without limit.
      if (scan_ - begin_ > stream_.limits().maxFrameBytes) return Fail();
      // Field 1 must end with a FieldSeparator before the payload does.
      if (inflaterDone_) return Fail();
      Fill();
    }
  } catch (...) {
    return Fail();
  }
}

// Inflates the next step into buf_, moving the current frame to the front
// or growing the buffer (up to the longest record allowed) for room.
void FrameCursor::Fill() {
  // Moving comes before growing: bytes of frames already handed out are given up first.
  if (buf_.size() - end_ < kStep) {
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      scan_ -= begin_;
      begin_ = 0;
    }
    if (buf_.size() - end_ < kStep) buf_.resize(std::max({buf_.size() * 2, kInitialBuffer, end_ + kStep}));
  }
  const std::size_t room =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::min(kStep, buf_.size() - end_), stream_.cap() - out_));
  if (room == 0) {
    inflaterDone_ = true;
    return;
  }
  std::size_t got = 0;
  const Status st = inf_.Inflate(buf_.data() + end_, room, got);
  out_ += got;
  end_ += got;
  // While bytes remain to be skipped, begin_ equals end_, so Next cannot take a separator among
  // them for a frame's end.
  if (skip_ > 0) {
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, end_ - begin_));
    begin_ += drop;
    scan_ = begin_;
    skip_ -= drop;
  }
  if (st == Status::StreamEnd || out_ == stream_.cap()) inflaterDone_ = true;
  // Damage only ends the input. Frames inflated before it are still handed out, and Next fails
  // once they run out.
  if (st == Status::Truncated || st == Status::Corrupt || st == Status::NoMemory) inflaterDone_ = true;
}

FrameCursor::Step FrameCursor::Seek(std::size_t n) {
  if (index_ && n >= index_->frameCount) {
    state_ = State::Ended;
    next_ = index_->frameCount;
    return Step::End;
  }
  const RecordingCheckpoint* cp = index_ ? index_->Before(n) : nullptr;
  const bool onward = state_ == State::Running && next_ <= n;
  // Begins again for a step back, or when a checkpoint lies ahead. At frame 10 seeking 50, a
  // checkpoint at 40 is used, while one at 8 is passed over and inflating goes on.
  if (!onward || (cp && cp->frame > next_)) Begin(cp);
  while (state_ == State::Running && next_ < n) {
    ByteSpan skipped;
    const Step s = Next(skipped);
    if (s != Step::Frame) return s;
  }
  if (state_ == State::Failed) return Step::Error;
  // The last frame sets Ended as it is handed out, so arriving at n in that state means frame n
  // does not exist.
  if (state_ == State::Ended && next_ <= n) return Step::End;
  return Step::Frame;
}

std::size_t FrameCursor::MemoryBytes() const { return sizeof(*this) + buf_.capacity() + inf_.MemoryBytes(); }

}  // namespace korv
