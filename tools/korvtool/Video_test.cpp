// korvtool video and the export under it: MP4 read back by ffprobe and
// ffmpeg, GIF read back by giflib, a cancelled export.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/FileIo.h"
#include "export/VideoExport.h"
#include "testing/FileBytes.h"
#include "testing/TempFolder.h"
#include "tools/korvtool/TestRecording.h"
#include "tools/korvtool/Tool.h"

namespace korv::tool {
namespace {

using testing::Kind;
using testing::Rect;
using testing::TestRecording;

std::string U8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// A square wanders over the screen and a strip at the top changes: every
// frame changes something.
TestRecording Wandering(std::int32_t w, std::int32_t h, Kind kind, int frames, bool smooth) {
  TestRecording rec(w, h, kind, 7, smooth);
  for (int i = 0; i < frames; ++i) {
    const std::int32_t x = (i * 5) % (w - 12), y = 8 + (i * 3) % (h - 20);
    const Rect square{x, y, x + 12, y + 12}, strip{0, 0, w, 4};
    rec.Paint(square, 100 + i);
    rec.Paint(strip, 200 + i);
    rec.AddFrame({square, strip});
  }
  return rec;
}

struct VideoRun {
  int status;
  std::string out, err;
};

VideoRun Video(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ToolIo io{out, err, false, [](const char*) { return std::string(); }, {}, {}};
  std::vector<std::string> all = {"video"};
  all.insert(all.end(), args.begin(), args.end());
  const int status = RunTool(all, io);
  return {status, out.str(), err.str()};
}

class VideoFiles : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    test::WriteFileBytes(dir / name, bytes);
    return U8(dir / name);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(U8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
  const test::TempFolder folder{"video"};
  const std::filesystem::path dir = folder.path();
};

#ifndef _WIN32
std::string Command(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// An odd-sized screen: the video is padded to even sides by one.
TEST_F(VideoFiles, Mp4IsH264WithTheRecordingsFramesAndDuration) {
  const TestRecording rec = Wandering(61, 45, Kind::Raw24, 14, true);
  const std::string in = Put("rec.exe", rec.File(100, "t", 1460));
  const std::string out = U8(dir / "rec.mp4");
  const VideoRun r = Video({in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "15 frames written to " + out + "\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"rec.exe", "rec.mp4"}));

  const std::string probe = Command(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames "
      "-show_entries format=duration -of default=nw=1 '" + out + "'");
  EXPECT_NE(probe.find("codec_name=h264\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=62\nheight=46\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=15\n"), std::string::npos) << probe;
  const std::size_t d = probe.find("duration=");
  ASSERT_NE(d, std::string::npos) << probe;
  EXPECT_NEAR(std::stod(probe.substr(d + 9)), 1.46, 0.1) << probe;

  // The decoded frames are the composed pictures, near enough: the sharp
  // colour edges of so small a picture lose most to the halved chroma, and
  // a wrong colour matrix or order of the channels gives far less.
  const std::string raw = Command("ffmpeg -v error -i '" + out + "' -f rawvideo -pix_fmt bgr24 -");
  const std::size_t frameBytes = 62 * 46 * 3;
  ASSERT_EQ(raw.size(), frameBytes * rec.expected.size());
  for (std::size_t i = 0; i < rec.expected.size(); ++i) {
    const Picture& want = rec.expected[i];
    double squares = 0;
    for (std::int32_t y = 0; y < want.height; ++y) {
      for (std::int32_t x = 0; x < want.width * 3; ++x) {
        const double e = static_cast<std::uint8_t>(raw[i * frameBytes + (y * 62) * 3 + x]) - want.Row(y)[x];
        squares += e * e;
      }
    }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / (want.width * want.height * 3) + 1e-9));
    EXPECT_GT(psnr, 25) << "frame " << i;
  }
}
#endif

// The frames as a GIF reader shows them: each image over the last, its
// transparent pixels leaving what was there.
struct ShownGif {
  std::vector<Picture> frames;
  std::vector<int> delays;  // centiseconds
};

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* cursor = static_cast<std::pair<const Bytes*, std::size_t>*>(gif->UserData);
  const std::size_t left = cursor->first->size() - cursor->second;
  const std::size_t take = std::min<std::size_t>(left, static_cast<std::size_t>(n));
  std::memcpy(out, cursor->first->data() + cursor->second, take);
  cursor->second += take;
  return static_cast<int>(take);
}

ShownGif ReadGif(const std::filesystem::path& path) {
  ShownGif shown;
  Bytes bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes));
  std::pair<const Bytes*, std::size_t> cursor{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&cursor, ReadBytes, &error);
  if (!gif) return shown;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  Picture canvas(gif->SWidth, gif->SHeight);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock gcb;
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        std::uint8_t* px = canvas.Row(d.Top + y) + (d.Left + x) * 3;
        px[0] = map->Colors[index].Blue;
        px[1] = map->Colors[index].Green;
        px[2] = map->Colors[index].Red;
      }
    }
    shown.frames.push_back(canvas);
    shown.delays.push_back(gcb.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return shown;
}

