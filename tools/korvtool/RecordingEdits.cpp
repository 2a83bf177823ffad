/*
 * Rewrites a recording's delta frames for trim, cut and redact, one record at a time. Each edit
 * runs a Walk over the input, whose visitor passes a record to the sink as it is, replaces it,
 * drops it or ends the walk. Where an edit needs a whole picture, a FrameComposer applies the
 * records from the key frame on, in order and without gaps, and is dropped once that picture is
 * made. Redaction goes through Redactor, which takes records apart into regions and rebuilds them.
 * The new key frame is returned in the result and does not go to the sink.
 */
#include "tools/korvtool/RecordingEdits.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "codec/PictureSize.h"
#include "format/FrameRecordReader.h"
#include "format/FrameRecordWriter.h"
#include "format/PictureHeader.h"
#include "export/FrameComposer.h"
#include "tools/korvtool/RegionEncoding.h"

namespace korv::tool {
namespace {

constexpr const char* kUnreadable = "a delta frame of the recording could not be read";
constexpr const char* kUnwritable = "the new frame stream could not be written";
constexpr const char* kUnencodable = "a picture could not be encoded";

// Takes the first region that has a payload; a key frame without one gives the default kind.
RegionKind KindOfKeyFrame(const Bytes& key) {
  const ParsedRecord parsed = ParseFrameRecord(key.data(), key.size());
  for (const RecordRegion& r : parsed.regions)
    if (r.payload) return KindOfPayload(r.payload, r.payloadSize);
  return {};
}

// The 32 spare bytes cover the 16 + 12 that BuildRecord reckons for a record of one region.
Bytes OneRegionRecord(std::int32_t x, std::int32_t y, const Bytes& payload) {
  FrameRecordWriter writer(payload.size() + 32);
  writer.Start(1);
  writer.Append(x, y, payload.data(), static_cast<std::int32_t>(payload.size()));
  return writer.Finish();
}

// Copies rows of 3 bytes a pixel without alpha. The box must lie inside the picture, as nothing is
// clipped here.
Picture Crop(const Picture& p, const Box& b) {
  Picture out(b.width, b.height);
  for (std::int32_t y = 0; y < b.height; ++y)
    std::copy_n(p.Row(b.y + y) + static_cast<std::size_t>(b.x) * 3, static_cast<std::size_t>(b.width) * 3, out.Row(y));
  return out;
}

// Walks the delta frames; `visit` returns false to stop. The error of a walk
// that neither ran to the end nor was stopped on purpose.
class Walk {
 public:
  explicit Walk(const RecordingFrames& in) : in_(in) {}
  template <class Visit>
  std::string Run(Visit visit) {
    // Incremented before each visit, so the first delta frame is 1 and 0 stays free for the key
    // frame.
    std::size_t i = 0;
    const bool whole = in_.ForEachFrame([&](const std::uint8_t* p, std::size_t n) { return visit(++i, p, n); });
    // ForEachFrame returns false for three reasons: Stop, which counts as success, Fail, which
    // left its text, or a frame that could not be read, which left none.
    if (whole || stopped) return {};
    return error.empty() ? kUnreadable : error;
  }
  bool Stop() {
    stopped = true;
    return false;
  }
  bool Fail(const char* why) {
    error = why;
    return false;
  }
  bool stopped = false;
  std::string error;

