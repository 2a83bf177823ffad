#include "capture/FramePipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace korv {
namespace {

constexpr std::int32_t kW = 64, kH = 8, kDepth = 8;

// A job of `regions` 16 x 2 regions whose pixels, and so whose payloads,
// are different for every `id`.
void FillJob(FrameJob& job, int id, int regions) {
  const std::int32_t stride = DibRowBytes(kW, kDepth);
  std::vector<std::uint8_t> surface(static_cast<std::size_t>(stride) * (2 * kH + 1));
  // The sum wraps modulo 256. As 31 is odd, ids less than 256 apart start the pattern at different
  // values: id 0 at 0, id 1 at 31.
  for (std::size_t i = 0; i < surface.size(); ++i) surface[i] = static_cast<std::uint8_t>(id * 31 + i);
  job.Start(kDepth, kFormatJpeg, 30, regions);
  // Regions fill rows of four from the left: r = 5 gives x 16 to 32 and y 2 to 4.
  for (int r = 0; r < regions; ++r)
    job.AddRegion(SurfaceView{surface.data(), kW, 2 * kH + 1, stride, kDepth}, 1,
                  ChangeRect{16 * (r % 4), 2 * (r / 4), 16 * (r % 4) + 16, 2 * (r / 4) + 2});
}

// A JPEG encoder stand-in: its payload copies the region's first row, and it
// takes longer for some regions than for others, so that frames finish out
// of order.
struct SlowEncoders {
  std::atomic<int> calls{0};
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  RegionEncoders encoders;
  SlowEncoders() {
    // The lambda captures this, so the object has to outlive every pipeline that uses its
    // encoders; the tests declare it first so that it is destroyed last.
    encoders.jpeg = [this](const PixelView& v, std::int32_t, Bytes& out) {
      const int now = ++running;
      // Raises the maximum without a lock. A failed exchange reloads m, so the loop ends once this
      // thread has stored its count or another has stored one at least as high.
      for (int m = mostAtOnce; now > m && !mostAtOnce.compare_exchange_weak(m, now);) {
      }
      const int n = calls++;
      // Calls 0, 3, 6 and so on take 12 ms, the others 1 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(n % 3 == 0 ? 12 : 1));
      out.assign(v.Row(0), v.Row(0) + v.PixelBytes());
      --running;
      return true;
    };
  }
};

// Uses encoders of its own, so that the counters of the test's pipeline stay untouched. Payloads
// depend on the pixels alone, not on timing, which makes the records comparable.
Bytes SerialRecord(int id, int regions) {
  SlowEncoders serial;
  FrameJob job;
  FillJob(job, id, regions);
  EncodeJob(job, serial.encoders);
  return job.record;
}

TEST(FramePipeline, RecordsComeBackInSubmissionOrderWithinTheBound) {
  SlowEncoders slow;
  FramePipeline pipeline(slow.encoders, 4, 3);
  constexpr int kFrames = 30;
  std::vector<Bytes> got;
  auto sink = [&](const Bytes& record) { got.push_back(record); };
  int submitted = 0, skipped = 0;
  while (submitted < kFrames) {
    pipeline.Collect(sink, false);
    if (pipeline.Full()) {
      ++skipped;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    std::unique_ptr<FrameJob> job = pipeline.TakeJob();
    // Frames 3, 10, 17 and 24 are submitted empty; each must still come back in its place, as an
    // empty record.
    if (submitted % 7 == 3) {
      job->Clear();  // a frame the engine could not give
    } else {
      FillJob(*job, submitted, 1 + submitted % 5);
    }
    pipeline.Submit(std::move(job));
    ++submitted;
    EXPECT_LE(pipeline.inFlight(), 3u);
  }
  pipeline.Collect(sink, true);
  EXPECT_EQ(pipeline.inFlight(), 0u);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    if (i % 7 == 3) {
      EXPECT_TRUE(got[i].empty()) << i;
    } else {
      EXPECT_EQ(got[i], SerialRecord(i, 1 + i % 5)) << i;
    }
  }
  // The peak must equal the bound, not just stay below it; otherwise the limit would never have
  // been put to the test.
  EXPECT_EQ(pipeline.peakInFlight(), 3u);
  EXPECT_GT(skipped, 0);
  EXPECT_GT(slow.mostAtOnce.load(), 1) << "regions were never encoded in parallel";
}

TEST(FramePipeline, SinkMayCollectAgainAndOrderHolds) {
  SlowEncoders slow;
  FramePipeline pipeline(slow.encoders, 2, 3);
  // Fills the pipeline exactly to its bound of 3, so no Full check is needed.
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<FrameJob> job = pipeline.TakeJob();
    FillJob(*job, i, 2);
    pipeline.Submit(std::move(job));
  }
  std::vector<Bytes> got;
  // A named std::function, because the lambda passes itself to the inner Collect. The record is
  // stored before nesting, and the size check lets only the first call nest.
  std::function<void(const Bytes&)> sink = [&](const Bytes& record) {
    got.push_back(record);
    // As a message box shown by the append lets a stop drain the rest.
    if (got.size() == 1) pipeline.Collect(sink, true);
  };
  pipeline.Collect(sink, true);
  ASSERT_EQ(got.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], SerialRecord(i, 2)) << i;
}

// As a run queues them: records of no change before the first frame, between
// frames, and behind a full pipeline, where they take no place of a job.
TEST(FramePipeline, RecordsOfNoChangeComeBackInTheirPlaceAmongTheJobs) {
  SlowEncoders slow;
  FramePipeline pipeline(slow.encoders, 2, 3);
  const Bytes unchanged(std::begin(kFrameMarker), std::end(kFrameMarker));
  std::vector<Bytes> expected;
  int id = 0;
  auto job = [&] {
    std::unique_ptr<FrameJob> j = pipeline.TakeJob();
    FillJob(*j, id, 3);
    pipeline.Submit(std::move(j));
    expected.push_back(SerialRecord(id++, 3));
  };
  auto none = [&](std::uint32_t n) {
    pipeline.SubmitUnchanged(n);
    expected.insert(expected.end(), n, unchanged);
  };
  none(2);
  job();
  job();
  none(1);
  job();
  EXPECT_TRUE(pipeline.Full());
  none(2);
  none(1);
  EXPECT_EQ(pipeline.inFlight(), 3u);
  std::vector<Bytes> got;
  std::function<void(const Bytes&)> sink = [&](const Bytes& record) {
    got.push_back(record);
    if (got.size() == 4) pipeline.Collect(sink, true);  // a stop inside an append
  };
  pipeline.Collect(sink, true);
  job();
  none(1);
  pipeline.Collect(sink, true);
  EXPECT_EQ(pipeline.inFlight(), 0u);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
}

TEST(FramePipeline, EncodeNowBesideQueuedFramesAndAfterAStop) {
  SlowEncoders slow;
  FramePipeline pipeline(slow.encoders, 3, 3);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<FrameJob> job = pipeline.TakeJob();
      FillJob(*job, 10 + i, 4);
      pipeline.Submit(std::move(job));
    }
    FrameJob now;
    FillJob(now, 99, 6);
    // The job is never submitted, so its record must appear in the job itself and not among the
    // two collected below.
    pipeline.EncodeNow(now);
    EXPECT_EQ(now.record, SerialRecord(99, 6));
    std::vector<Bytes> got;
    pipeline.Collect([&](const Bytes& record) { got.push_back(record); }, true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], SerialRecord(10, 4));
    EXPECT_EQ(got[1], SerialRecord(11, 4));
    pipeline.Stop();  // the next round starts the workers again
  }
}

}  // namespace
}  // namespace korv
