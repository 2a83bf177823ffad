// Checking and loading recordings from memory: no file access here, so that
// the player links none of the file code.
#include "format/RecordingFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "format/CompressedBlock.h"
#include "format/Separators.h"

namespace korv {
namespace {

constexpr std::size_t kSepSize = 14;

// ---- payload scanning ------------------------------------------------------

// Splits a payload handed over in pieces, at FieldSeparator and (inside
// field 1, when frames are wanted) at FrameSeparator. The separators cannot
// overlap one another or themselves ('(' occurs only at their start), so one
// left-to-right scan for either gives exactly the pieces of splitting the
// payload at FieldSeparator and then field 1 at FrameSeparator.
class PayloadScanner {
 public:
  PayloadScanner(bool wantFrames, bool keepFields) : wantFrames_(wantFrames), keepFields_(keepFields) {}

  void Feed(const std::uint8_t* p, std::size_t n) {
    Compact(n);
    buf_.insert(buf_.begin() + static_cast<std::ptrdiff_t>(used_), p, p + n);
    used_ += n;
    total_ += n;
    Scan();
  }

  void End() {
    if (inField1_ && wantFrames_ && discarded_ + (used_ - pieceStart_) > 0) frames.push_back(CurrentPiece(used_));
    // The remainder after the last FieldSeparator is a field when not empty;
    // field 1 may be non-empty even though its last frame piece is.
    if (total_ > fieldStart_) FieldEnded(used_);
  }

  std::vector<Bytes> frames;
  std::size_t fieldCount = 0;
  Bytes fields[6];  // fields[k] is field k + 1; field 1 is never kept

 private:
  bool KeepingPiece() const {
    if (inField1_) return wantFrames_;
    return keepFields_ && fieldCount < 6;
  }

  Bytes CurrentPiece(std::size_t end) const {
    return Bytes(buf_.begin() + static_cast<std::ptrdiff_t>(pieceStart_),
                 buf_.begin() + static_cast<std::ptrdiff_t>(end));
  }

  void FieldEnded(std::size_t end) {
    if (!inField1_ && keepFields_ && fieldCount < 6) fields[fieldCount] = CurrentPiece(end);
    ++fieldCount;
    inField1_ = false;
  }

  // Drops consumed bytes (and, for a piece nobody keeps, the bytes already
  // scanned) before new ones arrive. Moves only when that halves the buffer,
  // so a long piece is not copied over and over.
  void Compact(std::size_t incoming) {
    if (!KeepingPiece() && scanPos_ > pieceStart_) {
      discarded_ += scanPos_ - pieceStart_;
      pieceStart_ = scanPos_;
    }
    if (pieceStart_ > 0 && (pieceStart_ >= used_ / 2 || used_ + incoming > buf_.capacity())) {
      std::memmove(buf_.data(), buf_.data() + pieceStart_, used_ - pieceStart_);
      used_ -= pieceStart_;
      scanPos_ -= pieceStart_;
      pieceStart_ = 0;
      buf_.resize(used_);
    }
  }

  void Scan() {
    const std::string_view field = FieldSeparator();
    const std::uint8_t* b = buf_.data();
    std::size_t i = scanPos_;
    while (used_ >= kSepSize && i + kSepSize <= used_) {
      const void* hit = std::memchr(b + i, field[0], used_ - kSepSize + 1 - i);
      if (!hit) {
        i = used_ - kSepSize + 1;
        break;
      }
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - b);
      const bool isField = std::memcmp(b + i, field.data(), kSepSize) == 0;
      const bool isFrame = !isField && inField1_ && wantFrames_ &&
                           std::memcmp(b + i, FrameSeparator().data(), kSepSize) == 0;
      if (!isField && !isFrame) {
        ++i;
        continue;
      }
      if (isFrame) {
        frames.push_back(CurrentPiece(i));
      } else {
        // The remainder of field 1 after its last FrameSeparator is a frame
        // only when it is not empty.
        if (inField1_ && wantFrames_ && discarded_ + (i - pieceStart_) > 0) frames.push_back(CurrentPiece(i));
        FieldEnded(i);
        fieldStart_ = total_ - (used_ - (i + kSepSize));
      }
      i += kSepSize;
      pieceStart_ = i;
      discarded_ = 0;
    }
    scanPos_ = std::max(pieceStart_, std::min(i, used_));
  }

