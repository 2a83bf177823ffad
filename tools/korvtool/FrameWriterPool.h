#pragma once
// Runs `work` on copies of the pictures on a few threads, with a bounded
// queue so that memory stays a few pictures. The first error stops it.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/Picture.h"

namespace korv::tool {

class FrameWriterPool {
 public:
  // The error text of one picture's work, or empty.
  using Work = std::function<std::string(std::size_t, const Picture&)>;
  explicit FrameWriterPool(Work work);
  ~FrameWriterPool() { Finish(); }
  FrameWriterPool(const FrameWriterPool&) = delete;
  FrameWriterPool& operator=(const FrameWriterPool&) = delete;

  // False once a worker has failed.
  bool Add(std::size_t index, const Picture& picture);
  // Waits for the queued work; the first error, or empty.
  std::string Finish();

 private:
  void Loop();

  Work work_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::pair<std::size_t, Picture>> queue_;
  std::size_t held_ = 0;  // bytes of the pictures queued or being written
  bool closed_ = false;
  std::string error_;
};

}  // namespace korv::tool
