#include "format/PictureHeader.h"

#include <cstdlib>
#include <cstring>

#include "base/Bytes.h"

namespace korv {
namespace {

std::uint32_t Be(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool DeclaredPictureSize(const std::uint8_t* p, std::size_t n, std::int64_t& w, std::int64_t& h) {
  if (!p) return false;
  if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    w = LoadI32(p, n, 18);
    h = std::llabs(LoadI32(p, n, 22));
    return true;
  }
  if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) {
    w = Be(p + 16, 4);
    h = Be(p + 20, 4);
    return true;
  }
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  for (std::size_t i = 2; i + 4 <= n;) {
    if (p[i] != 0xFF) return false;
    const std::uint8_t marker = p[i + 1];
    if (marker == 0xFF) {
      ++i;
    } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      i += 2;
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (i + 9 > n) return false;
      h = Be(p + i + 5, 2);
      w = Be(p + i + 7, 2);
      return true;
    } else {
      i += 2 + Be(p + i + 2, 2);
    }
  }
  return false;
}

}  // namespace korv
