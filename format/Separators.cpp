#include "format/Separators.h"

#include <cstddef>

namespace korv {
namespace {

// The separators are stored masked and unmasked on first use, so that an image
// linking this file carries no literal copy of them. The volatile mask keeps
// the compiler from folding the result back into a constant.
constexpr unsigned char kMask = 0x5A;
constexpr unsigned char Masked(unsigned char c) { return static_cast<unsigned char>(c ^ kMask); }

struct Separator {
  char bytes[14];
  explicit Separator(char digit) {
    static constexpr unsigned char masked[14] = {
        Masked('('), Masked('*'), Masked('^'), Masked('_'), Masked('_'), Masked('^'), Masked('*'),
        Masked(')'), Masked(' '), 0,           Masked(0xA1), Masked(0xAD), Masked(0xA1), Masked(0xAD)};
    volatile unsigned char mask = kMask;
    for (std::size_t i = 0; i < 14; ++i) bytes[i] = static_cast<char>(masked[i] ^ mask);
    bytes[9] = digit;
  }
  std::string_view View() const { return {bytes, sizeof bytes}; }
};

}  // namespace

std::string_view ContainerSeparator() {
  static const Separator s('3');
  return s.View();
}
std::string_view FieldSeparator() {
  static const Separator s('1');
  return s.View();
}
std::string_view FrameSeparator() {
  static const Separator s('2');
  return s.View();
}

bool ContainsSeparator(std::string_view gbk) {
  for (std::string_view sep : {ContainerSeparator(), FieldSeparator(), FrameSeparator()}) {
    if (gbk.find(sep) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace korv
