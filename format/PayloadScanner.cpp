#include "format/PayloadScanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/Separators.h"

namespace korv {
namespace {

constexpr std::size_t kSepSize = 14;

}  // namespace

void PayloadScanner::Feed(const std::uint8_t* p, std::size_t n) {
  Compact(n);
  buf_.insert(buf_.begin() + static_cast<std::ptrdiff_t>(used_), p, p + n);
  used_ += n;
  total_ += n;
  Scan();
}

void PayloadScanner::End() {
  if (inField1_ && wantFrames_ && discarded_ + (used_ - pieceStart_) > 0) frames.push_back(CurrentPiece(used_));
  // The remainder after the last FieldSeparator is a field when not empty;
  // field 1 may be non-empty even though its last frame piece is.
  if (total_ > fieldStart_) FieldEnded(used_);
}

bool PayloadScanner::KeepingPiece() const {
  if (inField1_) return wantFrames_;
  return keepFields_ && fieldCount < 6;
}

Bytes PayloadScanner::CurrentPiece(std::size_t end) const {
  return Bytes(buf_.begin() + static_cast<std::ptrdiff_t>(pieceStart_),
               buf_.begin() + static_cast<std::ptrdiff_t>(end));
}

void PayloadScanner::FieldEnded(std::size_t end) {
  if (!inField1_ && keepFields_ && fieldCount < 6) fields[fieldCount] = CurrentPiece(end);
  ++fieldCount;
  inField1_ = false;
}

// Drops consumed bytes (and, for a piece nobody keeps, the bytes already
// scanned) before new ones arrive. Moves only when that halves the buffer,
// so a long piece is not copied over and over.
void PayloadScanner::Compact(std::size_t incoming) {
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

void PayloadScanner::Scan() {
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
    const bool isFrame =
        !isField && inField1_ && wantFrames_ && std::memcmp(b + i, FrameSeparator().data(), kSepSize) == 0;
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

}  // namespace korv
