#include "tools/korvtool/Repair.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "format/FrameRecordWriter.h"
#include "format/RecordingFile.h"
#include "format/Separators.h"
#include "format/Split.h"
#include "tools/korvtool/FrameComposer.h"
#include "tools/korvtool/PngWriter.h"

namespace korv::tool {
namespace {

// Separators hold bytes above 0x7F: compare as unsigned bytes, never as char.
Bytes::const_iterator Find(const Bytes& hay, std::string_view needle) {
  const Bytes n = ToBytes(needle);
  return std::search(hay.begin(), hay.end(), n.begin(), n.end());
}

}  // namespace

std::string PlayerImageFrom(const Bytes& file, Bytes& image) {
  image.assign(file.begin(), Find(file, ContainerSeparator()));
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') return "not a Windows program or recording";
  if (Find(image, FieldSeparator()) != image.end()) return "the player image contains a field separator";
  return {};
}

std::string RepairRecording(const Bytes& raw, const RepairOptions& options, PictureDecoder& decoder,
                            const std::filesystem::path& out, RepairReport& report) {
  report = {};
  const std::string_view sep = FrameSeparator();
  const std::vector<ByteSpan> pieces = SplitSpans(raw.data(), raw.size(), sep);
  const Bytes sepBytes = ToBytes(sep);
  const bool endsClean =
      raw.size() >= sepBytes.size() && std::equal(sepBytes.begin(), sepBytes.end(), raw.end() - sepBytes.size());
  report.framesFound = pieces.size() - (raw.empty() || endsClean ? 0 : 1);
  if (report.framesFound < pieces.size()) report.bytesDropped = pieces.back().size;

  FrameComposer composer(options.width, options.height, decoder);
  if (report.framesFound > 0) composer.Apply(pieces[0].data, pieces[0].size);
  const Bytes png = EncodePng(composer.picture());
  if (png.empty()) return "could not encode the key frame";
  FrameRecordWriter writer(png.size() + 64);
  writer.Start(1);
  writer.Append(0, 0, png.data(), static_cast<std::int32_t>(png.size()));

  RecordingTrailer trailer;
  trailer.intervalMs = options.intervalMs;
  trailer.playerTitle = options.title;
  trailer.screenSizeText = std::to_string(options.width) + std::string(sep) + std::to_string(options.height);
  trailer.keyFrame = writer.Finish();
  report.deltaFrames = report.framesFound > 0 ? report.framesFound - 1 : 0;
  const std::int64_t elapsed = static_cast<std::int64_t>(report.deltaFrames) * options.intervalMs;
  trailer.elapsedMs = static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, INT32_MAX));

  // The stream goes to a sibling file first: `out` may be the raw stream itself.
  std::filesystem::path work = out;
  work += ".repairing";
  {
    std::ofstream f(work, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 1; i < report.framesFound && f; ++i) {
      f.write(reinterpret_cast<const char*>(pieces[i].data), static_cast<std::streamsize>(pieces[i].size));
      f.write(sep.data(), static_cast<std::streamsize>(sep.size()));
    }
    f.flush();
    if (!f) {
      std::error_code ec;
      std::filesystem::remove(work, ec);
      return "cannot write next to the output file";
    }
  }
  std::error_code ec;
  if (!BuildRecordingFile(work, options.playerImage, trailer)) {
    std::filesystem::remove(work, ec);
    return "could not build the recording file";
  }
  if (!CheckRecordingFile(work).Valid()) {
    std::filesystem::remove(work, ec);
    return "the rebuilt file does not pass the validity rule";
  }
  std::filesystem::rename(work, out, ec);
  if (ec) {
    std::filesystem::remove(out, ec);
    std::filesystem::rename(work, out, ec);
  }
  if (ec) {
    std::filesystem::remove(work, ec);
    return "cannot replace the output file";
  }
  return {};
}

}  // namespace korv::tool
