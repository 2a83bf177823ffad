#pragma once
// Encodes frame jobs on a small pool of worker threads, the regions of one
// frame in parallel, and hands the finished records back in the order the
// jobs were submitted. At most maxInFlight jobs are submitted and not yet
// collected at any time; the submitter skips a frame rather than queue more.
// Records of no change, which keep the time of ticks without a frame of
// their own, are queued among the jobs and come back in their place.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/FrameJob.h"

namespace korv {

class FramePipeline {
 public:
  static constexpr std::size_t kMaxInFlight = 3;
  // min(4, processors): beyond that the encoders mostly wait on each other.
  static int DefaultThreads();

  // `encoders` must outlive the pipeline and stay unchanged while jobs are in
  // flight. Threads start with the first job.
  explicit FramePipeline(const RegionEncoders& encoders, int threads = DefaultThreads(),
                         std::size_t maxInFlight = kMaxInFlight);
  // Finishes what the workers hold, then joins them.
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // A job to fill: a collected one with its buffers, or a new one.
  std::unique_ptr<FrameJob> TakeJob();
  bool Full() const;
  // Queues the job for encoding, after every job submitted before it. The
  // caller checks Full first; a job beyond the bound is queued all the same.
  void Submit(std::unique_ptr<FrameJob> job);
  // Queues `count` records of no change after every job submitted before
  // them; they cost no encoding and take no place among the jobs in flight.
  void SubmitUnchanged(std::uint32_t count);
  // Hands the records of the finished jobs at the head of the queue to
  // `sink`, in submission order (empty for a job that was not produced, the
  // bare marker for a record of no change); with
  // `wait`, waits for every job in flight and then frees the collected jobs'
  // buffers. `sink` may call Collect again.
  void Collect(const std::function<void(const Bytes& record)>& sink, bool wait);
  // Encodes one job outside the order of the submitted ones, on the workers
  // and the calling thread, and returns when its record is built.
  void EncodeNow(FrameJob& job);
  // Joins the workers once they are done; a later job starts them again.
  void Stop();

  // Jobs submitted and not yet collected (records of no change not counted).
  std::size_t inFlight() const;
  // The most jobs in flight at once since the pipeline was made.
  std::size_t peakInFlight() const;

 private:
  struct Frame {
    FrameJob* job = nullptr;
    std::unique_ptr<FrameJob> owned;  // submitted jobs
    std::size_t remaining = 0;        // regions not yet encoded
    bool done = false;
    std::uint32_t unchanged = 0;      // records of no change in place of a job
  };
  struct Task {
    Frame* frame;
    std::size_t region;
  };

  // False when not one thread could be started.
  bool StartWorkers();
  void Work();
  // Encodes the task's region; the last region of a frame builds its record.
  void Run(const Task& task);
  // Queues a frame's regions; a frame without regions is finished at once.
  void Enqueue(Frame& frame, std::unique_lock<std::mutex>& hold);

  const RegionEncoders& encoders_;
  const int threadCount_;
  const std::size_t maxInFlight_;
  mutable std::mutex lock_;
  std::condition_variable workReady_;
  std::condition_variable frameDone_;
  std::deque<std::unique_ptr<Frame>> ordered_;
  std::size_t jobs_ = 0;  // entries of ordered_ that hold a job
  std::deque<Task> tasks_;
  std::vector<std::unique_ptr<FrameJob>> spare_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
  std::size_t peak_ = 0;
};

}  // namespace korv
