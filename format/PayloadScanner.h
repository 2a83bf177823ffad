#pragma once
// Splits a payload handed over in pieces, at FieldSeparator and (inside
// field 1, when frames are wanted) at FrameSeparator. The separators cannot
// overlap one another or themselves ('(' occurs only at their start), so one
// left-to-right scan for either gives exactly the pieces of splitting the
// payload at FieldSeparator and then field 1 at FrameSeparator.
#include <cstdint>
#include <vector>

#include "base/Bytes.h"

namespace korv {

class PayloadScanner {
 public:
  PayloadScanner(bool wantFrames, bool keepFields) : wantFrames_(wantFrames), keepFields_(keepFields) {}

  void Feed(const std::uint8_t* p, std::size_t n);
  void End();

  std::vector<Bytes> frames;
  std::size_t fieldCount = 0;
  Bytes fields[6];  // fields[k] is field k + 1; field 1 is never kept

 private:
  bool KeepingPiece() const;
  Bytes CurrentPiece(std::size_t end) const;
  void FieldEnded(std::size_t end);
  void Compact(std::size_t incoming);
  void Scan();

  const bool wantFrames_;
  const bool keepFields_;
  bool inField1_ = true;
  Bytes buf_;
  std::size_t used_ = 0;
  std::size_t pieceStart_ = 0;    // start of the current piece in buf_
  std::size_t scanPos_ = 0;       // first position not yet checked for a separator
  std::size_t discarded_ = 0;     // bytes of the current piece already dropped
  std::uint64_t total_ = 0;       // bytes fed so far
  std::uint64_t fieldStart_ = 0;  // where the current field starts, in bytes fed
};

}  // namespace korv