 private:
  const RecordingFrames& in_;
};

// One region of a record being rebuilt: its own bytes, or new ones.
struct OutRegion {
  std::int32_t x = 0, y = 0;
  // Borrowed from the source record and preferred over `owned` when set. The record's bytes must
  // last until BuildRecord has read them, which is after the parsed record is gone.
  const std::uint8_t* payload = nullptr;
  std::size_t size = 0;
  // Used when `payload` is null; if this is empty too, the region is written with no payload.
  Bytes owned;
};

// Regions are written in list order. The size is reckoned ahead: payloads of 100 and 50 bytes give
// 16 + 112 + 62 = 190.
Bytes BuildRecord(const std::vector<OutRegion>& regions) {
  std::size_t bytes = 16;
  for (const OutRegion& r : regions) bytes += 12 + (r.payload ? r.size : r.owned.size());
  FrameRecordWriter writer(bytes);
  writer.Start(static_cast<std::int32_t>(regions.size()));
  for (const OutRegion& r : regions) {
    const std::uint8_t* p = r.payload ? r.payload : r.owned.data();
    const std::size_t n = r.payload ? r.size : r.owned.size();
    writer.Append(r.x, r.y, n ? p : nullptr, static_cast<std::int32_t>(n));
  }
  return writer.Finish();
}

// Edges that only touch do not meet: a box at x 100 with width 50 ends at 150, so a region
// starting at 150 is clear of it. The region's ends are summed in 64 bits, as a declared size may
// be large.
bool Meets(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, const Box& b) {
  return x < b.x + b.width && b.x < x + w && y < b.y + b.height && b.y < y + h;
}

// Relies on a new Picture being filled with zeros.
Picture Black(std::int32_t w, std::int32_t h) { return Picture(w, h); }

// Rebuilds single records for RedactFrames. Regions keep their order, because a later one draws
// over an earlier one, so whatever has to end up on top is appended last.
class Redactor {
 public:
  Redactor(const Box& box, const RegionKind& kind, std::int32_t screenWidth, std::int32_t screenHeight,
           PictureDecoder& decoder)
      : box_(box), kind_(kind), screenWidth_(screenWidth), screenHeight_(screenHeight), decoder_(decoder) {}

  // The record with the box painted into every region that meets it, and
  // the box region itself at its end when `addBox`; nullopt when nothing
  // changes. `failed` is set when a picture could not be encoded.
  std::optional<Bytes> Redact(const std::uint8_t* record, std::size_t size, bool addBox, bool& failed) {
    std::vector<OutRegion> regions;
    bool changed = addBox;
    // Paint must run for every region, even once `changed` is set, because it also appends the
    // region to the list.
    for (const RecordRegion& r : ParseFrameRecord(record, size).regions) changed |= Paint(r, regions, failed);
    if (addBox) Add(regions, box_.x, box_.y, Black(box_.width, box_.height), LosslessKind(kind_), failed);
    // Lets the caller pass the record on byte for byte.
    if (!changed) return std::nullopt;
    return BuildRecord(regions);
  }

  // The record followed by a region of `under`, the real picture under the box.
  Bytes Uncover(const std::uint8_t* record, std::size_t size, const Picture& under, bool& failed) {
    std::vector<OutRegion> regions;
    for (const RecordRegion& r : ParseFrameRecord(record, size).regions) Keep(regions, r);
    // Added last, so that it draws over the black left by earlier frames. `under` must already
    // include this very record, or the box would show the picture of the frame before.
    Add(regions, box_.x, box_.y, Crop(under, box_), kind_, failed);
    return BuildRecord(regions);
  }

 private:
  static void Keep(std::vector<OutRegion>& regions, const RecordRegion& r) {
    regions.push_back(OutRegion{r.x, r.y, r.payload, r.payloadSize, {}});
  }
  static void Add(std::vector<OutRegion>& regions, std::int32_t x, std::int32_t y, const Picture& picture,
                  const RegionKind& kind, bool& failed) {
    regions.push_back(OutRegion{x, y, nullptr, 0, EncodeDeltaRegion(picture, kind)});
    // An empty encoding means failure. The flag is set but not cleared here, so one check after
    // the whole record is enough.
    if (regions.back().owned.empty()) failed = true;
  }

