#pragma once
// A stream over a movable global memory block holding a copy of some bytes.
// The block lives until the next Open or Close, so a picture loaded from the
// stream stays drawable until then.
#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"
#include "framework/Scoped_win.h"

namespace korv {

class GlobalMemoryStream {
 public:
  GlobalMemoryStream() = default;
  ~GlobalMemoryStream() { Close(); }
  GlobalMemoryStream(const GlobalMemoryStream&) = delete;
  GlobalMemoryStream& operator=(const GlobalMemoryStream&) = delete;

  // Closes any earlier stream, then copies `size` bytes into a new block and
  // makes a stream on it; nullptr when the block or the stream cannot be made.
  IStream* Open(const std::uint8_t* bytes, std::size_t size);
  IStream* Open(const Bytes& bytes) { return Open(bytes.data(), bytes.size()); }
  // Releases the stream once and frees the block; nothing when not open.
  void Close();
  IStream* GetStream() const { return stream_.get(); }
  HGLOBAL memory() const { return memory_; }

 private:
  ScopedGlobal memory_;
  void* lockedAddress_ = nullptr;
  ComPtr<IStream> stream_;
};

}  // namespace korv
