#pragma once
// The picture a seek composes. It is kept as the record of a key frame (one
// raw 24-bit region over the whole picture), so that the view shows it as it
// shows any record; regions are painted into it as the view paints them.
#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"
#include "codec/DecodedPicture.h"

namespace korv {

class FramePicture {
 public:
  // Black, width x height; false when it is too large to hold.
  bool Reset(std::int32_t width, std::int32_t height);
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  // Row y counted from the top: width pixels of blue, green, red.
  std::uint8_t* Row(std::int32_t y) { return record_.data() + RowAt(y); }
  const std::uint8_t* Row(std::int32_t y) const { return record_.data() + RowAt(y); }
  // All rows as one block, the bottom one first (stride x height bytes).
  std::uint8_t* Pixels() { return record_.data() + kBitsAt; }
  const std::uint8_t* Pixels() const { return record_.data() + kBitsAt; }
  std::size_t PixelBytes() const { return record_.size() > kBitsAt ? record_.size() - kBitsAt : 0; }

  // Paints a region's payload with its top-left corner at (x, y), clipped to
  // the picture, as the view does: raw bitmaps with their colour table put
  // back, PNG and JPEG through the codec, alpha blended over what is there.
  // False when no decoder takes it; nothing is painted then.
  bool Paint(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::size_t size);
  // Every region of a frame record, in directory order.
  void PaintRecord(const std::uint8_t* record, std::size_t size);

  // The picture as a frame record: one region at 0,0.
  const Bytes& record() const { return record_; }
  std::size_t MemoryBytes() const { return record_.capacity() + decoded_.pixels.capacity(); }

 private:
  std::size_t RowAt(std::int32_t y) const {
    return kBitsAt + static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
  }
  bool PaintBitmap(std::int32_t x, std::int32_t y, const std::uint8_t* payload, std::size_t size);
  void PaintDecoded(std::int32_t x, std::int32_t y);

  // Directory entry, marker, file header and info header.
  static constexpr std::size_t kBitsAt = 12 + 9 + 54;
  Bytes record_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t stride_ = 0;
  DecodedPicture decoded_;  // kept between regions so that it is not allocated again
  Bytes row_;
};

}  // namespace korv