  // Appends region `r` to `regions`, painted when it meets the box; true
  // when it changed.
  bool Paint(const RecordRegion& r, std::vector<OutRegion>& regions, bool& failed) {
    std::int64_t w = 0, h = 0;
    // The size comes from the payload's header, so a region clear of the box is kept without the
    // cost of decoding it.
    const bool sized = r.payload && DeclaredPictureSize(r.payload, r.payloadSize, w, h);
    if (!r.payload || (sized && !Meets(r.x, r.y, w, h, box_))) {
      Keep(regions, r);
      return false;
    }
    if (!Decode(r, sized, w, h)) {
      if (!sized) {
        Keep(regions, r);  // nothing tells where it would draw
        return false;
      }
      // It draws nothing in the player; what it holds under the box must still go.
      regions.push_back(OutRegion{r.x, r.y, nullptr, 0, {}});
      return true;
    }
    // Checked again with the decoded size, since the header may have given none.
    if (!Meets(r.x, r.y, picture_.width, picture_.height, box_)) {
      Keep(regions, r);
      return false;
    }
    // The box in the picture's own coordinates: a box at x 100 with width 50 over a region at x 80
    // runs from 20 to 70. For a region at x 120 it starts at -20, so the ends can lie outside the
    // picture.
    FillBlack(picture_, std::int64_t{box_.x} - r.x, std::int64_t{box_.y} - r.y,
              std::int64_t{box_.x} + box_.width - r.x, std::int64_t{box_.y} + box_.height - r.y);
    // The region keeps its own kind, which may differ from the key frame's.
    const RegionKind own = KindOfPayload(r.payload, r.payloadSize);
    Add(regions, r.x, r.y, picture_, own, failed);
    if (own.type == RegionKind::Type::Jpeg) {
      // JPEG blurs the box's edges: a lossless patch right after it keeps the box solid.
      const std::int64_t left = std::max(box_.x, r.x), top = std::max(box_.y, r.y);
      const std::int64_t right = std::min<std::int64_t>(std::int64_t{box_.x} + box_.width, r.x + std::int64_t{picture_.width});
      const std::int64_t bottom =
          std::min<std::int64_t>(std::int64_t{box_.y} + box_.height, r.y + std::int64_t{picture_.height});
      Add(regions, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          Black(static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)), LosslessKind(own),
          failed);
    }
    return true;
  }

  // Into picture_; a picture the player's view refuses is refused before a
  // decoder allocates it.
  bool Decode(const RecordRegion& r, bool sized, std::int64_t w, std::int64_t h) {
    // Without a declared size this check is skipped and the decoder decides.
    if (sized && !RegionPictureFits(w, h, screenWidth_, screenHeight_)) return false;
    const Bytes complete = CompletePayload(r.payload, r.payloadSize);
    return decoder_.Decode(complete.data(), complete.size(), picture_) && !picture_.Empty();
  }

  Box box_;
  RegionKind kind_;
  std::int32_t screenWidth_, screenHeight_;
  PictureDecoder& decoder_;
  // The last decoded picture; each Decode overwrites it, and Paint draws the box straight into it.
  Picture picture_;
};

}  // namespace

// With from 3 and to 5, delta frames 1 to 3 are composed into the new key frame, 4 and 5 go out
// unchanged, and the walk stops at 6 without reading the rest.
EditedStream TrimFrames(const RecordingFrames& in, PictureDecoder& decoder, const FrameSpan& span,
                        const RecordSink& out) {
  EditedStream r;
  const RegionKind kind = KindOfKeyFrame(in.keyFrame());
  std::optional<FrameComposer> composer;
  if (span.from == 0) {
    r.keyFrame = in.keyFrame();
  } else {
    composer.emplace(in.width(), in.height(), decoder);
    composer->Apply(in.keyFrame());
  }
  Walk walk(in);
  r.error = walk.Run([&](std::size_t i, const std::uint8_t* p, std::size_t n) {
    // Not entered when from is 0, as i starts at 1; so the composer exists whenever it is used
    // here.
    if (i <= span.from) {
      composer->Apply(p, n);
      if (i < span.from) return true;
      const Bytes payload = EncodeRegion(composer->picture(), kind);
      if (payload.empty()) return walk.Fail(kUnencodable);
      r.keyFrame = OneRegionRecord(0, 0, payload);
      composer.reset();  // no longer needed: the rest goes on as it is
      return true;
    }
    if (!span.toEnd && i > span.to) return walk.Stop();
    if (!out(p, n)) return walk.Fail(kUnwritable);
    ++r.deltaFrames;
    return true;
  });
  return r;
}

