#pragma once
// The decode-and-display object: attaches to a canvas window, keeps the
// composed 24-bit picture and paints it 1:1 or scaled. Public contract used
// by the recorder, the player and the screenshot command.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Bytes.h"

namespace korv {

class FrameView {
 public:
  struct Options {
    // PNG and JPEG payloads go to libpng and libjpeg-turbo first, GDI+ taking
    // those they refuse; off, GDI+ draws every one.
    bool libraryDecoding = true;
  };

  // What the view holds, for tests and benchmarks: a copy taken by probe().
  struct Probe {
    const void* canvasProc = nullptr;  // the procedure installed on the canvas
    HWND canvas = nullptr;
    bool stretch = false;
    std::int32_t interpolationMode = 0;
    HDC windowDC = nullptr;
    HDC frameDC = nullptr;
    // The frame at the canvas's size while stretched.
    HDC scaledDC = nullptr;
    HBITMAP scaledBitmap = nullptr;
    const std::uint8_t* scaledBits = nullptr;  // 24 bits, bottom-up
    std::int32_t scaledWidth = 0;
    std::int32_t scaledHeight = 0;
    bool scaledComplete = false;  // holds the whole frame
    // Bytes kept for the next decoded region.
    std::size_t decodedCapacity = 0;
  };

  FrameView();  // InitView: the lock, created signalled
  explicit FrameView(const Options& options);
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
  // ShowFrame in two steps, so that a player can decode and scale a frame
  // ahead of its time: PrepareFrame does all but the copy to the canvas
  // (false when it cannot: not stretched, and then nothing is drawn), and
  // ShowPrepared copies it. Anything else shown in between drops the copy.
  bool PrepareFrame(const std::uint8_t* record, std::size_t size);
  void ShowPrepared();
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

  Probe probe() const;

  struct Impl;  // the view's own units only (FrameViewImpl_win.h)

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korv