// 30 ms frames at the default cap of 10 a second: each GIF frame is the
// last picture of its 100 ms, shown from the first frame's time; 256
// colours at most, so the pictures come back exactly.
TEST_F(VideoFiles, GifShowsTheLastPictureOfEachSlotForItsTime) {
  const TestRecording rec = Wandering(40, 32, Kind::Raw8, 20, false);
  const std::string in = Put("rec.exe", rec.File(30, "t", 640));
  const std::string out = U8(dir / "rec.gif");
  const VideoRun r = Video({in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7 frames written to " + out + "\n");  // 21 frames over 630 ms
  const ShownGif gif = ReadGif(dir / "rec.gif");
  ASSERT_EQ(gif.frames.size(), 7u);
  // Slots of 100 ms: frames 0-3, 4-6, 7-9, 10-13, 14-16, 17-19, 20.
  const std::vector<std::size_t> last = {3, 6, 9, 13, 16, 19, 20};
  const std::vector<int> delays = {12, 9, 9, 12, 9, 9, 4};  // from 0, 120, 210, 300, 420, 510, 600 ms to 640
  for (std::size_t k = 0; k < last.size(); ++k) {
    EXPECT_EQ(testing::MaxDifference(gif.frames[k], rec.expected[last[k]]), 0) << "GIF frame " << k;
    EXPECT_EQ(gif.delays[k], delays[k]) << "GIF frame " << k;
  }

  // --fps 50 keeps every frame; --scale halves the sides.
  const VideoRun all = Video({in, U8(dir / "all.gif"), "--fps", "50", "--scale", "20"});
  ASSERT_EQ(all.status, 0) << all.err;
  const ShownGif every = ReadGif(dir / "all.gif");
  ASSERT_EQ(every.frames.size(), rec.expected.size());
  EXPECT_EQ(every.frames[0].width, 20);
  EXPECT_EQ(every.frames[0].height, 16);
}

TEST_F(VideoFiles, AnOutputThatCannotBeWrittenIsNamed) {
  const std::string in = Put("rec.exe", Wandering(40, 32, Kind::Raw24, 3, false).File());
  for (const char* name : {"none/out.mp4", "none/out.gif"}) {
    const std::string out = U8(dir / name);
    const VideoRun r = Video({in, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("korvtool: cannot write " + out + ": ", 0), 0u) << r.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"rec.exe"});
  }
}

TEST_F(VideoFiles, ACancelledExportLeavesNoFile) {
  const TestRecording rec = Wandering(40, 32, Kind::Raw24, 10, false);
  const std::string in = Put("rec.exe", rec.File());
  for (const VideoKind kind : {VideoKind::Mp4, VideoKind::Gif}) {
    VideoExportOptions options;
    options.kind = kind;
    options.gifMaxFps = 50;
    std::uint64_t calls = 0;
    const VideoExportResult r =
        ExportVideo(dir / "rec.exe", dir / "out.video", options, [&](std::uint64_t done, std::uint64_t total) {
          ++calls;
          EXPECT_EQ(total, 11u);
          return done < 4;
        });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(calls, 4u);
    EXPECT_EQ(Files(), std::vector<std::string>{"rec.exe"});
  }
}

}  // namespace
}  // namespace korv::tool
