/*
 * Passes frame entries from the calling thread to a writer thread through a bounded queue, and
 * keeps the run's recorded time. The calls go Open, StartStream, Append, End, then Finish or
 * Close; Append refuses without a running thread and Finish refuses while one runs. From its start
 * until End has joined it, the thread alone uses writer_; the queue, its byte count, the flags and
 * status_ are shared under mutex_. Write errors come back through status_, so a later Append
 * reports them.
 */
#include "recording/RecordingRun_win.h"

#include "recording/RunFiles_win.h"

namespace korv {
namespace {

// A flush point at least this often puts the frames of the run into the
// file, so that a kill loses at most the last second of them.
constexpr DWORD kFlushPointMs = 1000;
// With this much waiting for the writer (about a second of the high
// preset), frames go at faster levels; at the bound the tick waits.
constexpr std::uint64_t kHurryBytes = 8u << 20;
constexpr std::uint64_t kMaxQueuedBytes = 96u << 20;

AppendResult ResultOf(SinkStatus st) {
  switch (st) {
    case SinkStatus::Ok: return AppendResult::Written;
    case SinkStatus::DiskFull: return AppendResult::DiskFull;
    case SinkStatus::Failed: break;
  }
  return AppendResult::Failed;
}

}  // namespace

RecordingRun::RecordingRun() = default;

// The thread is joined first: Close skips its flush while the thread is joinable, and destroying a
// joinable std::thread ends the process.
RecordingRun::~RecordingRun() {
  StopWriter();
  Close();
}

bool RecordingRun::Open(const std::wstring& path) {
  if (recordingState_ != RecordingState::Idle || writer_) return false;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  outputFile_ = std::move(file);
  outputPath_ = path;
  streamBytes_ = 0;
  recordingState_ = RecordingState::Recording;
  return true;
}

bool RecordingRun::StartStream(const Bytes& playerImage) {
  if (!outputFile_ || writer_) return false;
  sink_ = MakeHandleSink(outputFile_.get());
  // Held locally until the head is written, so a failed start leaves writer_ null and End closes
  // the file itself. The thread reads writer_ without a lock, so it is set before the thread
  // starts.
  auto writer = std::make_unique<LiveRecordingWriter>(*sink_);
  if (writer->Start(playerImage) != SinkStatus::Ok) return false;
  writer_ = std::move(writer);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    queuedBytes_ = 0;
    status_ = AppendResult::Written;
    retry_ = stop_ = false;
  }
  try {
    thread_ = std::thread([this] { WriterLoop(); });
  } catch (...) {
    writer_.reset();
    return false;
  }
  return true;
}

void RecordingRun::StartClock() {
  elapsedMs_ = 0;
  segmentStartMs_ = GetTickCount();
}

void RecordingRun::Pause() {
  if (recordingState_ != RecordingState::Recording) return;
  recordingState_ = RecordingState::Paused;
  // Unsigned subtraction stays right when the 32-bit uptime wraps after about 49.7 days: from
  // 0xFFFFFF00 to 0x100 gives 512 ms.
  elapsedMs_ += static_cast<std::int32_t>(GetTickCount() - segmentStartMs_);
}

void RecordingRun::Resume() {
  if (recordingState_ != RecordingState::Paused) return;
  recordingState_ = RecordingState::Recording;
  segmentStartMs_ = GetTickCount();
}

void RecordingRun::End() {
  StopWriter();
  if (!writer_) outputFile_.reset();
  if (recordingState_ == RecordingState::Recording)
    elapsedMs_ += static_cast<std::int32_t>(GetTickCount() - segmentStartMs_);
  recordingState_ = RecordingState::Idle;
}

bool RecordingRun::Finish(const RecordingTrailer& trailer, const LiveRecordingWriter::FinishHooks* hooks,
                          RecordingCheck* refusal) {
  if (refusal) *refusal = {};
  if (!writer_ || thread_.joinable()) return false;
  const bool finished = writer_->Finish(trailer, hooks, refusal);
  writer_.reset();
  sink_.reset();
  outputFile_.reset();
  return finished;
}

void RecordingRun::Close() {
  if (writer_ && !thread_.joinable()) {
    writer_->FlushPoint();
    writer_->Sync();
  }
  writer_.reset();
  sink_.reset();
  outputFile_.reset();
}

