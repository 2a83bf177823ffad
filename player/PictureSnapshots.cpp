#include "player/PictureSnapshots.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/CompressedBlock.h"
#include "format/FrameCursor.h"
#include "format/Separators.h"

namespace korv {

bool PictureSnapshots::Take(std::size_t frame, std::uint64_t at, const FramePicture& picture) {
  Snapshot shot;
  shot.frame = frame;
  shot.at = at;
  shot.block = Compress(picture.Pixels(), picture.PixelBytes());
  if (shot.block.empty()) return false;
  shot.block.shrink_to_fit();
  std::lock_guard<std::mutex> hold(mutex_);
  bytes_ += shot.block.size();
  shots_.push_back(std::move(shot));
  while (bytes_ > budget_ && shots_.size() > 1) Thin();
  return true;
}

// Every other picture goes, the first of each pair: those left lie about
// twice the spacing apart.
void PictureSnapshots::Thin() {
  std::size_t kept = 0;
  bytes_ = 0;
  for (std::size_t i = 1; i < shots_.size(); i += 2) {
    bytes_ += shots_[i].block.size();
    shots_[kept++] = std::move(shots_[i]);
  }
  shots_.resize(kept);
  spacing_ *= 2;
}

bool PictureSnapshots::Build(const RecordingStream& stream, const RecordingIndex& index,
                             const std::atomic<bool>* cancel, const SnapshotLimits& limits) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    shots_.clear();
    bytes_ = 0;
    spacing_ = std::max<std::uint64_t>(limits.spacing, 1);
    budget_ = limits.budget;
    width_ = stream.info().width;
    height_ = stream.info().height;
  }
  auto fail = [this] {
    std::lock_guard<std::mutex> hold(mutex_);
    shots_.clear();
    shots_.shrink_to_fit();
    bytes_ = 0;
    return false;
  };
  if (static_cast<std::uint64_t>(std::max(width_, 0)) * static_cast<std::uint64_t>(std::max(height_, 0)) * 3 >
      limits.maxPictureBytes)
    return true;
  try {
    FramePicture picture;
    if (!picture.Reset(width_, height_)) return fail();
    const Bytes& key = stream.info().keyFrame;
    picture.PaintRecord(key.data(), key.size());
    FrameCursor cursor(stream);
    cursor.SetIndex(&index);
    std::uint64_t at = 0;
    for (std::size_t frame = 0;; ++frame) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return fail();
      ByteSpan span;
      const FrameCursor::Step step = cursor.Next(span);
      if (step == FrameCursor::Step::End) return true;
      if (step == FrameCursor::Step::Error) return fail();
      picture.PaintRecord(span.data, span.size);
      at += span.size + FrameSeparator().size();
      std::uint64_t last = 0, spacing = 0;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        last = shots_.empty() ? 0 : shots_.back().at;
        spacing = spacing_;
      }
      // The last frame is never needed: a seek there reads the frames since the one before.
      if (at - last >= spacing && frame + 1 < index.frameCount && !Take(frame + 1, at, picture)) return fail();
    }
  } catch (const std::bad_alloc&) {
    return fail();
  }
}

bool PictureSnapshots::Before(std::size_t frames, Snapshot& out) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = std::upper_bound(shots_.begin(), shots_.end(), frames,
                             [](std::size_t f, const Snapshot& s) { return f < s.frame; });
  if (it == shots_.begin()) return false;
  out = *std::prev(it);
  return true;
}

std::vector<std::size_t> PictureSnapshots::frames() const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::size_t> f;
  for (const Snapshot& s : shots_) f.push_back(s.frame);
  return f;
}

std::uint64_t PictureSnapshots::spacing() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return spacing_;
}

bool PictureSnapshots::Restore(const Snapshot& shot, FramePicture& out) const {
  std::int32_t width = 0, height = 0;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    width = width_;
    height = height_;
  }
  if (!out.Reset(width, height)) return false;
  std::uint8_t* to = out.Pixels();
  std::size_t room = out.PixelBytes();
  const bool ok = DecompressStream(shot.block.data(), shot.block.size(), [&](const std::uint8_t* p, std::size_t n) {
    if (n > room) return false;
    std::memcpy(to, p, n);
    to += n;
    room -= n;
    return true;
  });
  return ok && room == 0;
}

std::size_t PictureSnapshots::MemoryBytes() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return sizeof(*this) + shots_.capacity() * sizeof(Snapshot) + bytes_;
}

}  // namespace korv
