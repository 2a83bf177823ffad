#pragma once
#include <cstdint>
#include <string>

namespace korv {

// "m:s" or "h:m:s" without leading zeros: 65000 -> "1:5", 3725000 -> "1:2:5".
std::string FormatDuration(std::int32_t ms);

}  // namespace korv
