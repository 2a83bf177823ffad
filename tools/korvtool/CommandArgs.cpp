/*
 * Sorts a command's arguments into options and positional ones, and reads whole numbers out of
 * text. Parsing stops at the first bad option and says so in the error field, which callers must
 * look at before using the rest, since what came earlier is already stored.
 */
#include "tools/korvtool/CommandArgs.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace korv::tool {

CommandArgs ParseCommandArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                             const std::vector<std::string>& flags) {
  CommandArgs parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone -- and single-dash words such as -5 count as positional.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a, value;
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      const bool isValued = std::find(valued.begin(), valued.end(), name) != valued.end();
      const bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
      if (!isValued && !isFlag) {
        parsed.error = "unknown option " + name;
        return parsed;
      }
      if (isValued && eq == std::string::npos) {
        if (i + 1 >= args.size()) {
          parsed.error = "option " + name + " needs a value";
          return parsed;
        }
        // Taken as it stands, even when it begins with --.
        value = args[++i];
      }
      if (isFlag && eq != std::string::npos) {
        parsed.error = "option " + name + " takes no value";
        return parsed;
      }
      // Repeated options are all kept; Get returns the first.
      parsed.options.emplace_back(name, value);
    } else {
      parsed.positional.push_back(a);
    }
  }
  return parsed;
}

std::optional<std::int64_t> ParseInt(const std::string& s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // 12x fails the end check; +5 and values beyond 64 bits fail in from_chars, while -5 passes.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace korv::tool
