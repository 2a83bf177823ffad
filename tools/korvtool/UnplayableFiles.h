#pragma once
// What a killed run, a copy cut short or a wrong choice leaves where a
// recording should be, for the tests of what the tool says of such files.
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace korv::tool::testing {

struct NamedFile {
  std::string name;
  Bytes bytes;
};

// Named by what they are: "empty.exe", "note.txt", "player.exe" (a stand-in
// player with the version block it is known by), "cut-key.exe" and
// "cut-frames.exe" (recordings cut in their key frame and in their frames),
// "interrupted.exe" and "killed.exe" (raw streams, the second without a frame
// yet, each with its ".korvrun" companion) and "raw.exe" (a raw stream
// without one). All but the first three can be repaired.
std::vector<NamedFile> UnplayableFiles();

// A stand-in player program that carries the player's version block.
Bytes PlayerWithVersionBlock();

}  // namespace korv::tool::testing
