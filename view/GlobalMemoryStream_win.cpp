#include "view/GlobalMemoryStream_win.h"

#include <cstring>

#include "framework/GdiPlusApi_win.h"

namespace korv {

IStream* GlobalMemoryStream::Open(const std::uint8_t* bytes, std::size_t size) {
  Close();
  memory_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!memory_) return nullptr;
  // Not delete-on-release: the block is freed in Close and only there.
  if (FAILED(Gdip().CreateStreamOnHGlobal(memory_, FALSE, &stream_)) || !stream_) {
    stream_ = nullptr;
    GlobalFree(memory_);
    memory_ = nullptr;
    return nullptr;
  }
  lockedAddress_ = GlobalLock(memory_);
  if (lockedAddress_ && size) std::memcpy(lockedAddress_, bytes, size);
  GlobalUnlock(memory_);
  lockedAddress_ = nullptr;
  return stream_;
}

void GlobalMemoryStream::Close() {
  if (!stream_) return;
  stream_->Release();
  GlobalFree(memory_);
  stream_ = nullptr;
  memory_ = nullptr;
}

}  // namespace korv
