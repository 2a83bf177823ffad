#pragma once
// The player's title where none was chosen or the chosen one cannot be
// recorded: the recorder, recovery and repair fall back to the same one.
#include "base/Bytes.h"

namespace korv {

// "正在播放" in GBK.
const Text& DefaultPlayerTitle();

}  // namespace korv
