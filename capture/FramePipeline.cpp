/*
 * Splits each frame into one task per region, encodes the tasks on worker threads and releases the
 * records in submission order. Submit appends a Frame to ordered_ and Enqueue puts its regions in
 * tasks_; whichever thread finishes the last region in Run builds the record and marks the frame
 * done. Collect takes frames only from the front, so a slow frame holds back later ones. EncodeNow
 * shares the tasks but keeps its frame out of ordered_. The queues and counters are guarded by
 * lock_, which is released while encoding and while a sink runs.
 */
#include "capture/FramePipeline.h"

#include <algorithm>
#include <iterator>

#include "format/FrameRecordWriter.h"

namespace korv {
namespace {

// A record with no regions: the picture stays as it is for one interval.
const Bytes& UnchangedRecord() {
  static const Bytes record(std::begin(kFrameMarker), std::end(kFrameMarker));
  return record;
}

}  // namespace

int FramePipeline::DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  // Zero means the processor count is unknown.
  return n == 0 ? 2 : static_cast<int>(std::min(4u, n));
}

FramePipeline::FramePipeline(const RegionEncoders& encoders, int threads, std::size_t maxInFlight)
    : encoders_(encoders), threadCount_(std::max(1, threads)), maxInFlight_(std::max<std::size_t>(1, maxInFlight)) {}

FramePipeline::~FramePipeline() { Stop(); }

std::unique_ptr<FrameJob> FramePipeline::TakeJob() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) {
      // A reused job still holds its last frame, so the caller must start or clear it.
      std::unique_ptr<FrameJob> job = std::move(spare_.back());
      spare_.pop_back();
      return job;
    }
  }
  return std::make_unique<FrameJob>();
}

bool FramePipeline::Full() const {
  std::lock_guard<std::mutex> hold(lock_);
  return jobs_ >= maxInFlight_;
}

std::size_t FramePipeline::inFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return jobs_;
}

std::size_t FramePipeline::peakInFlight() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

bool FramePipeline::StartWorkers() {
  try {
    while (static_cast<int>(workers_.size()) < threadCount_) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // Fewer threads than wanted still work; none at all is handled by Enqueue.
  }
  return !workers_.empty();
}

void FramePipeline::Work() {
  for (;;) {
    Task task{};
    {
      std::unique_lock<std::mutex> hold(lock_);
      workReady_.wait(hold, [this] { return stopping_ || !tasks_.empty(); });
      // Checked instead of stopping_, so queued tasks are all run before a worker leaves.
      if (tasks_.empty()) return;
      task = tasks_.front();
      tasks_.pop_front();
    }
    Run(task);
  }
}

void FramePipeline::Run(const Task& task) {
  FrameJob& job = *task.frame->job;
  try {
    EncodeJobRegion(job, task.region, encoders_);
  } catch (...) {
    job.payloads[task.region].clear();  // the raw payload stands
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Counting down under the lock lets exactly one thread see zero, after every other region's
    // payload is written.
    if (--task.frame->remaining != 0) return;
  }
  try {
    FinishJob(job);
  } catch (...) {
    // The frame must still become done, or a waiting Collect would never wake; its record is then
    // empty.
    job.record.clear();
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    task.frame->done = true;  // its owner may free it from here on
  }
  frameDone_.notify_all();
}

void FramePipeline::Enqueue(Frame& frame, std::unique_lock<std::mutex>& hold) {
  FrameJob& job = *frame.job;
  const std::size_t n = job.produced ? job.regions.size() : 0;
  if (n == 0 || (workers_.empty() && !StartWorkers())) {
    // Encoding here is slow, so others get the lock meanwhile; the caller gets it back held.
    hold.unlock();
    try {
      EncodeJob(job, encoders_);
    } catch (...) {
      job.record.clear();
    }
    hold.lock();
    frame.done = true;
    frameDone_.notify_all();
    return;
  }
  frame.remaining = n;
  for (std::size_t i = 0; i < n; ++i) tasks_.push_back(Task{&frame, i});
  workReady_.notify_all();
}

void FramePipeline::Submit(std::unique_ptr<FrameJob> job) {
  auto frame = std::make_unique<Frame>();
  frame->job = job.get();
  frame->owned = std::move(job);
  // Tasks keep this address; it stays valid because the deque moves only the pointer.
  Frame& f = *frame;
  std::unique_lock<std::mutex> hold(lock_);
  ordered_.push_back(std::move(frame));
  peak_ = std::max(peak_, ++jobs_);
  Enqueue(f, hold);
}

void FramePipeline::SubmitUnchanged(std::uint32_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> hold(lock_);
  // Neighbouring runs merge: 2 and then 1 become a single entry counting 3.
  if (!ordered_.empty() && !ordered_.back()->job) {
    ordered_.back()->unchanged += count;
    return;
  }
  auto frame = std::make_unique<Frame>();
  frame->unchanged = count;
  frame->done = true;
  ordered_.push_back(std::move(frame));
}

void FramePipeline::Collect(const std::function<void(const Bytes& record)>& sink, bool wait) {
  for (;;) {
    std::unique_ptr<Frame> head;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (wait) frameDone_.wait(hold, [this] { return ordered_.empty() || ordered_.front()->done; });
      // Drained: the buffers of a large frame are not kept for later.
      if (ordered_.empty() && wait) spare_.clear();
      if (ordered_.empty() || !ordered_.front()->done) return;
      Frame& front = *ordered_.front();
      if (!front.job) {
        // One at a time, so that a nested Collect keeps the order too.
        if (--front.unchanged == 0) ordered_.pop_front();
        hold.unlock();
        sink(UnchangedRecord());
        continue;
      }
      head = std::move(ordered_.front());
      ordered_.pop_front();
      // Lowered before the sink runs, so a sink already sees the freed place.
      --jobs_;
    }
    // Off the queue before the sink runs, so that a nested Collect goes on
    // with the next one.
    sink(head->job->record);
    std::lock_guard<std::mutex> hold(lock_);
    if (spare_.size() < maxInFlight_) spare_.push_back(std::move(head->owned));
  }
}

void FramePipeline::EncodeNow(FrameJob& job) {
  // Lives on this stack, so the function must not return while a task still points to it.
  Frame frame;
  frame.job = &job;
  {
    std::unique_lock<std::mutex> hold(lock_);
    // One region gains nothing from the workers.
    if (!job.produced || job.regions.size() < 2) {
      hold.unlock();
      EncodeJob(job, encoders_);
      return;
    }
    Enqueue(frame, hold);
  }
  // Takes its own regions back from the queue while no worker has.
  for (;;) {
    Task task{};
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Searched from the back, where this frame's tasks were just added, while workers take from
      // the front.
      auto mine = std::find_if(tasks_.rbegin(), tasks_.rend(), [&](const Task& t) { return t.frame == &frame; });
      if (mine == tasks_.rend()) break;
      task = *mine;
      // A reverse iterator's base is one element further on; stepping first makes it point at the
      // found task.
      tasks_.erase(std::next(mine).base());
    }
    Run(task);
  }
  std::unique_lock<std::mutex> hold(lock_);
  frameDone_.wait(hold, [&] { return frame.done; });
}

void FramePipeline::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  workReady_.notify_all();
  // Joined without the lock, which the workers need to finish.
  for (std::thread& t : workers_) t.join();
  std::lock_guard<std::mutex> hold(lock_);
  workers_.clear();
  // With the flag cleared and workers_ empty, the next Enqueue can start threads that wait for
  // work again.
  stopping_ = false;
}

}  // namespace korv
