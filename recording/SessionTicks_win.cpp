// The capture tick and the write path of its frames.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "capture/CaptureEngine_win.h"
#include "format/FrameRecordWriter.h"
#include "format/PayloadLimit.h"
#include "format/Separators.h"
#include "framework/PumpWait_win.h"
#include "framework/Window_win.h"
#include "recording/RecordingSession_win.h"

namespace korv {
namespace {

// The stream goes to the disk this often; a power cut loses at most this much.
constexpr std::uint32_t kFlushPeriodMs = 2000;
// A full disk may get room again (a download deleted, a bin emptied): the run
// goes on without its frames for this long before it stops.
constexpr std::uint32_t kDiskFullGraceMs = 5000;

// Whether the output's disk seems to have room for `bytes` again; true
// when it cannot tell.
bool RoomFor(const std::wstring& output, std::uint64_t bytes) {
  std::wstring folder = output.substr(0, output.find_last_of(L"\\/") + 1);
  ULARGE_INTEGER free{};
  if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr)) return true;
  return free.QuadPart >= bytes;
}

}  // namespace

enum class RecordingSession::TickWrite { Written, Dropped, Failed, Limit };

// Marks a tick as running for its whole length, so that a timer message
// dispatched inside it (by its message pump or a message box) cannot start
// another one.
class RecordingSession::TickScope {
 public:
  explicit TickScope(RecordingSession& session) : session_(session) {
    session_.work_ |= kTickRunning;
    if (RecordTickCounters* c = session_.options_.counters) c->maxDepth = std::max(c->maxDepth, ++c->depth);
  }
  ~TickScope() {
    if (RecordTickCounters* c = session_.options_.counters) --c->depth;
    session_.work_ &= static_cast<std::uint8_t>(~kTickRunning);
  }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

 private:
  RecordingSession& session_;
};

// The write path: one entry, rolled back to the last whole entry when the
// write fails part-way, kept under the payload's limit, flushed when due.
RecordingSession::TickWrite RecordingSession::WriteEntry(Bytes& entry) {
  const std::uint32_t now = GetTickCount();
  const std::uint64_t limit =
      options_.payloadLimit ? std::min(options_.payloadLimit, kMaxPayloadSize) : kMaxPayloadSize;
  if (facts_.payloadOverhead + run_.streamBytes() + entry.size() > limit) return TickWrite::Limit;
  switch (run_.Append(entry)) {
    case AppendResult::Written:
      facts_.diskFullSinceMs = 0;
      run_.FlushWhenDue(kFlushPeriodMs);
      return TickWrite::Written;
    case AppendResult::DiskFull:
      if (!facts_.diskFullSinceMs) facts_.diskFullSinceMs = now ? now : 1;
      ++facts_.framesLost;
      return TickWrite::Dropped;
    case AppendResult::Failed: break;
  }
  return TickWrite::Failed;
}

// The one place that appends a finished frame record: the record and its
// FrameSeparator in one entry, through the write path. Once the run must end
// (a failed write, the payload's limit) or while the disk is full, later
// records are dropped; the tick then ends the run or writes a whole screen.
void RecordingSession::AppendRecord(const Bytes& record) {
  if (!run_.outputFile() || facts_.writeFailed || facts_.limitReached) return;
  if (facts_.diskFullSinceMs) {
    ++facts_.framesLost;
    ++facts_.recordsDropped;
    return;
  }
  std::string_view sep = FrameSeparator();
  Bytes entry;
  entry.reserve(record.size() + sep.size());
  entry.assign(record.begin(), record.end());
  entry.insert(entry.end(), sep.begin(), sep.end());
  if (options_.counters) options_.counters->bytes.push_back(entry.size());
  switch (WriteEntry(entry)) {
    case TickWrite::Dropped: ++facts_.recordsDropped; break;
    case TickWrite::Failed: facts_.writeFailed = true; break;
    case TickWrite::Limit: facts_.limitReached = true; break;
    case TickWrite::Written: break;
  }
}

// Appends the frames the encoders have finished, in capture order; with
// `wait`, every frame in flight.
void RecordingSession::AppendFinishedFrames(bool wait) {
  engine_.TakeQueuedFrames([this](const Bytes& record) { AppendRecord(record); }, wait);
}