  const bool wantFrames_;
  const bool keepFields_;
  bool inField1_ = true;
  Bytes buf_;
  std::size_t used_ = 0;
  std::size_t pieceStart_ = 0;  // start of the current piece in buf_
  std::size_t scanPos_ = 0;     // first position not yet checked for a separator
  std::size_t discarded_ = 0;   // bytes of the current piece already dropped
  std::uint64_t total_ = 0;       // bytes fed so far
  std::uint64_t fieldStart_ = 0;  // where the current field starts, in bytes fed
};

// Runs the container rule and streams the payload through `scanner`.
// Returns the container piece count; payloadOk tells whether the payload
// decompressed (a failed one counts as empty, so as 0 pieces).
std::size_t ScanRecording(const std::uint8_t* data, std::size_t size, PayloadScanner& scanner, bool& payloadOk,
                          const std::function<void(std::size_t, std::size_t)>& progress = {}) {
  payloadOk = false;
  const std::size_t pieces = CountPieces(data, size, ContainerSeparator());
  if (pieces != 2) return pieces;
  const std::vector<ByteSpan> spans = SplitSpans(data, size, ContainerSeparator());
  const ByteSpan block = spans[1];
  // Percent of the declared payload length inflated so far.
  const std::uint64_t declared = LoadU32(block.data, block.size, 4);
  std::uint64_t inflated = 0;
  std::size_t shown = 0;
  payloadOk = DecompressStream(block.data, block.size, [&](const std::uint8_t* p, std::size_t n) {
    scanner.Feed(p, n);
    inflated += n;
    if (progress && declared > 0) {
      const std::size_t percent = static_cast<std::size_t>(std::min<std::uint64_t>(inflated * 100 / declared, 100));
      if (percent != shown) progress(shown = percent, 100);
    }
    return true;
  });
  if (payloadOk) scanner.End();
  return pieces;
}

Text AsText(const Bytes& b) {
  // Texts end at their first NUL.
  const auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
  return Text(b.begin(), end);
}

}  // namespace

RecordingCheck CheckRecordingBytes(const std::uint8_t* data, std::size_t size) {
  RecordingCheck check;
  try {
    PayloadScanner scanner(false, false);
    bool payloadOk = false;
    check.containerPieces = ScanRecording(data, size, scanner, payloadOk);
    if (payloadOk) check.payloadPieces = scanner.fieldCount;
  } catch (...) {
    check.payloadPieces = 0;
  }
  return check;
}

LoadResult LoadRecording(const std::uint8_t* data, std::size_t size,
                         const std::function<void(std::size_t, std::size_t)>& progress) {
  LoadResult result;
  try {
    PayloadScanner scanner(true, true);
    bool payloadOk = false;
    const std::size_t pieces = ScanRecording(data, size, scanner, payloadOk, progress);
    if (pieces != 2) {
      result.error = LoadError::ContainerPieces;
      result.pieces = pieces;
      return result;
    }
    const std::size_t fields = payloadOk ? scanner.fieldCount : 0;
    if (fields != 6) {
      result.error = LoadError::PayloadPieces;
      result.pieces = fields;
      return result;
    }
    LoadedRecording& r = result.recording;
    const Bytes* f = scanner.fields;
    r.intervalMs = LoadI32(f[1].data(), f[1].size(), 0);
    r.title = AsText(f[2]);
    const Bytes sizeText = ToBytes(AsText(f[3]));
    const std::vector<ByteSpan> items = SplitSpans(sizeText.data(), sizeText.size(), FrameSeparator());
    if (items.size() > 0) r.width = LeadingInt(items[0].View());
    if (items.size() > 1) r.height = LeadingInt(items[1].View());
    r.durationMs = LoadI32(f[4].data(), f[4].size(), 0);
    r.keyFrame = Decompress(f[5]);
    r.frames = std::move(scanner.frames);
    if (progress) progress(100, 100);
    return result;
  } catch (...) {
    // Out of memory: as if the payload had not decompressed.
    result = LoadResult{};
    result.error = LoadError::PayloadPieces;
    result.pieces = 0;
    return result;
  }
}

std::int32_t LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) break;  // saturates below
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace korv
