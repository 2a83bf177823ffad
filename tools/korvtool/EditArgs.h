#pragma once
// The options of trim, cut and redact: times as seconds ("12", "12.5") or
// minutes and seconds ("1:05", "1:05.5", "1:02:05"), and a box X,Y,W,H.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/korvtool/CommandArgs.h"
#include "tools/korvtool/RecordingEdits.h"

namespace korv::tool {

// Milliseconds, decimals beyond the third cut off; nullopt for anything else.
std::optional<std::int64_t> ParseTime(const std::string& text);

struct EditArgs {
  std::optional<std::int64_t> fromMs, toMs;
  Box box;
};

// An error text naming the option, empty when all are well formed (whether
// they fit the recording is checked against it later).
std::string ParseEditArgs(const CommandArgs& a, bool needTimes, bool needBox, EditArgs& out);

}  // namespace korv::tool
