#include "view/GlobalMemoryStream_win.h"

#include <cstring>

#include "framework/GdiPlusApi_win.h"

namespace korv {

IStream* GlobalMemoryStream::Open(const std::uint8_t* bytes, std::size_t size) {
  Close();
  memory_.reset(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
  if (!memory_) return nullptr;
  // Not delete-on-release: the block is freed in Close and only there.
  if (FAILED(Gdip().CreateStreamOnHGlobal(memory_, FALSE, stream_.put())) || !stream_) {
    memory_.reset();
    return nullptr;
  }
  lockedAddress_ = GlobalLock(memory_);
  if (lockedAddress_ && size) std::memcpy(lockedAddress_, bytes, size);
  GlobalUnlock(memory_);
  lockedAddress_ = nullptr;
  return stream_.get();
}

void GlobalMemoryStream::Close() {
  if (!stream_) return;
  // The stream reads the block, so it goes first.
  stream_.reset();
  memory_.reset();
}

}  // namespace korv