// With from 3, to 6 and 10 delta frames, 1 and 2 go out, 3 to 5 are only composed, 6 becomes the
// bridge and 7 to 10 follow: 7 entries. With from 0 the bridge is the key frame and 4 entries
// remain.
EditedStream CutFrames(const RecordingFrames& in, PictureDecoder& decoder, const FrameSpan& span,
                       const RecordSink& out) {
  EditedStream r;
  const RegionKind kind = KindOfKeyFrame(in.keyFrame());
  std::optional<FrameComposer> composer(std::in_place, in.width(), in.height(), decoder);
  composer->Apply(in.keyFrame());
  r.keyFrame = in.keyFrame();
  Walk walk(in);
  r.error = walk.Run([&](std::size_t i, const std::uint8_t* p, std::size_t n) {
    if (i <= span.to) {
      // Frames before the cut are composed as well, because the bridge needs every change since
      // the key frame.
      composer->Apply(p, n);
      if (i < span.from) {
        if (!out(p, n)) return walk.Fail(kUnwritable);
        ++r.deltaFrames;
      }
      if (i < span.to) return true;
      // The bridge: the picture at `to`, whole.
      const Picture& at = composer->picture();
      // Nothing precedes the cut, so the old key frame is replaced and no delta entry is written
      // for the bridge.
      if (span.from == 0) {
        const Bytes payload = EncodeRegion(at, kind);
        if (payload.empty()) return walk.Fail(kUnencodable);
        r.keyFrame = OneRegionRecord(0, 0, payload);
      } else {
        const Bytes payload = EncodeDeltaRegion(at, kind);
        if (payload.empty()) return walk.Fail(kUnencodable);
        const Bytes bridge = OneRegionRecord(0, 0, payload);
        if (!out(bridge.data(), bridge.size())) return walk.Fail(kUnwritable);
        ++r.deltaFrames;
      }
      // Frees the composed picture, which `at` refers to; later frames are passed on without it.
      composer.reset();
      return true;
    }
    if (!out(p, n)) return walk.Fail(kUnwritable);
    ++r.deltaFrames;
    return true;
  });
  return r;
}

EditedStream RedactFrames(const RecordingFrames& in, PictureDecoder& decoder, const Box& box, const FrameSpan& span,
                          const RecordSink& out) {
  EditedStream r;
  const RegionKind kind = KindOfKeyFrame(in.keyFrame());
  Redactor redactor(box, kind, in.width(), in.height(), decoder);
  // The real picture is needed only to uncover the box at `to`.
  std::optional<FrameComposer> composer;
  if (!span.toEnd) {
    composer.emplace(in.width(), in.height(), decoder);
    composer->Apply(in.keyFrame());
  }
  // The end is left out: from 2 to 5 paints frames 2, 3 and 4, and frame 5 uncovers the box.
  auto inSpan = [&](std::size_t i) { return i >= span.from && (span.toEnd || i < span.to); };
  bool failed = false;
  r.keyFrame = in.keyFrame();
  if (inSpan(0)) {
    // No box region is added here, since no earlier frame can have left anything under the box.
    if (auto key = redactor.Redact(in.keyFrame().data(), in.keyFrame().size(), false, failed)) r.keyFrame = std::move(*key);
    if (failed) {
      r.error = kUnencodable;
      return r;
    }
  }
  Walk walk(in);
  r.error = walk.Run([&](std::size_t i, const std::uint8_t* p, std::size_t n) {
    std::optional<Bytes> changed;
    // Applies the original record, not the redacted one, so that the composed picture keeps the
    // real pixels under the box.
    if (composer && i <= span.to) composer->Apply(p, n);
    if (inSpan(i)) {
      // Only the first frame of the span needs the added box; it stays black because later regions
      // that meet it are painted too.
      changed = redactor.Redact(p, n, i == span.from, failed);
    } else if (!span.toEnd && i == span.to) {
      changed = redactor.Uncover(p, n, composer->picture(), failed);
      composer.reset();
    }
    // Comes before the write, so a record with a missing picture does not reach the sink.
    if (failed) return walk.Fail(kUnencodable);
    const bool written = changed ? out(changed->data(), changed->size()) : out(p, n);
    if (!written) return walk.Fail(kUnwritable);
    ++r.deltaFrames;
    return true;
  });
  return r;
}

}  // namespace korv::tool
