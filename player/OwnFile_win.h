#pragma once
// The player's own executable file, read in place by positional reads: the
// recording appended to it is never read whole.
#include <windows.h>

#include "format/ByteSource.h"
#include "format/FileByteSource.h"

namespace korv {

class OwnFile final : public ByteSource {
 public:
  // False when the running program's file cannot be opened for reading.
  bool Open();
  std::uint64_t Size() const override { return file_.Size(); }
  // Each read names its offset, so the play thread and the pass beside it
  // need no shared file position.
  std::size_t Read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
    return file_.Read(offset, out, n);
  }

 private:
  FileByteSource file_;
};

}  // namespace korv
