// trim, cut and redact: the arguments, the checks that come before anything
// is written, and the new file put in place of OUT.
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "base/FileIo.h"
#include "format/FormatDuration.h"
#include "format/Separators.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/Commands.h"
#include "tools/korvtool/EditArgs.h"
#include "tools/korvtool/FileAccess.h"
#include "tools/korvtool/RecordingEdits.h"
#include "tools/korvtool/RecordingOutput.h"
#include "tools/korvtool/Repair.h"

namespace korv::tool {
namespace {

enum class Edit { Trim, Cut, Redact };

const char* Name(Edit e) { return e == Edit::Trim ? "trim" : e == Edit::Cut ? "cut" : "redact"; }

// Seconds, as the options take them: "5 s", "0.8 s", "65.25 s".
std::string Show(std::int64_t ms) {
  std::string s = std::to_string(ms / 1000);
  if (const std::int64_t part = ms % 1000; part != 0) {
    // Adding 1000 keeps the leading zeros of the decimals: 50 ms gives "1050", then "050", then
    // "05", shown as "0.05 s". The digit loop ends because part is not zero.
    std::string digits = std::to_string(1000 + part).substr(1);
    while (digits.back() == '0') digits.pop_back();
    s += "." + digits;
  }
  return s + " s";
}

// The part of FILE before its container separator, read in pieces.
bool OwnPlayer(const std::string& file, Bytes& image) {
  // Appends to image as it reads and cuts it at the separator. On false, image may hold bytes that
  // are no player, so the caller must not use them.
  File in;
  if (!in.Open(PathFromUtf8(file), File::Mode::Read)) return false;
  const std::string_view sep = ContainerSeparator();
  Bytes chunk(1u << 16);
  for (;;) {
    std::size_t got = 0;
    if (!in.Read(chunk.data(), chunk.size(), got) || got == 0) return false;
    // A separator may straddle two reads, so the search starts one separator length before the new
    // bytes. What lies earlier has been searched already and is not gone through again.
    const std::size_t from = image.size() > sep.size() ? image.size() - sep.size() : 0;
    image.insert(image.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    const std::string_view seen(reinterpret_cast<const char*>(image.data()), image.size());
    const std::size_t at = seen.find(sep, from);
    if (at != std::string_view::npos) {
      image.resize(at);
      return true;
    }
    // Without a separator in the first 64 MiB the search gives up, so a huge file is not pulled
    // into memory whole. The check follows the search, so a separator in the piece that crosses
    // the limit still counts.
    if (image.size() > (64u << 20)) return false;
  }
}

// --player FILE, else the player korvtool.exe carries, else IN's own.
bool ChoosePlayer(const CommandArgs& a, const std::string& in, ToolIo& io, Bytes& image) {
  if (const auto player = a.Get("--player")) {
    Bytes file;
    std::string reason;
    // Fail reports the message and yields the nonzero exit status, so !Fail is the false that
    // tells the caller to stop.
    if (!ReadFileReporting(PathFromUtf8(*player), file, reason)) return !Fail(io, "cannot read " + *player + ": " + reason);
    const std::string error = PlayerImageFrom(file, image);
    return error.empty() || !Fail(io, *player + ": " + error);
  }
  // The function may be unset; that and an empty image both lead on to the player in IN.
  image = io.builtInPlayer ? io.builtInPlayer() : Bytes();
  if (!image.empty()) return true;
  Bytes own;
  return (OwnPlayer(in, own) && PlayerImageFrom(own, image).empty()) ||
         !Fail(io, in + ": its player program cannot be read; give --player FILE");
}

// The frames the times pick; false, reported, when a time lies outside the
// recording or the stretch is too short for the edit.
bool PlanSpan(Edit edit, const EditArgs& args, const RecordingFrames& in, const std::string& file, ToolIo& io,
              FrameSpan& span) {
  // The interval divides the times below, so zero must be refused first.
  if (in.intervalMs() <= 0) return !Fail(io, file + ": its interval is not positive, so its frames have no times");
  // The end is frames x interval, not the recorded duration, which can differ: ten frames of 100
  // ms end at 1000 even when the file says 1037.
  const std::int64_t end = static_cast<std::int64_t>(in.frameCount()) * in.intervalMs();
  const std::int64_t from = args.fromMs.value_or(0), to = args.toMs.value_or(end);
  // Only times that were given are checked, since the defaults lie inside by construction. A time
  // equal to the end is accepted.
  for (const auto& [option, ms] : {std::pair{"--from", args.fromMs}, std::pair{"--to", args.toMs}}) {
    if (ms && *ms > end) {
      return !Fail(io, std::string(option) + " " + Show(*ms) + " lies beyond the end of " + file + " (" + Show(end) +
                           ", " + std::to_string(in.frameCount()) + " frames of " + std::to_string(in.intervalMs()) +
                           " ms)");
    }
  }
  if (from > to) return !Fail(io, "--from " + Show(from) + " lies after --to " + Show(to));
  // Both times round down to a frame: 0.35 s at 100 ms is frame 3.
  span.from = static_cast<std::size_t>(from / in.intervalMs());
  span.to = static_cast<std::size_t>(to / in.intervalMs());
  // Ten frames make eleven pictures with the key frame, so the stretch from 0 up to but not
  // including 10 would miss the last one. This flag tells the edits that it belongs to the
  // stretch.
  span.toEnd = to == end;
  // Trim may pick a single picture and write a recording without delta frames. Redact from the
  // very end still has the last picture to cover, while a cut there has nothing to remove. At 100
  // ms, 0.2 s and 0.25 s are both frame 2 and are refused.
  if (edit != Edit::Trim && span.to == span.from && !(edit == Edit::Redact && span.toEnd)) {
    return !Fail(io, "--from " + Show(from) + " and --to " + Show(to) + " lie within one frame of " +
                         std::to_string(in.intervalMs()) + " ms: nothing to " + Name(edit));
  }
  return true;
}

bool BoxFits(const Box& b, const RecordingFrames& in, ToolIo& io) {
  // Each value may be as large as INT32_MAX, so the sums are made in 64 bits. A box that ends
  // exactly at the screen's edge fits: x 60 with width 4 on 64 pixels.
  if (std::int64_t{b.x} + b.width <= in.width() && std::int64_t{b.y} + b.height <= in.height()) return true;
  return !Fail(io, "--box " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
                       std::to_string(b.height) + " reaches outside the recorded screen (" + std::to_string(in.width()) +
                       "x" + std::to_string(in.height()) + ")");
}

// The records go to output through the sink while the edit runs, so output must be open before the
// call. The new key frame comes back in the result and is written with the trailer.
EditedStream Run(Edit edit, const RecordingFrames& in, const EditArgs& args, const FrameSpan& span,
                 StreamBesideOutput& output) {
  auto decoder = MakePictureDecoder();
  const RecordSink sink = [&](const std::uint8_t* p, std::size_t n) { return output.Add(p, n); };
  switch (edit) {
    case Edit::Trim: return TrimFrames(in, *decoder, span, sink);
    case Edit::Cut: return CutFrames(in, *decoder, span, sink);
    case Edit::Redact: break;
  }
  return RedactFrames(in, *decoder, args.box, span, sink);
}

int EditCommand(Edit edit, const CommandArgs& a, ToolIo& io) {
  if (a.positional.size() != 2)
    return Fail(io, std::string(Name(edit)) + " needs IN and OUT.exe (see korvtool --help)");
  EditArgs args;
  // Cut needs both times and redact needs the box; trim needs neither, and PlanSpan fills in a
  // missing time with the start or the end.
  if (const std::string error = ParseEditArgs(a, edit == Edit::Cut, edit == Edit::Redact, args); !error.empty())
    return Fail(io, error);
  const std::string& inName = a.positional[0];
  const std::string& outName = a.positional[1];

  // Held by pointer so that the input can be closed before this function returns.
  auto in = std::make_unique<RecordingFrames>();
  if (!OpenForCommand(inName, io, *in)) return 1;
  if (!CheckScreen(in->width(), in->height(), inName, io)) return 1;
  FrameSpan span;
  if (!PlanSpan(edit, args, *in, inName, io, span)) return 1;
  if (edit == Edit::Redact && !BoxFits(args.box, *in, io)) return 1;
  Bytes player;
  if (!ChoosePlayer(a, inName, io, player)) return 1;

  // Records are collected under OUT's name with ".editing" added, so IN stays readable during the
  // edit even when it is OUT.
  StreamBesideOutput output(PathFromUtf8(outName), ".editing");
  if (const std::string error = output.Open(); !error.empty()) return Fail(io, error);
  EditedStream edited = Run(edit, *in, args, span, output);
  if (!edited.error.empty()) return Fail(io, inName + ": " + edited.error);
  RecordingTrailer trailer;
  trailer.intervalMs = in->intervalMs();
  trailer.playerTitle = in->title();
  trailer.screenSizeText = std::to_string(in->width()) + std::string(FrameSeparator()) + std::to_string(in->height());
  // The frames keep their interval, so a shorter recording's time is frames
  // x interval; a redacted one keeps every frame and its own time.
  const std::int64_t elapsed = static_cast<std::int64_t>(edited.deltaFrames) * in->intervalMs();
  // The product is made in 64 bits and capped before the cast, because the trailer holds the time
  // as int32.
  trailer.elapsedMs = edit == Edit::Redact ? in->durationMs()
                                           : static_cast<std::int32_t>(std::min<std::int64_t>(elapsed, INT32_MAX));
  // Only the key frame is moved out; edited.deltaFrames is still read for the message below.
  trailer.keyFrame = std::move(edited.keyFrame);
  // IN may be OUT: it is closed before the new file takes its place.
  in.reset();
  if (const std::string error = output.Finish(player, trailer); !error.empty()) return Fail(io, error);
  io.out << "wrote " << outName << " with " << edited.deltaFrames << " delta frames, "
         << FormatDuration(trailer.elapsedMs) << " (" << trailer.elapsedMs << " ms)\n";
  return 0;
}

}  // namespace

int Trim(const CommandArgs& a, ToolIo& io) { return EditCommand(Edit::Trim, a, io); }
int Cut(const CommandArgs& a, ToolIo& io) { return EditCommand(Edit::Cut, a, io); }
int Redact(const CommandArgs& a, ToolIo& io) { return EditCommand(Edit::Redact, a, io); }

}  // namespace korv::tool