// During a full disk: the frames in flight were taken before the gap ends,
// so they are dropped with it; once there is room again a whole screen is
// written as this tick's frame, so that the picture is right again after the
// lost frames. The dropped records and the time the tick is late go before it
// as records of no change, in the same write: the file keeps the gap's time,
// the picture standing still. True when the whole screen was written.
bool RecordingSession::ResyncAfterDiskFull() {
  AppendFinishedFrames(true);
  const std::uint32_t since = facts_.diskFullSinceMs;
  if (GetTickCount() - since >= kDiskFullGraceMs) {
    facts_.writeFailed = true;
    return false;
  }
  // Still full: this tick's frame is queued and dropped like the others.
  if (!RoomFor(run_.outputPath(), facts_.keyFrame.size() + 65536)) return false;
  const std::uint32_t late = facts_.clock ? facts_.clock->Unchanged(RecordedMs(), true) : 0;
  const std::uint32_t unchanged = facts_.recordsDropped + late;
  Bytes picture;
  engine_.CaptureKeyFrame(picture);
  std::string_view sep = FrameSeparator();
  Bytes whole;
  whole.reserve(unchanged * (sizeof kFrameMarker + sep.size()) + picture.size() + sep.size());
  for (std::uint32_t k = 0; k < unchanged; ++k) {
    whole.insert(whole.end(), std::begin(kFrameMarker), std::end(kFrameMarker));
    whole.insert(whole.end(), sep.begin(), sep.end());
  }
  whole.insert(whole.end(), picture.begin(), picture.end());
  whole.insert(whole.end(), sep.begin(), sep.end());
  facts_.diskFullSinceMs = 0;
  switch (WriteEntry(whole)) {
    case TickWrite::Written:
      facts_.recordsDropped = 0;
      if (facts_.clock) facts_.clock->Count(late + 1);
      return true;
    case TickWrite::Dropped:  // still full: the grace goes on; the tick's own frame is dropped and counted
      facts_.diskFullSinceMs = since;
      --facts_.framesLost;
      break;
    case TickWrite::Failed: facts_.writeFailed = true; break;
    case TickWrite::Limit: facts_.limitReached = true; break;
  }
  return false;
}

std::int64_t RecordingSession::RecordedMs() const {
  std::int64_t ms = run_.elapsedMs();
  if (run_.recordingState() == RecordingState::Recording) ms += GetTickCount() - run_.segmentStartMs();
  return ms;
}

void RecordingSession::QueueOwedRecords(std::int64_t recordedMs, bool withFrame) {
  if (!facts_.clock) return;
  const std::uint32_t owed = facts_.clock->Unchanged(recordedMs, withFrame);
  if (owed == 0) return;
  engine_.QueueUnchangedFrames(owed);
  facts_.clock->Count(owed);
}

void RecordingSession::CloseTimeGap() {
  if (run_.outputFile()) QueueOwedRecords(RecordedMs(), false);
  AppendFinishedFrames(true);
}

void RecordingSession::RecordTick() {
  if (Admit(phase_, SessionCommand::Tick, work_) != Admission::Run || !run_.outputFile()) return;
  TickScope tick(*this);
  RecordTickCounters* const counters = options_.counters;
  const std::int64_t started = counters ? Counter() : 0;
  const bool resynced = facts_.diskFullSinceMs && ResyncAfterDiskFull();
  AppendFinishedFrames(false);
  if (facts_.writeFailed || facts_.limitReached) {
    EndRun(facts_.writeFailed ? StopKind::WriteFailed : StopKind::Limit);
    return;
  }
  // A message box of the append runs messages: the run may be paused or
  // stopped by now.
  if (run_.recordingState() == RecordingState::Recording && run_.outputFile() && !resynced) {
    // The frame shows the screen as it is now; the time since the last
    // record goes before it as records of no change. With the encoders behind
    // by the whole bound the frame is left out and its interval is one of
    // them: the next frame carries its changes.
    const std::int64_t recordedMs = RecordedMs();
    QueueOwedRecords(recordedMs, true);
    const bool queued = engine_.QueueDeltaFrame();
    if (!queued) QueueOwedRecords(recordedMs, false);
    if (queued && facts_.clock) facts_.clock->Count(1);
    if (options_.stallTickMs && !facts_.stalled && facts_.clock && facts_.clock->records() >= 5) {
      facts_.stalled = true;
      Sleep(options_.stallTickMs);
    }
    // A run's first frame goes to the file at once rather than a tick later:
    // the file then shows that recording has begun.
    if (queued && run_.streamBytes() == 0 && !facts_.diskFullSinceMs) AppendFinishedFrames(true);
    if (counters) {
      if (queued) {
        counters->startCounts.push_back(started);
        counters->endCounts.push_back(Counter());
      } else {
        ++counters->skippedTicks;
      }
    }
  }
  PumpPendingMessages();
}

}  // namespace korv
