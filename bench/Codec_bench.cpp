// Cost and size of the picture codecs on a synthetic 1920 × 1080 screen (two
// windows of text over a gradient desktop): PNG at every depth, JPEG at two
// qualities, decoding both back, and one small region as a delta frame has.
// Given recordings, it encodes again every PNG region of their frames (the
// regions a real capture sent) as a picture of BITS bits and reports bytes
// and time by the kind of PNG written and the region's size.
//   Codec_bench [iterations]
//   Codec_bench --regions [--bits 16|24|32] [--runs N] RECORDING...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/FileIo.h"
#include "codec/DecodedPicture.h"
#include "codec/JpegCodec.h"
#include "codec/PixelView.h"
#include "codec/PngCodec.h"
#include "format/FrameRecordReader.h"
#include "format/RecordingFile.h"

using namespace korv;

namespace {

// Times the PNG and JPEG codecs either on a drawn screen or on regions taken from recordings. By
// default the screen is drawn once as top-down colour triples, repacked as a bottom-up surface for
// each depth, and handed to the codecs through views that Report times. In region mode the PNG
// payloads are decoded, narrowed back to the chosen depth, encoded again and summed by kind and
// size. Views only borrow their pixels, so the surface or vector behind one must outlive it.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Surface {
  int bpp = 32;
  std::ptrdiff_t rowBytes = 0;
  std::vector<std::uint8_t> bits;  // bottom-up, as a DIB section holds them
  std::vector<std::uint8_t> palette;

  // Coordinates count from the top, but the buffer starts with the bottom row, so the pointer goes
  // to the region's lowest row. For View(200, 300, 96, 18) at 32 bits it skips 1080 - 300 - 18 =
  // 762 rows and then 800 bytes.
  PixelView View(int left = 0, int top = 0, int width = kWidth, int height = kHeight) const {
    const std::uint8_t* bottom = bits.data() + (kHeight - top - height) * rowBytes + left * bpp / 8;
    PixelView v = PixelView::BottomUp(bottom, width, height, bpp, rowBytes);
    // Only the 8-bit surface fills its palette; 1024 bytes at four per entry make 256 entries.
    if (!palette.empty()) {
      v.palette = palette.data();
      v.paletteEntries = static_cast<std::int32_t>(palette.size() / 4);
    }
    return v;
  }
};

// Blue, green, red of the screen, top row first.
std::vector<std::uint8_t> DrawScreen() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 3);
  // Takes red, green, blue but stores blue first, and drops points outside the screen so that
  // callers need no clipping.
  auto put = [&](int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kWidth + x) * 3];
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
  };
  // The colour depends on the row alone, from 20, 60, 140 at the top to 79, 139, 239 at the
  // bottom, so the pixels within a desktop row are all equal.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) put(x, y, 20 + y * 60 / kHeight, 60 + y * 80 / kHeight, 140 + y * 100 / kHeight);
  // The fixed seed draws the same picture in every run, which keeps the byte counts comparable.
  // The shift drops the low bits, which repeat soonest in a generator of this type.
  std::uint32_t seed = 12345;
  auto rnd = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
  // Drawn in this order, the second window covers part of the first.
  const struct { int x, y, w, h; } windows[] = {{60, 40, 1100, 800}, {700, 200, 1150, 780}};
  for (const auto& w : windows) {
    for (int y = 0; y < w.h; ++y)
      for (int x = 0; x < w.w; ++x) {
        if (y < 30)  // title bar gradient
          put(w.x + x, w.y + y, 10 + x * 120 / w.w, 36 + x * 100 / w.w, 106 + x * 140 / w.w);
        else if (x < 2 || x > w.w - 3 || y > w.h - 3)
          put(w.x + x, w.y + y, 160, 160, 160);
        else
          put(w.x + x, w.y + y, 255, 255, 255);
      }
    // Lines of words in a 64-glyph font of 8 × 16 cells, some in blue, with
    // grey anti-aliasing pixels.
    for (int ty = w.y + 44; ty < w.y + w.h - 20; ty += 18) {
      const int length = 40 + static_cast<int>(rnd() % 90);
      const int blue = rnd() % 7 == 0 ? 200 : 0;
      int cx = w.x + 10;
      for (int c = 0; c < length && cx < w.x + w.w - 12; ++c, cx += 8) {
        // About one cell in six stays empty, which breaks the line into words; the loop header
        // still moves on by one cell.
        if (rnd() % 6 == 0) continue;
        // The multiplication wraps at 32 bits and spreads 64 small numbers into distinct bit
        // patterns. A given number draws the same shape wherever it occurs, so the text repeats
        // itself as real text does and gives the compressor matches to find.
        const std::uint32_t glyph = (rnd() % 64) * 2654435761u;
        for (int gy = 2; gy < 14; ++gy)
          for (int gx = 1; gx < 7; ++gx) {
            // Each pixel looks up one bit of the pattern: gx 1, gy 2 reads bit 7. The shape mask
            // then keeps dark pixels to two uprights and three bars.
            const bool stroke = (glyph >> ((gx + gy * 3) % 24)) & 1;
            const bool shape = gx == 1 || gx == 5 || gy == 3 || gy == 8 || gy == 13;
            if (stroke && shape)
              put(cx + gx, ty + gy, 0, 0, blue);
            else if (((glyph >> ((gx * 5 + gy) % 24)) & 7) == 0)
              put(cx + gx, ty + gy, 170, 170, 170);
          }
      }
    }
  }
  for (int y = kHeight - 40; y < kHeight; ++y)  // task bar
    for (int x = 0; x < kWidth; ++x) put(x, y, 30, 30, 40 + (y - kHeight + 40));
  return px;
}

