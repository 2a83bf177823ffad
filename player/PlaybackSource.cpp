#include "player/PlaybackSource.h"

#include <utility>

namespace korv {

PlaybackSource::PlaybackSource() : cursor_(stream_) {}

PlaybackSource::~PlaybackSource() {
  cancel_ = true;
  if (passes_.joinable()) passes_.join();
  // Started by the passes' thread, so known once that has ended.
  if (snapshotPass_.joinable()) snapshotPass_.join();
}

LoadError PlaybackSource::Open(const ByteSource& file, const ProgressFn& progress, const StreamLimits& limits) {
  const LoadError error = stream_.Open(file, progress, limits);
  if (error == LoadError::None && stream_.index()) indexed_ = true;
  return error;
}

void PlaybackSource::StartPasses(std::function<void()> counted) {
  if (stream_.error() != LoadError::None || passes_.joinable()) return;
  auto passes = [this, counted = std::move(counted)] {
    if (!indexed_) {
      indexResult_ = stream_.Index(index_, {}, &cancel_);
      if (indexResult_.cancelled) return;
      if (indexResult_.error == LoadError::None) indexed_.store(true, std::memory_order_release);
      if (counted) counted();
    }
    const RecordingIndex* i = index();
    if (!i) return;
    // The whole pictures take longest: they are made beside the pictures'
    // index, which serves the seeks beyond them meanwhile.
    auto snapshots = [this, i] {
      try {
        if (snapshots_.Build(stream_, *i, &cancel_)) snapshotsKnown_.store(true, std::memory_order_release);
      } catch (...) {
      }
    };
    try {
      snapshotPass_ = std::thread(snapshots);
    } catch (...) {
    }
    // Without the pictures' index a seek paints from the checkpoints alone.
    try {
      if (pictures_.Build(stream_, *i, &cancel_)) picturesKnown_.store(true, std::memory_order_release);
    } catch (...) {
    }
    if (!snapshotPass_.joinable()) snapshots();
  };
  try {
    passes_ = std::thread(passes);
  } catch (...) {
    passes();
  }
}

const RecordingIndex* PlaybackSource::index() const {
  if (!indexed_.load(std::memory_order_acquire)) return nullptr;
  return stream_.index() ? stream_.index() : &index_;
}

bool PlaybackSource::NextFrame(std::size_t frame, ByteSpan& out) {
  // Reading in order needs no seek.
  if (cursor_.Position() != frame && cursor_.Seek(frame) != FrameCursor::Step::Frame) return false;
  return cursor_.Next(out) == FrameCursor::Step::Frame;
}

void PlaybackSource::PositionCursor() {
  if (const RecordingIndex* i = index()) cursor_.SetIndex(i);
}

void PlaybackSource::Restart() {
  PositionCursor();
  cursor_.Restart();
}

bool PlaybackSource::SeekTo(std::size_t frames, FramePicture& out) {
  const RecordingIndex* i = index();
  if (!i) return false;
  PositionCursor();
  try {
    if (!composer_) composer_ = std::make_unique<SeekComposer>(stream_, *i);
  } catch (...) {
    return false;
  }
  if (picturesKnown()) composer_->SetPictures(&pictures_);
  // Those made so far, while the pass goes on.
  composer_->SetSnapshots(&snapshots_);
  if (!composer_->Compose(frames, out)) return false;
  // At the end the cursor simply reports the end.
  return cursor_.Seek(frames) != FrameCursor::Step::Error;
}

std::size_t PlaybackSource::MemoryBytes() const {
  std::size_t n = sizeof(*this) + stream_.MemoryBytes() + cursor_.MemoryBytes() + index_.MemoryBytes();
  if (picturesKnown()) n += pictures_.MemoryBytes();
  n += snapshots_.MemoryBytes();
  if (composer_) n += composer_->MemoryBytes();
  return n;
}

}  // namespace korv
