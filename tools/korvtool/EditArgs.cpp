/*
 * Turns the option texts of the edit commands into milliseconds and a box, or into the first error
 * met. Each number is checked to be digits only before it is converted, so signs, spaces and
 * exponents are refused, and the cap on its length lets the arithmetic that follows go without
 * overflow checks.
 */
#include "tools/korvtool/EditArgs.h"

#include <cctype>
#include <climits>
#include <vector>

namespace korv::tool {
namespace {

constexpr std::int64_t kMaxMs = std::int64_t{1} << 40;  // far beyond any recording

bool Digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::optional<std::int64_t> Whole(const std::string& s) {
  // Twelve digits keep std::stoll from throwing and leave room for scaling: 999999999999 hours
  // times 3600000 is about 3.6e18, below the 9.2e18 an int64 holds.
  if (!Digits(s) || s.size() > 12) return std::nullopt;
  return std::stoll(s);
}

}  // namespace

std::optional<std::int64_t> ParseTime(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    // Without a further colon the count is still at least the rest of the text, so substr takes
    // all of it.
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() > 3) return std::nullopt;
  // The seconds, the last part, may carry decimals.
  std::string seconds = parts.back(), fraction;
  if (const std::size_t dot = seconds.find('.'); dot != std::string::npos) {
    fraction = seconds.substr(dot + 1);
    seconds.resize(dot);
    if (!Digits(fraction)) return std::nullopt;
  }
  const auto s = Whole(seconds);
  if (!s) return std::nullopt;
  std::int64_t ms = *s * 1000;
  // Missing decimals count as zero and those past the third are dropped: "5" adds 500, "1259" adds
  // 100 + 20 + 5.
  for (std::size_t i = 0; i < 3; ++i) ms += i < fraction.size() ? (fraction[i] - '0') * (i == 0 ? 100 : i == 1 ? 10 : 1) : 0;
  if (parts.size() > 1 && *s >= 60) return std::nullopt;
  std::int64_t unit = 60000;
  // Runs from the minutes back to the first part, which alone may exceed 59: "1:02:05" is 5000 + 2
  // x 60000 + 1 x 3600000 = 3725000.
  for (std::size_t i = parts.size() - 1; i-- > 0;) {
    const auto v = Whole(parts[i]);
    if (!v || (i > 0 && *v >= 60)) return std::nullopt;
    ms += *v * unit;
    unit *= 60;
  }
  if (ms > kMaxMs) return std::nullopt;
  return ms;
}

std::string ParseEditArgs(const CommandArgs& a, bool needTimes, bool needBox, EditArgs& out) {
  for (const char* option : {"--from", "--to"}) {
    const auto v = a.Get(option);
    if (!v) {
      if (needTimes) return std::string("needs ") + option + " T (seconds, or minutes:seconds)";
      continue;
    }
    const auto ms = ParseTime(*v);
    if (!ms) return std::string(option) + " needs a time as seconds (12.5) or minutes:seconds (1:05), not " + *v;
    (option[2] == 'f' ? out.fromMs : out.toMs) = ms;
  }
  const auto box = a.Get("--box");
  if (!box) return needBox ? "needs --box X,Y,W,H (pixels of the recorded screen)" : "";
  std::vector<std::int64_t> v;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = box->find(',', start);
    const auto n = Whole(box->substr(start, comma - start));
    // The limit keeps the casts to int32 below lossless.
    if (!n || *n > INT32_MAX) return "--box needs X,Y,W,H in whole pixels, for example 10,20,300,40, not " + *box;
    v.push_back(*n);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (v.size() != 4) return "--box needs X,Y,W,H in whole pixels, for example 10,20,300,40, not " + *box;
  if (v[2] == 0 || v[3] == 0) return "--box needs a width and a height of at least one pixel";
  out.box = Box{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]), static_cast<std::int32_t>(v[2]),
                static_cast<std::int32_t>(v[3])};
  return {};
}

}  // namespace korv::tool