// WriterLoop returns only after a pass that saw stop_ and left the queue empty, so the join also
// waits for what is still queued. A second call finds nothing to join.
void RecordingRun::StopWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

AppendResult RecordingRun::Append(const Bytes& entry) {
  if (!outputFile_ || !thread_.joinable()) return AppendResult::Failed;
  std::unique_lock<std::mutex> lock(mutex_);
  if (status_ == AppendResult::Failed) return AppendResult::Failed;
  try {
    if (status_ == AppendResult::DiskFull) {
      // The session tries again once the disk seems to have room: what waits
      // goes first, then this entry, and the answer is the writer's.
      queue_.push_back(entry);
      // Set after the push, so a push that throws asks for no try. The writer clears retry_ and
      // sets status_ under one lock, so the status read after the wait belongs to this try.
      retry_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !retry_; });
      if (status_ == AppendResult::Written) streamBytes_ += entry.size();
      return status_;
    }
    changed_.wait(lock, [this] { return queuedBytes_ < kMaxQueuedBytes || status_ != AppendResult::Written; });
    if (status_ != AppendResult::Written) return status_;
    queue_.push_back(entry);
  } catch (...) {
    return AppendResult::Failed;
  }
  queuedBytes_ += entry.size();
  streamBytes_ += entry.size();
  changed_.notify_all();
  return AppendResult::Written;
}

void RecordingRun::FlushWhenDue(std::uint32_t periodMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  syncPeriodMs_ = periodMs;
}

void RecordingRun::WriterLoop() {
  DWORD lastFlushPoint = GetTickCount(), lastSync = lastFlushPoint;
  bool unsynced = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The 100 ms limit lets a flush point or a sync come due while no frames arrive.
    changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !queue_.empty() || stop_ || retry_; });
    std::deque<Bytes> taken;
    // Taking the whole queue lets Append go on while this batch is compressed. Its bytes stay in
    // queuedBytes_ until the pass ends, so the bound covers them too.
    taken.swap(queue_);
    const bool hurried = queuedBytes_ > kHurryBytes;
    const bool retry = retry_, stopping = stop_;
    const std::uint32_t syncPeriod = syncPeriodMs_;
    const bool failed = status_ != AppendResult::Written;
    lock.unlock();

    SinkStatus st = SinkStatus::Ok;
    std::uint64_t bytes = 0;
    for (const Bytes& e : taken) {
      const bool first = writer_->payloadBytes() == 0;
      bytes += e.size();
      const SinkStatus a = writer_->Append(e.data(), e.size(), hurried);
      if (a != SinkStatus::Ok && st == SinkStatus::Ok) st = a;
      // The first frame goes to the file at once: it shows that recording has begun.
      if (first && a == SinkStatus::Ok) st = writer_->FlushPoint();
    }
    const DWORD now = GetTickCount();
    if (retry) {
      st = writer_->FlushPoint();
      // The entry of a try that failed counts as lost; the ones before still wait.
      if (st != SinkStatus::Ok) writer_->DropLastWaiting();
      lastFlushPoint = now;
      unsynced = true;
    } else if (!failed && st == SinkStatus::Ok && writer_->waitingEntries() > 0 && now - lastFlushPoint >= kFlushPointMs) {
      // With the last flush point at 10000, entries waiting at 10900 stay and at 11000 go. After
      // an error no timed flush is tried.
      st = writer_->FlushPoint();
      lastFlushPoint = now;
      unsynced = true;
    } else if (!taken.empty()) {
      unsynced = true;
    }
    if (unsynced && st == SinkStatus::Ok && now - lastSync >= syncPeriod) {
      writer_->Sync();
      lastSync = now;
      unsynced = false;
    }

    lock.lock();
    // An entry queued for a retry was never added to queuedBytes_, so the subtraction is capped:
    // 500 bytes against a count of 0 leave 0 instead of wrapping.
    queuedBytes_ -= std::min(queuedBytes_, bytes);
    // Tests the copy, not retry_: a retry asked for during this pass has its entry still in the
    // queue and is left for the next pass to answer.
    if (retry) {
      status_ = ResultOf(st);
      retry_ = false;
    } else if (st != SinkStatus::Ok && status_ == AppendResult::Written) {
      status_ = ResultOf(st);
    }
    changed_.notify_all();
    if (stopping && queue_.empty() && !retry_) return;
  }
}

}  // namespace korv
