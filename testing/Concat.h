#pragma once
// Bytes made of pieces, for files and records built by hand.
#include <initializer_list>
#include <string_view>

#include "base/Bytes.h"

namespace korv::test {

inline Bytes Cat(std::initializer_list<std::string_view> parts) {
  Bytes out;
  for (std::string_view p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace korv::test
