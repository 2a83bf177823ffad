/*
 * Hands pictures through a bounded queue to at most eight threads, which run the work function
 * outside the lock. Add copies a picture in and blocks while there is no room. The first error
 * empties the queue, makes Add return false and is what Finish returns once the threads are
 * joined.
 */
#include "tools/korvtool/FrameWriterPool.h"

#include <algorithm>
#include <exception>
#include <new>

namespace korv::tool {
namespace {

// Pictures queued or being written, with room for the file each becomes: a
// few large ones take the place of many small ones, so that a large screen
// does not multiply memory by the threads.
constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

std::size_t BytesOf(const Picture& p) { return 2 * (p.bgr.size() + p.alpha.size()); }

}  // namespace

FrameWriterPool::FrameWriterPool(Work work) : work_(std::move(work)) {
  // hardware_concurrency may return 0 when the number is unknown; one thread is then still
  // started.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
}

bool FrameWriterPool::Add(std::size_t index, const Picture& picture) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::size_t bytes = BytesOf(picture);
  room_.wait(lock, [&] {
    // A picture above the byte limit is let in when nothing else is held; otherwise Add would wait
    // forever.
    const bool room = queue_.size() < 2 * threads_.size() && (held_ == 0 || held_ + bytes <= kMaxHeldBytes);
    return room || !error_.empty();
  });
  if (!error_.empty()) return false;
  queue_.emplace_back(index, picture);
  held_ += bytes;
  ready_.notify_one();
  return true;
}

std::string FrameWriterPool::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  return error_;
}

void FrameWriterPool::Loop() {
  for (;;) {
    std::pair<std::size_t, Picture> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return !queue_.empty() || closed_; });
      // Closing alone does not end a thread: without an error, what is queued is written first.
      if (queue_.empty() || !error_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    room_.notify_one();
    std::string error;
    try {
      error = work_(item.first, item.second);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Released only after the work, since the picture takes memory until then.
      held_ -= BytesOf(item.second);
    }
    room_.notify_one();
    if (!error.empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error_.empty()) error_ = error;
      queue_.clear();
      room_.notify_all();
      return;
    }
  }
}

}  // namespace korv::tool
