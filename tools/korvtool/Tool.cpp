/*
 * Turns a command line into one call of a command function and its result into the exit status.
 * RunTool first answers help and version requests, then parses the arguments against the options
 * the named command accepts, and runs the command only if parsing reported no error. Standard
 * exceptions from a command end here as a reported failure. A command's own return value passes
 * through unchanged, which is how repair's status 2 reaches the caller.
 */
#include "tools/korvtool/Tool.h"

#include <new>
#include <stdexcept>

#include "tools/korvtool/CommandArgs.h"
#include "tools/korvtool/CommandSupport.h"
#include "tools/korvtool/Commands.h"

namespace korv::tool {
namespace {

// Shown for help and for an empty command line. The options named here must be kept in step with
// the lists given to ParseCommandArgs in RunTool.
constexpr const char* kUsage =
    "usage: korvtool COMMAND ...\n"
    "\n"
    "  verify FILE                      check that FILE is a playable recording\n"
    "  info FILE [--json]               describe a recording\n"
    "  frames FILE DIR [--every N] [--scale W]\n"
    "                                   write the composed frames as numbered PNG files\n"
    "  video FILE OUT.mp4|OUT.gif [--scale W] [--fps N] [--quiet] [--ffmpeg]\n"
    "                                   encode the recording as H.264 in MP4 or as a GIF\n"
    "                                   (at most N frames a second, 10 by default);\n"
    "                                   --ffmpeg (and OUT.webm) hands it to ffmpeg on PATH\n"
    "  repair RAW OUT.exe [--interval MS] [--size WxH] [--title TEXT] [--player FILE]\n"
    "                                   make a playable recording of an interrupted one: RAW\n"
    "                                   is its raw frame stream or a recording cut short;\n"
    "                                   the run's RAW.korvrun beside RAW, or the cut\n"
    "                                   recording, gives what the options leave out;\n"
    "                                   FILE is the player program or any recording\n"
    "                                   (needed on Linux for a raw frame stream)\n"
    "  trim IN OUT.exe [--from T] [--to T] [--player FILE]\n"
    "                                   keep only the stretch from --from to --to; the\n"
    "                                   picture at --from becomes the opening picture\n"
    "  cut IN OUT.exe --from T --to T [--player FILE]\n"
    "                                   leave out the stretch from --from to --to\n"
    "  redact IN OUT.exe --box X,Y,W,H [--from T] [--to T] [--player FILE]\n"
    "                                   black out the box (screen pixels) from --from to\n"
    "                                   --to, in the file's pictures themselves;\n"
    "                                   for these three, T is seconds (12.5) or\n"
    "                                   minutes:seconds (1:05), OUT may be IN, and the\n"
    "                                   player is FILE's, else korvtool.exe's, else IN's\n"
    "  --version                        print korvtool's version\n"
    "\n"
    "Exit status: 0 on success, 1 on any error, 2 when repair wrote its file but left\n"
    "out frames of damaged data.\n";


}  // namespace

// A path made from char8_t text is read as UTF-8 on every platform. Built from a plain
// std::string, it would be read in the system's narrow encoding, which on Windows is usually a
// code page.
std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

int RunTool(const std::vector<std::string>& args, ToolIo& io) {
  // Without arguments the usage text is an error, so it goes to `err` with status 1; when asked
  // for, it goes to `out` with status 0.
  if (args.empty()) {
    io.err << kUsage;
    return 1;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    io.out << kUsage;
    return 0;
  }
  if (command == "--version") {
    io.out << "korvtool " << KORV_VERSION << "\n";
    return 0;
  }
  // Runs before parsing, so help works after any command word, even an unknown one, and beside
  // otherwise bad options. An option value of exactly -h also counts as a request for help.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      io.out << kUsage;
      return 0;
    }
  }
  CommandArgs parsed;
  if (command == "verify") {
    // The first list holds the options that take a value, the second the bare flags.
    parsed = ParseCommandArgs(args, {}, {});
  } else if (command == "info") {
    parsed = ParseCommandArgs(args, {}, {"--json"});
  } else if (command == "frames") {
    parsed = ParseCommandArgs(args, {"--every", "--scale"}, {});
  } else if (command == "video") {
    parsed = ParseCommandArgs(args, {"--scale", "--fps"}, {"--quiet", "--ffmpeg"});
  } else if (command == "repair") {
    parsed = ParseCommandArgs(args, {"--interval", "--size", "--title", "--player"}, {});
  } else if (command == "trim" || command == "cut") {
    parsed = ParseCommandArgs(args, {"--from", "--to", "--player"}, {});
  } else if (command == "redact") {
    parsed = ParseCommandArgs(args, {"--box", "--from", "--to", "--player"}, {});
  } else {
    return Fail(io, "unknown command " + command + " (see korvtool --help)");
  }
  if (!parsed.error.empty()) return Fail(io, parsed.error);
  try {
    if (command == "verify") return Verify(parsed, io);
    if (command == "info") return Info(parsed, io);
    if (command == "frames") return Frames(parsed, io);
    if (command == "video") return Video(parsed, io);
    if (command == "trim") return Trim(parsed, io);
    if (command == "cut") return Cut(parsed, io);
    if (command == "redact") return Redact(parsed, io);
    // Only repair can get here, because unknown names returned above. A new command needs a branch
    // in both chains: with a parsing branch alone it would run Repair.
    return Repair(parsed, io);
  } catch (const std::bad_alloc&) {
    // This handler and the next must stay ahead of the std::exception one, which is a base of both
    // types and would report the library's own wording instead.
    return Fail(io, "out of memory");
  } catch (const std::length_error&) {
    // A size beyond what a container can hold: memory, not the file.
    return Fail(io, "out of memory");
  } catch (const std::exception& e) {
    return Fail(io, e.what());
  }
}

}  // namespace korv::tool
