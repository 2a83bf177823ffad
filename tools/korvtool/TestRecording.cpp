/*
 * Builds recordings from seeded pictures and keeps, next to the encoded bytes, the picture a
 * correct reader should show after each frame. The constructor encodes the whole screen as the key
 * frame; after that Paint changes only the screen state, and AddFrame encodes regions of it and
 * extends `expected`. `expected` therefore stays one entry longer than `frames`. Shown and Encode
 * read the same screen and indices, one giving the visible result and the other the record. File
 * joins the frames into a stream and has it built into a complete recording through a temporary
 * file.
 */
#include "tools/korvtool/TestRecording.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/FileIo.h"
#include "codec/JpegCodec.h"
#include "codec/PngCodec.h"
#include "export/FrameComposer.h"
#include "format/FrameRecordWriter.h"
#include "format/Palettes.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool::testing {
namespace {

// A linear congruential step modulo 2^32. The low bits of such a generator repeat after short
// periods, so they are shifted out and 24 bits are returned.
std::uint32_t Next(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

int Bits(Kind kind) {
  switch (kind) {
    case Kind::Raw32: return 32;
    case Kind::Raw16: return 16;
    case Kind::Raw8: return 8;
    case Kind::Raw4: return 4;
    case Kind::Raw1: return 1;
    default: return 24;
  }
}

// Rectangles are half-open and must lie inside `p`, since nothing is clipped; a pixel takes 3
// bytes.
Picture Crop(const Picture& p, const Rect& r) {
  Picture out(r.right - r.left, r.bottom - r.top);
  for (std::int32_t y = 0; y < out.height; ++y) {
    std::copy_n(p.Row(r.top + y) + r.left * 3, out.width * 3, out.Row(y));
  }
  return out;
}

// The region payloads of PNG and JPEG recordings, by the codecs the recorder uses.
Bytes Encoded(const Picture& p, Kind kind, int jpegQuality) {
  Bytes out;
  if (kind == Kind::Jpeg) EncodeJpeg(p.View(), jpegQuality, out);
  else EncodeRgbPng(p.View(), out);
  return out;
}

}  // namespace

Picture Pattern(std::int32_t w, std::int32_t h, std::uint32_t seed, bool smooth) {
  Picture p(w, h);
  std::uint32_t s = seed * 2654435761u + 7;
  if (smooth) {
    const std::uint32_t a = Next(s) & 127, b = Next(s) & 127;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        // The casts wrap modulo 256, so a wide picture gets a sharp edge: with a = 100 this
        // channel goes from 254 at x = 77 to 0 at x = 78.
        p.Row(y)[x * 3] = static_cast<std::uint8_t>(a + x * 2);
        p.Row(y)[x * 3 + 1] = static_cast<std::uint8_t>(b + y * 3);
        p.Row(y)[x * 3 + 2] = static_cast<std::uint8_t>(64 + (x + y));
      }
    }
    return p;
  }
  // Blocks of flat colour with some noise, a little like a screen.
  const std::uint8_t base[3] = {static_cast<std::uint8_t>(Next(s)), static_cast<std::uint8_t>(Next(s)),
                                static_cast<std::uint8_t>(Next(s))};
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = p.Row(y);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t n = Next(s);
      for (int c = 0; c < 3; ++c) {
        // The base colour shifts with each 4×4 block along the diagonal, by 37, 74 and 111 for the
        // three channels, and each pixel adds noise of 0 to 15.
        row[x * 3 + c] = static_cast<std::uint8_t>(base[c] + ((x / 4 + y / 4) * (c + 1) * 37) + (n >> (c * 3) & 15));
      }
    }
  }
  return p;
}

TestRecording::TestRecording(std::int32_t w, std::int32_t h, Kind k, std::uint32_t seed, bool smooth)
    : width(w), height(h), kind(k), screen(Pattern(w, h, seed, smooth)), smooth_(smooth) {
  const int bits = Bits(kind);
  if (bits <= 8) {
    indices_.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t s = seed;
    for (auto& i : indices_) i = static_cast<std::uint8_t>(Next(s) & ((1u << bits) - 1));
  }
  // Encode and Shown read `indices_` at palette depths, so the indices must be filled before this.
  // The key frame is encoded with the default jpegQuality; a later change affects only later
  // frames.
  keyFrame = Encode({{0, 0, w, h}}, true);
  expected.push_back(Shown());
}

// Adds no frame: the change reaches the recording when AddFrame is given regions that cover it. At
// palette depths the indices are redrawn too, because there they, not `screen`, decide what is
// shown.
void TestRecording::Paint(const Rect& r, std::uint32_t seed) {
  const Picture fresh = Pattern(r.right - r.left, r.bottom - r.top, seed, smooth_);
  DrawPicture(screen, fresh, r.left, r.top);
  if (!indices_.empty()) {
    std::uint32_t s = seed;
    const int bits = Bits(kind);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) {
        indices_[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(Next(s) & ((1u << bits) - 1));
      }
    }
  }
}

// Only the listed regions are copied over the previous expected picture, so anything painted
// outside them stays missing from `expected`, as it does from the record.
void TestRecording::AddFrame(const std::vector<Rect>& regions) {
  frames.push_back(Encode(regions, false));
  Picture next = expected.back();
  const Picture shown = Shown();
  for (const Rect& r : regions) DrawPicture(next, Crop(shown, r), r.left, r.top);
  expected.push_back(std::move(next));
}

// Leaves `screen` alone: a later AddFrame encodes from the screen but draws its regions over
// `after`.
void TestRecording::AddRecord(const Bytes& record, const Picture& after) {
  frames.push_back(record);
  expected.push_back(after);
}