// Repacks the top-down triples as a bottom-up DIB, with rows rounded up to a multiple of four
// bytes as the format demands.
Surface MakeSurface(const std::vector<std::uint8_t>& bgr, int bpp) {
  Surface s;
  s.bpp = bpp;
  s.rowBytes = ((kWidth * bpp + 31) / 32) * 4;
  s.bits.assign(static_cast<std::size_t>(s.rowBytes) * kHeight, 0);
  if (bpp == 8) {  // 3-3-2 colour cube
    for (int i = 0; i < 256; ++i) {
      // Entries are blue, green, red and a zero byte, and must mirror the index packing below.
      // Index 227 has red 7, green 0 and blue 3, which gives 255, 0, 255.
      const std::uint8_t entry[4] = {static_cast<std::uint8_t>((i & 3) * 85), static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                                     static_cast<std::uint8_t>((i >> 5) * 255 / 7), 0};
      s.palette.insert(s.palette.end(), entry, entry + 4);
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    // Picture row 0 goes to the last row of the buffer, row 1079 to the first.
    std::uint8_t* row = s.bits.data() + (kHeight - 1 - y) * s.rowBytes;
    for (int x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &bgr[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      switch (bpp) {
        case 8: row[x] = static_cast<std::uint8_t>((p[2] >> 5) << 5 | (p[1] >> 5) << 2 | p[0] >> 6); break;
        case 16: {
          // Five bits per channel with red on top, stored low byte first: red 20, green 60, blue
          // 140 become 2, 7 and 17, or 0x08F1, written as F1 08.
          const unsigned v = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3;
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default:
          // At 32 bits the fourth byte keeps the zero from the assign above.
          std::copy(p, p + 3, row + x * (bpp / 8));
      }
    }
  }
  return s;
}

// Times each call of f separately and prints the size returned by the last one. At least one run
// is needed, since the first and middle samples are read without a check.
template <typename F>
void Report(const char* name, int n, F f) {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    bytes = f();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-32s median %8.3f ms   min %8.3f ms   %9zu bytes\n", name, ms[ms.size() / 2], ms[0], bytes);
}

// The decoded picture as the capture surface held it at `bpp` bits: the
// recorder's PNGs of 16-bit regions widen 5-5-5, which narrowing undoes.
std::vector<std::uint8_t> ToDib(const DecodedPicture& d, int bpp, PixelView& view) {
  // Three pixels at 16 bits use 6 bytes, and the rounding makes the row 8.
  const std::ptrdiff_t rowBytes = ((static_cast<std::ptrdiff_t>(d.width) * bpp + 31) / 32) * 4;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes) * d.height);
  for (int y = 0; y < d.height; ++y) {
    std::uint8_t* row = bits.data() + (d.height - 1 - y) * rowBytes;
    const std::uint8_t* src = d.pixels.data() + static_cast<std::size_t>(y) * d.width * 4;
    for (int x = 0; x < d.width; ++x, src += 4) {
      if (bpp == 16) {
        const unsigned v = (src[2] >> 3) << 10 | (src[1] >> 3) << 5 | src[0] >> 3;
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      } else {
        std::copy(src, src + 3, row + x * (bpp / 8));
      }
    }
  }
  // The view points into the heap buffer of the returned vector. Returning it leaves that buffer
  // in place, but the caller must keep the vector for as long as it uses the view.
  view = PixelView::BottomUp(bits.data(), d.width, d.height, bpp, rowBytes);
  return bits;
}

// Sums over regions; the time adds up the fastest run of each region.
struct Tally {
  int regions = 0;
  double pixels = 0, bytes = 0, ms = 0;
};

int Regions(int argc, char** argv) {
  int bpp = 16, runs = 3;
  std::vector<const char*> files;
  // Starts behind the --regions argument. An option that comes last without a value is taken for a
  // file name.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bits" && i + 1 < argc) bpp = std::atoi(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else files.push_back(argv[i]);
  }
  if (files.empty() || (bpp != 16 && bpp != 24 && bpp != 32)) {
    std::fprintf(stderr, "usage: Codec_bench --regions [--bits 16|24|32] [--runs N] RECORDING...\n");
    return 2;
  }
  // Kind (palette, RGB) by size (small, large: more than 256 K pixels).
  Tally tally[2][2];
  Bytes out;
  DecodedPicture picture;
  for (const char* file : files) {
    Bytes bytes;
    if (!ReadWholeFile(file, bytes)) {
      std::fprintf(stderr, "Codec_bench: cannot read %s\n", file);
      return 1;
    }
    LoadResult loaded = LoadRecording(bytes.data(), bytes.size());
    if (loaded.error != LoadError::None) {
      std::fprintf(stderr, "Codec_bench: %s is no recording\n", file);
      return 1;
    }
    // These are pointers into the loaded recording, which therefore has to stay alive and
    // unchanged through the loop below.
    std::vector<const Bytes*> records{&loaded.recording.keyFrame};
    for (const Bytes& f : loaded.recording.frames) records.push_back(&f);
    for (const Bytes* record : records)
      for (const RecordRegion& r : ParseFrameRecord(record->data(), record->size()).regions) {
        // 0x89 is the first byte of the PNG signature. Payloads of another kind, too short or not
        // decodable are passed over without a message and do not enter the totals.
        if (r.payloadSize < 8 || r.payload[0] != 0x89 || !DecodePicture(r.payload, r.payloadSize, picture)) continue;
        PixelView view;
        const std::vector<std::uint8_t> bits = ToDib(picture, bpp, view);
        // Interruptions can only lengthen a run, so the shortest one is closest to the cost of the
        // encoder itself.
        double best = 1e30;
        for (int k = 0; k < runs; ++k) {
          const auto t0 = std::chrono::steady_clock::now();
          EncodePng(view, out);
          const auto t1 = std::chrono::steady_clock::now();
          best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        const double pixels = static_cast<double>(view.width) * view.height;
        // Byte 25 of a PNG is its colour type, after the 8-byte signature, 8 bytes of chunk length
        // and name, width, height and bit depth; 3 means palette. A region of 512 x 512 is exactly
        // 262144 pixels and still counts as small.
        Tally& t = tally[out.size() > 25 && out[25] == 3 ? 0 : 1][pixels > 256 * 1024 ? 1 : 0];
        ++t.regions;
        t.pixels += pixels;
        t.bytes += static_cast<double>(out.size());
        t.ms += best;
      }
  }
  std::printf("%d-bit regions, best of %d runs each\n", bpp, runs);
  std::printf("%-16s %8s %10s %12s %10s %9s\n", "kind", "regions", "Mpixels", "bytes", "ms", "ns/pixel");
  Tally all;
  for (int kind = 0; kind < 2; ++kind)
    for (int large = 0; large < 2; ++large) {
      const Tally& t = tally[kind][large];
      // Skipping empty groups also keeps the division by pixels below from dividing by zero.
      if (t.regions == 0) continue;
      const char* name = kind ? (large ? "RGB large" : "RGB small") : (large ? "palette large" : "palette small");
      // Milliseconds times 1e6 are nanoseconds, so 4 ms over 2 million pixels prints 2.00.
      std::printf("%-16s %8d %10.2f %12.0f %10.1f %9.2f\n", name, t.regions, t.pixels / 1e6, t.bytes, t.ms,
                  t.ms * 1e6 / t.pixels);
      all.regions += t.regions;
      all.pixels += t.pixels;
      all.bytes += t.bytes;
      all.ms += t.ms;
    }
  std::printf("%-16s %8d %10.2f %12.0f %10.1f %9.2f\n", "all", all.regions, all.pixels / 1e6, all.bytes, all.ms,
              all.pixels > 0 ? all.ms * 1e6 / all.pixels : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--regions") return Regions(argc, argv);
  // Text that is no number gives 0, which the next line raises to the one run Report needs.
  int n = argc > 1 ? std::atoi(argv[1]) : 15;
  if (n < 1) n = 1;
  const std::vector<std::uint8_t> screen = DrawScreen();
  // The order matters: index 0 is used below as the 32-bit surface and index 2 as the 16-bit one.
  const Surface surfaces[] = {MakeSurface(screen, 32), MakeSurface(screen, 24), MakeSurface(screen, 16),
                              MakeSurface(screen, 8)};
  const Surface& s32 = surfaces[0];
  std::printf("%d x %d screen, %d runs each\n", kWidth, kHeight, n);

  Bytes out;
  for (const Surface& s : surfaces) {
    char name[64];
    std::snprintf(name, sizeof name, "EncodePng %d bits", s.bpp);
    Report(name, n, [&] { EncodePng(s.View(), out); return out.size(); });
  }
  for (int quality : {30, 75}) {
    char name[64];
    std::snprintf(name, sizeof name, "EncodeJpeg 32 bits q%d", quality);
    Report(name, n, [&] { EncodeJpeg(s32.View(), quality, out); return out.size(); });
    std::snprintf(name, sizeof name, "EncodeJpeg 16 bits q%d", quality);
    Report(name, n, [&] { EncodeJpeg(surfaces[2].View(), quality, out); return out.size(); });
  }

  // Encoded once outside the timing, so the decode cases measure decoding alone. The size they
  // print is that of the decoded pixels, not of the file.
  Bytes png, jpeg;
  EncodePng(s32.View(), png);
  EncodeJpeg(s32.View(), 30, jpeg);
  DecodedPicture picture;
  Report("DecodePicture PNG", n, [&] { DecodePicture(png.data(), png.size(), picture); return picture.pixels.size(); });
  Report("DecodePicture JPEG q30", n, [&] { DecodePicture(jpeg.data(), jpeg.size(), picture); return picture.pixels.size(); });

  // A region of text as a delta frame sends it (a typed word).
  const int m = n * 20;
  Report("EncodePng 32 bits 96x18", m, [&] { EncodePng(s32.View(200, 300, 96, 18), out); return out.size(); });
  Report("EncodeJpeg 32 bits q30 96x18", m, [&] { EncodeJpeg(s32.View(200, 300, 96, 18), 30, out); return out.size(); });
  // Replaces the full-screen PNG, whose decode case has already run.
  EncodePng(s32.View(200, 300, 96, 18), png);
  Report("DecodePicture PNG 96x18", m, [&] { DecodePicture(png.data(), png.size(), picture); return picture.pixels.size(); });
  return 0;
}
