#include "format/RecordingFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include "base/FileIo.h"
#include "format/CompressedBlock.h"
#include "format/PayloadScanner.h"
#include "format/Separators.h"
#include "format/Split.h"

namespace korv {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSepSize = 14;
constexpr std::size_t kIoChunk = 1 << 20;

}  // namespace

// ---- building ----------------------------------------------------------------

bool BuildRecordingFile(const fs::path& path, const Bytes& playerImage, const RecordingTrailer& trailer,
                        const BuildFileHooks* hooks) {
  fs::path temp = path;
  temp += ".korvtmp";
  bool tempMade = false;
  try {
    std::error_code ec;
    // A missing stream is an empty one: the recording then holds only its key frame.
    File in;
    std::uint64_t streamSize = 0;
    // A stream that exists but cannot be read (locked, no access) must stay.
    if (!in.Open(path, File::Mode::Read) && fs::exists(path, ec)) return false;
    if (in.IsOpen()) {
      streamSize = fs::file_size(path, ec);
      if (ec) return false;
    }

    const Bytes keyBlock = Compress(trailer.keyFrame);
    if (keyBlock.empty()) return false;
    const std::uint64_t payloadSize = streamSize + 4 + trailer.playerTitle.size() +
                                      trailer.screenSizeText.size() + 4 + keyBlock.size() + 6 * kSepSize;
    if (payloadSize > UINT32_MAX) return false;

    if (hooks && hooks->beforeWrite && !hooks->beforeWrite()) return false;
    File out;
    if (!out.Open(temp, File::Mode::Write)) return false;
    tempMade = true;

    auto write = [&](const void* p, std::size_t n) { return out.Write(p, n); };
    if (!write(playerImage.data(), playerImage.size()) || !write(ContainerSeparator().data(), kSepSize)) {
      out.Close();
      fs::remove(temp, ec);
      return false;
    }

    // Whatever fails (reading, compressing, writing), the raw stream stays: a
    // file of the player and the separator alone would lose the recording.
    BlockCompressor compressor(static_cast<std::uint32_t>(payloadSize),
                               [&](const std::uint8_t* p, std::size_t n) { return write(p, n); });
    auto feed = [&](const void* p, std::size_t n) {
      return compressor.Feed(static_cast<const std::uint8_t*>(p), n);
    };
    auto feedSep = [&] { return feed(FieldSeparator().data(), kSepSize); };
    auto feedI32 = [&](std::int32_t v) {
      std::uint8_t b[4];
      StoreI32(b, v);
      return feed(b, 4);
    };

    // Full flushes let a player start at the trailer (fields 2 to 6) without
    // inflating the frames first, and resume inflating every few MiB.
    const std::uint64_t spacing = hooks && hooks->flushSpacing > 0 ? hooks->flushSpacing : kFlushSpacing;
    const bool anyFlush = !hooks || hooks->flushPoints;
    const bool flushPoints = anyFlush && streamSize >= spacing;
    std::uint64_t nextFlush = spacing;

    bool ok = true;
    Bytes chunk(static_cast<std::size_t>(std::min<std::uint64_t>(kIoChunk, std::max<std::uint64_t>(streamSize, 1))));
    for (std::uint64_t done = 0; ok && done < streamSize;) {
      std::uint64_t want = std::min<std::uint64_t>(streamSize - done, chunk.size());
      if (flushPoints) want = std::min(want, nextFlush - done);
      const std::size_t n = static_cast<std::size_t>(want);
      // A stream that shrinks under us would make the declared length a lie.
      std::size_t got = 0;
      ok = in.Read(chunk.data(), n, got) && got == n && feed(chunk.data(), n);
      done += n;
      if (ok && flushPoints && done == nextFlush && done < streamSize) {
        ok = compressor.FullFlush();
        nextFlush += spacing;
      }
    }
    in.Close();
    // Before field 2 in every file, short ones too: without it a player reads
    // the whole payload before it can show the key frame.
    ok = ok && feedSep() && (!anyFlush || compressor.FullFlush()) && feedI32(trailer.intervalMs) && feedSep() &&
         feed(trailer.playerTitle.data(), trailer.playerTitle.size()) && feedSep() &&
         feed(trailer.screenSizeText.data(), trailer.screenSizeText.size()) && feedSep() &&
         feedI32(trailer.elapsedMs) && feedSep() && feed(keyBlock.data(), keyBlock.size()) && feedSep();
    if (ok && hooks && hooks->beforeFinish && !hooks->beforeFinish()) ok = false;
    ok = ok && compressor.Finish();

    // On the disk before the replace makes it the recording.
    ok = ok && out.Sync();
    ok = out.Close() && ok;
    if (!ok) {
      fs::remove(temp, ec);
      return false;
    }

    if (hooks && hooks->beforeRename && !hooks->beforeRename()) {
      fs::remove(temp, ec);
      return false;
    }
    bool replaced = false;
    if (hooks && hooks->replace) {
      replaced = hooks->replace(temp, path);
    } else {
      replaced = MoveFileOver(temp, path);
    }
    if (!replaced) {
      fs::remove(temp, ec);
      return false;
    }
    return true;
  } catch (...) {
    if (tempMade) {
      std::error_code ec;
      fs::remove(temp, ec);
    }
    return false;
  }
}

// ---- checking ------------------------------------------------------------------

// The validity rule over the file read in chunks, so that any recording
// within the payload limit is checked in bounded memory: the container split
// hands its second piece to the inflater as it goes.
RecordingCheck CheckRecordingFile(const fs::path& path) {
  try {
    File in;
    if (!in.Open(path, File::Mode::Read)) return {};
    PayloadScanner scanner(false, false);
    BlockInflater inflater([&](const std::uint8_t* p, std::size_t n) {
      scanner.Feed(p, n);
      return true;
    });
    SplitStream container(ContainerSeparator(), [&](std::size_t piece, const std::uint8_t* p, std::size_t n) {
      if (piece == 1) inflater.Feed(p, n);
    });
    Bytes chunk(kIoChunk);
    for (;;) {
      std::size_t got = 0;
      // A file that cannot be read whole is checked as an empty one.
      if (!in.Read(chunk.data(), chunk.size(), got)) return {};
      if (got == 0) break;
      container.Feed(chunk.data(), got);
    }
    RecordingCheck check;
    check.containerPieces = container.End();
    if (check.containerPieces == 2 && inflater.Finish()) {
      scanner.End();
      check.payloadPieces = scanner.fieldCount;
    }
    return check;
  } catch (...) {
    return {};
  }
}

}  // namespace korv