void TestRecording::AddEmptyTick() {
  frames.emplace_back();
  // push_back must accept an element of its own vector, even when it reallocates.
  expected.push_back(expected.back());
}

Picture TestRecording::Shown() const {
  const int bits = Bits(kind);
  if (bits > 8 && bits != 16) return screen;
  Picture p(width, height);
  const Bytes* table = PaletteForDepth(bits);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    if (bits == 16) {
      for (int c = 0; c < 3; ++c) {
        const unsigned v = screen.bgr[i * 3 + c] >> 3;
        // Five bits widen to eight by repeating the top three at the bottom, so 31 becomes 255 and
        // 0 stays 0. A channel of 200 gives v = 25 and is shown as 200 | 6 = 206.
        p.bgr[i * 3 + c] = static_cast<std::uint8_t>((v << 3) | (v >> 2));
      }
    } else {
      std::copy_n(table->data() + indices_[i] * 4, 3, p.bgr.data() + i * 3);
    }
  }
  return p;
}

Bytes TestRecording::Encode(const std::vector<Rect>& regions, bool key) const {
  FrameRecordWriter writer;
  writer.Start(static_cast<std::int32_t>(regions.size()));
  const int bits = Bits(kind);
  if (kind == Kind::Png || kind == Kind::Jpeg) {
    for (const Rect& r : regions) {
      const Picture part = Crop(screen, r);
      const Bytes payload = Encoded(part, kind, jpegQuality);
      writer.Append(r.left, r.top, payload.data(), static_cast<std::int32_t>(payload.size()));
    }
    return writer.Finish();
  }
  // A bottom-up surface of the whole screen at the recording's depth.
  const std::int32_t stride = DibRowBytes(width, bits);
  // The zero fill matters below 16 bits, where pixels are ORed into bytes they share.
  Bytes surface(static_cast<std::size_t>(stride) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = surface.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    const std::uint8_t* src = screen.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      switch (bits) {
        case 32: std::copy_n(src + x * 3, 3, row + x * 4); row[x * 4 + 3] = 0xEE; break;
        case 24: std::copy_n(src + x * 3, 3, row + x * 3); break;
        case 16: {
          // Five bits a channel, the first channel lowest, stored low byte first: 200, 100, 50
          // become 25, 12, 6, so v = 0x1999 and the bytes are 0x99, 0x19.
          const unsigned v = (src[x * 3] >> 3) | ((src[x * 3 + 1] >> 3) << 5) | ((src[x * 3 + 2] >> 3) << 10);
          row[x * 2] = static_cast<std::uint8_t>(v);
          row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          const unsigned index = indices_[static_cast<std::size_t>(y) * width + x];
          const unsigned bit = static_cast<unsigned>(x) * bits;
          // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 3 starts at bit
          // 12, so it goes into byte 1 with shift 8 - 4 - 4 = 0, the low half.
          row[bit >> 3] = static_cast<std::uint8_t>(row[bit >> 3] | (index << (8 - bits - (bit & 7))));
        }
      }
    }
  }
  SurfaceView view{surface.data(), width, height, stride, bits};
  for (const Rect& r : regions) writer.AppendRaw(view, 0, r.left, r.top, r.right, r.bottom);
  (void)key;
  return writer.Finish();
}

// A separator follows each frame, the last one included, so an empty tick adds just a separator.
// The key frame is not part of the stream; File passes it in the trailer.
Bytes TestRecording::FrameStream() const {
  Bytes out;
  const std::string_view sep = FrameSeparator();
  for (const Bytes& f : frames) {
    out.insert(out.end(), f.begin(), f.end());
    out.insert(out.end(), sep.begin(), sep.end());
  }
  return out;
}

// Returns an empty buffer when the build fails. A negative elapsedMs stands for one interval per
// frame: 5 frames at 100 ms give 500.
Bytes TestRecording::File(std::int32_t intervalMs, const Text& title, std::int32_t elapsedMs) const {
  // BuildRecordingFile works on the frame stream in a file of its own; the
  // tool's test programs run side by side.
  static const std::string run = std::to_string(std::random_device()());
  // Tells apart the calls of one process, as `run` tells apart processes. It is a plain int, so
  // File must not run on two threads at once.
  static int counter = 0;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvtool-build-" + run + "-" + std::to_string(++counter));
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path path = dir / "recording.exe";
  const Bytes stream = FrameStream();
  WriteWholeFile(path, stream, WriteSync::Cache);
  RecordingTrailer trailer;
  trailer.intervalMs = intervalMs;
  trailer.playerTitle = title;
  trailer.screenSizeText = std::to_string(width) + std::string(FrameSeparator()) + std::to_string(height);
  trailer.elapsedMs = elapsedMs >= 0 ? elapsedMs : static_cast<std::int32_t>(frames.size()) * intervalMs;
  trailer.keyFrame = keyFrame;
  Bytes file;
  if (BuildRecordingFile(path, FakePlayer(), trailer)) ReadWholeFile(path, file);
  std::filesystem::remove_all(dir, ec);
  return file;
}

Bytes FakePlayer() {
  Bytes b = {'M', 'Z'};
  // Each filler byte is 7 more than the one before, modulo 256, so neighbours are never equal.
  for (int i = 0; i < 1000; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

// The bytes are subtracted as int, so a negative difference does not wrap. A caller testing
// against an upper limit must rule out -1 separately, as it would pass.
int MaxDifference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.bgr.size() != b.bgr.size()) return -1;
  int worst = 0;
  for (std::size_t i = 0; i < a.bgr.size(); ++i) worst = std::max(worst, std::abs(a.bgr[i] - b.bgr[i]));
  return worst;
}

}  // namespace korv::tool::testing
