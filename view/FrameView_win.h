#pragma once
// The decode-and-display object: attaches to a canvas window, keeps the
// composed 24-bit picture and paints it 1:1 or scaled. Public contract used
// by the recorder, the player and the screenshot command.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/Bytes.h"

namespace korv {

class FrameView {
 public:
  FrameView();  // InitView: the lock, created signalled
  ~FrameView();
  FrameView(const FrameView&) = delete;
  FrameView& operator=(const FrameView&) = delete;

  void Destroy();
  // (canvas, width, height, stretch flag, ignored, interpolation mode, ignored)
  bool Attach(HWND canvas, std::int32_t width, std::int32_t height, bool stretch, std::int32_t ignored1,
              std::int32_t interpolationMode, std::int32_t ignored2);
  void Detach();
  void ShowFrame(const std::uint8_t* record, std::size_t size);
  void ShowFrame(const Bytes& record) { ShowFrame(record.data(), record.size()); }
  void SetStretch(bool flag);
  // A 24-bit BMP file of the frame; empty when not attached. Caller holds the lock.
  Bytes ExportBitmap();
  void SetInterpolation(std::int32_t mode);

  // Read access for the screenshot command and tests.
  bool attached() const;
  HANDLE lock() const;
  HDC frameDC() const;
  HBITMAP frameBitmap() const;
  const std::uint8_t* frameBits() const;
  std::int32_t frameWidth() const;
  std::int32_t frameHeight() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
